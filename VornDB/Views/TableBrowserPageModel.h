#pragma once

#include "VornDB/ViewModel/TableEditRule.h"
#include "VornDBCore/Models/DBCellValue.h"
#include "VornDBCore/Models/QueryResult.h"
#include "VornDBCore/SQLTools/StagedChangeSet.h"

#include <QAbstractTableModel>
#include <QPersistentModelIndex>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorndb {

class StudioContext;
class StudioStagedEdits;
class StudioTableBrowser;

// The browser's page as a table model: it reads the browser's page in place (no copy), shows staged
// values over fetched ones and stages what the editor confirms. With editing allowed, column 0 is the
// row's delete toggle ("#").
class TableBrowserPageModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Role {
        StateRole = Qt::UserRole + 1, // CellState flags
        RowIDRole,                    // the row's id (zebra and selection follow it, not the position)
        OpeningTextRole,              // the text the editor opens with
    };
    enum CellState : unsigned {
        stagedState = 1U << 0,
        deletedState = 1U << 1,
        nullState = 1U << 2,
        numericState = 1U << 3,
        toggleState = 1U << 4,   // the delete toggle's cell
        selectedState = 1U << 5, // the row of the inspector's cell
        keyState = 1U << 6,      // a key column's header
        conflictState = 1U << 7, // a cell whose row changed since its staged edit was read: the value read
    };

    TableBrowserPageModel(const StudioContext &context, const StudioTableBrowser &browser,
                          StudioStagedEdits &stagedEdits, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    bool canEdit() const { return canEdit_; }
    // A writable table's own page whose rows cannot be edited for want of a primary key.
    bool isKeylessTable() const { return editRule_.keylessTable(); }
    // What may change on the page shown, and why not.
    const TableEditRule &editRule() const { return editRule_; }
    // The next edit of `index` stores the text typed as written (the word NULL stays a text); none: typed.
    void setLiteralCell(const QModelIndex &index) { literalCell_ = index; }
    // Whether the page has a primary key, whose columns together pick out one row.
    bool hasKey() const { return !keyPositions_.empty(); }
    std::optional<QueryRowRef> rowAt(int row) const;
    // The page column a grid column shows; none for the delete toggle.
    std::optional<int> pageColumn(int column) const;
    int gridColumn(int pageColumn) const { return pageColumn + (canEdit_ ? 1 : 0); }
    std::string columnName(int column) const;
    bool isDeleted(int row) const;
    // The value shown: the staged one over the fetched one; NULL past a short row.
    DBCellValue shownValue(int row, int column) const;
    // The same read in place, so a large fetched value is never copied; a staged one is held in `staged`.
    const DBCellValue &shownCell(int row, int column, std::optional<DBCellValue> &staged) const;
    // Whether the cell shows bytes: a binary value, or NULL in a column that holds bytes. Such a cell opens in
    // the full-value viewer as hexadecimal digits, never in a line edit.
    bool isBinaryCell(int row, int column) const;
    // Whether the shown value is a text too large for a line edit: its full-value viewer opens instead.
    bool isLargeText(int row, int column) const;
    // The edit staged on the cell, whether it is shown or stands beside the value read; none without one.
    std::optional<DBCellValue> stagedEdit(int row, int column) const;
    // The row's key; none without a key or past the page.
    std::optional<std::vector<StagedKeyPart>> keyOfRow(int row) const;
    // True while the editor's own confirmation stages its edit.
    bool isCommitting() const { return committing_; }

    // Follows the browser and the edits: a new page resets the model; staged edits repaint their rows only.
    void followPage();
    void followStaged();
    void followSelection();
    void followConflicts();

private:
    const QueryResult *page() const;
    // The row's value in every key column; none without a key or for a short row.
    std::optional<std::vector<StagedKeyPart>> rowKey(QueryRowRef row) const;
    // The row's staged state, made again whenever the staged set, the page or its table changed since.
    struct RowStaged {
        bool deleted = false;
        // Changed in the database since it was read, and read again: what it holds is shown, the edits
        // beside it.
        bool conflict = false;
        // Changed in the database since it was read, and not read again: the edits are shown, what it holds
        // is unknown until Refresh.
        bool conflictUnknown = false;
        std::vector<std::pair<int, DBCellValue>> cells; // by page column
    };
    const RowStaged *rowStaged(int row) const;
    void restage() const;
    // The value shown, in place, and whether it is a staged one.
    const DBCellValue &cellShown(int row, int column, bool &staged) const;
    // For a cell of a row in conflict: that it changed, and the edit staged beside it.
    QVariant conflictNote(int row, int column) const;
    // The staged value of a cell, in place; none without one.
    const DBCellValue *stagedOf(int row, int column) const;
    // The declared type of the page's column at `position`; empty when none is known.
    std::string_view columnType(int position) const;
    // Repaints the rows whose key is among `keys`.
    void repaintRowsWithKeys(const std::vector<std::vector<StagedKeyPart>> &keys);
    void repaintRowID(std::int64_t rowID);

    const StudioContext &context_;
    const StudioTableBrowser &browser_;
    StudioStagedEdits &stagedEdits_;
    std::uint64_t generation_ = 0;
    bool hasPage_ = false;
    bool canEdit_ = false; // the page laid out with the delete toggle's column
    TableEditRule editRule_;
    QPersistentModelIndex literalCell_;
    std::vector<std::size_t> keyPositions_; // of the primary key's columns in the page
    std::string table_;                     // the table the page was read from, as staged edits name it
    StagedChangeSet lastStaged_;
    mutable std::vector<RowStaged> rowsStaged_; // empty when nothing is staged on the page's rows
    mutable std::uint64_t stagedRevision_ = 0;
    mutable std::uint64_t stagedGeneration_ = 0;
    mutable bool staged_ = false; // rowsStaged_ made since the model last reset
    std::optional<std::int64_t> selectedRowID_;
    bool committing_ = false;
};

} // namespace vorndb
