#pragma once

// Pieces the client-output parsers share; not part of the driver's interface.

#include "VornDBCore/Models/DBCellView.h"
#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/Models/QueryResult.h"
#include "VornKit/Localization/VornText.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorndb::clioutput {

inline std::vector<QueryColumn> columnsNamed(std::vector<std::string> names)
{
    std::vector<QueryColumn> columns;
    columns.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        columns.push_back(QueryColumn{static_cast<int>(i), std::move(names[i]), "", false});
    }
    return columns;
}

// Writes the text a cell written as `raw` stands for at `out`, which has room for `raw`; returns its length.
using Undo = std::size_t (*)(std::string_view raw, char *out);

// A row's cells as views: of the client's output, or, for a cell whose escaping must be undone, of a
// buffer kept for the next row. The result copies what the views show, so each cell is copied once.
class RowCellViews {
public:
    void clear()
    {
        written_.clear();
        room_ = 0;
    }
    void addNull() { written_.push_back({{}, nullptr, true}); }
    void add(std::string_view text) { written_.push_back({text, nullptr, false}); }
    void addUndone(std::string_view raw, Undo undo)
    {
        written_.push_back({raw, undo, false});
        room_ += raw.size();
    }
    std::size_t size() const { return written_.size(); }

    // Valid until the next clear().
    std::span<const DBCellView> views()
    {
        // Room for every undone cell is made first, so no view moves.
        if (undone_.size() < room_) {
            undone_.resize(room_);
        }
        char *next = undone_.data();
        views_.clear();
        for (const Written &cell : written_) {
            if (cell.null) {
                views_.push_back(DBCellView::null());
            } else if (cell.undo == nullptr) {
                views_.push_back(DBCellView::text(cell.raw));
            } else {
                const std::size_t size = cell.undo(cell.raw, next);
                views_.push_back(DBCellView::text({next, size}));
                next += size;
            }
        }
        return views_;
    }

private:
    struct Written {
        std::string_view raw;
        Undo undo;
        bool null;
    };
    std::vector<Written> written_;
    std::size_t room_ = 0;
    std::vector<DBCellView> views_;
    std::vector<char> undone_;
};

// Output that does not have the form the client writes is never guessed at.
[[noreturn]] inline void unreadable(std::string_view en, std::string_view tr)
{
    throw DatabaseDriverError::queryFailed(
        vorn::vornText("The client's output could not be read: " + std::string(en) + ".",
                       "İstemcinin çıktısı okunamadı: " + std::string(tr) + "."));
}

} // namespace vorndb::clioutput
