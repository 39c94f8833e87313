#pragma once

#include "VornDBCore/Models/DBCellValue.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace vorndb {

// A cell borrowed from where it is stored (a DBCellValue, the row a statement is stepping), valid only
// as long as that storage. Reading rows through views costs no allocation per cell.
class DBCellView {
public:
    using Kind = DBCellValue::Kind;
    using Bytes = std::span<const std::uint8_t>;
    // An exact numeral's digits (see DBCellValue::decimal), apart from text so no visitor mixes them up.
    struct Decimal {
        std::string_view digits;
        bool operator==(const Decimal &) const = default;
    };
    // Alternatives in Kind order.
    using Storage = std::variant<std::monostate, std::int64_t, double, std::string_view, Bytes, Decimal>;

    DBCellView() = default;              // null
    DBCellView(const DBCellValue &cell); // NOLINT: any cell can be viewed
    static DBCellView null() { return DBCellView(); }
    static DBCellView integer(std::int64_t number) { return DBCellView(Storage(std::in_place_index<1>, number)); }
    static DBCellView real(double number) { return DBCellView(Storage(std::in_place_index<2>, number)); }
    static DBCellView text(std::string_view string) { return DBCellView(Storage(std::in_place_index<3>, string)); }
    static DBCellView blob(Bytes bytes) { return DBCellView(Storage(std::in_place_index<4>, bytes)); }
    // `digits` must be an exact numeral, as for DBCellValue::decimal.
    static DBCellView decimal(std::string_view digits)
    {
        return DBCellView(Storage(std::in_place_index<5>, Decimal{digits}));
    }

    Kind kind() const { return static_cast<Kind>(storage_.index()); }
    const Storage &storage() const { return storage_; }

    // An owning cell of the same kind and payload.
    DBCellValue value() const;
    // Appends the cell's DBCellValue::displayString() text.
    void appendDisplayString(std::string &out) const;
    // The room writeShortDisplayString() needs.
    static constexpr std::size_t maxShortDisplaySize = 64;
    // Writes the display string of a cell that is not text at `out` and returns its end.
    char *writeShortDisplayString(char *out) const;

private:
    explicit DBCellView(Storage storage) : storage_(storage) {}
    Storage storage_;
};

} // namespace vorndb
