/*
 * Serves the browser's current result page to the grid and lays staged edits, deletions and
 * conflicts over it. Fetched values stay in the browser; the model holds the page generation, the
 * key positions and a lazily built table of staged state per row. Reads go from grid column to
 * page column, then to the staged value or the fetched one. Edits go through setData() to the
 * staged edits, and the follow methods turn later changes into a reset or repaints. followPage()
 * has to run after a page change, since the layout is fixed there.
 */
#include "VornDB/Views/TableBrowserPageModel.h"

#include "VornDB/ViewModel/StudioContext.h"
#include "VornDB/ViewModel/StudioStagedEdits.h"
#include "VornDB/ViewModel/StudioTableBrowser.h"
#include "VornDB/Views/GridPainting.h"
#include "VornDB/Views/StudioViewParts.h"
#include "VornDB/Views/ValuePreview.h"

#include <algorithm>

namespace vorndb {
namespace {

QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

} // namespace

// The context, browser and staged edits are held by reference and must outlive the model. A page
// already loaded is taken at once.
TableBrowserPageModel::TableBrowserPageModel(const StudioContext &context, const StudioTableBrowser &browser,
                                             StudioStagedEdits &stagedEdits, QObject *parent)
    : QAbstractTableModel(parent), context_(context), browser_(browser), stagedEdits_(stagedEdits)
{
    followPage();
}

// Looked up anew at each call, and null as soon as the browser drops its result, even before
// followPage() has run. The pointer leads into the browser's own result, so it must not be kept
// across a page change.
const QueryResult *TableBrowserPageModel::page() const
{
    return hasPage_ && browser_.tableDataResult() ? &*browser_.tableDataResult() : nullptr;
}

void TableBrowserPageModel::followPage()
{
    const StudioTableBrowser &browser = browser_;
    const auto &result = browser.tableDataResult();
    const auto &schema = browser.selectedTableSchema();
    const auto active = context_.activeConnection();
    // Made again on each call, even when the page stays and the method returns early below,
    // because flags() and editRule() read it directly.
    editRule_ = TableEditRule(
        {.shown = result.has_value(),
         .ownTable = schema && schema->kind == SchemaObjectKind::table && active && browser.pageShowsSelectedTable(),
         .readOnly = active && active->readOnly,
         .keyed = result && !stagedEdits_.primaryKeyColumnNames(*result).empty()});
    const bool canEdit = editRule_.rowsEditable();
    // A change of `canEdit` alone also forces a reset: it adds or removes the toggle column and so
    // shifts every other column by one.
    if (hasPage_ == result.has_value() && generation_ == browser.pageGeneration() && canEdit == canEdit_) {
        return;
    }
    // The fields that decide the row and column counts change only between the begin and end
    // calls, as views drop their indexes and cached layout there.
    beginResetModel();
    hasPage_ = result.has_value();
    generation_ = browser.pageGeneration();
    canEdit_ = canEdit;
    // Positions are gathered in page order, and rowKey() builds its parts in that order. With key
    // columns at positions 1 and 3 this holds {1, 3}.
    keyPositions_.clear();
    for (std::size_t index = 0; result && index < result->columns.size(); ++index) {
        if (result->columns[index].isPrimaryKey) {
            keyPositions_.push_back(index);
        }
    }
    table_ = browser.tablePageRequest() ? browser.tablePageRequest()->table : std::string();
    // The reset repaints everything, so the present staged set becomes the baseline that
    // followStaged() compares with; clearing `staged_` makes the next read rebuild the per-row
    // state.
    lastStaged_ = stagedEdits_.stagedChanges();
    staged_ = false;
    const auto &cell = stagedEdits_.selectedCell();
    // Despite its name, `rowIndex` is compared with row ids here and in data(), not with positions
    // on the page.
    selectedRowID_ = cell ? std::optional<std::int64_t>(cell->rowIndex) : std::nullopt;
    endResetModel();
}

// A valid parent has no children, as a table model requires.
int TableBrowserPageModel::rowCount(const QModelIndex &parent) const
{
    const QueryResult *shown = page();
    return parent.isValid() || shown == nullptr ? 0 : static_cast<int>(shown->rows.size());
}

int TableBrowserPageModel::columnCount(const QModelIndex &parent) const
{
    const QueryResult *shown = page();
    return parent.isValid() || shown == nullptr ? 0 : static_cast<int>(shown->columns.size()) + (canEdit_ ? 1 : 0);
}

// With the toggle shown, grid column 0 gives none and grid column 3 gives page column 2; without
// it, 3 stays 3. There is no upper bound here, so callers check the result against the page's
// columns or the row's values.
std::optional<int> TableBrowserPageModel::pageColumn(int column) const
{
    const int shifted = column - (canEdit_ ? 1 : 0);
    return shifted < 0 ? std::nullopt : std::optional<int>(shifted);
}

std::string TableBrowserPageModel::columnName(int column) const
{
    const auto position = pageColumn(column);
    const QueryResult *shown = page();
    if (!position || shown == nullptr || *position >= static_cast<int>(shown->columns.size())) {
        return {};
    }
    return shown->columns[static_cast<std::size_t>(*position)].name;
}

// The view points into the page's column data and lasts no longer than the page. `position` is a
// page column from pageColumn(), never negative.
std::string_view TableBrowserPageModel::columnType(int position) const
{
    const QueryResult *shown = page();
    return shown != nullptr && position < static_cast<int>(shown->columns.size())
               ? std::string_view(shown->columns[static_cast<std::size_t>(position)].dataType)
               : std::string_view();
}

std::optional<QueryRowRef> TableBrowserPageModel::rowAt(int row) const
{
    const QueryResult *shown = page();
    if (shown == nullptr || row < 0 || row >= static_cast<int>(shown->rows.size())) {
        return std::nullopt;
    }
    return shown->rows[static_cast<std::size_t>(row)];
}

// A row too short to hold every key column gets no key at all: a partial key could match several
// rows.
std::optional<std::vector<StagedKeyPart>> TableBrowserPageModel::rowKey(QueryRowRef row) const
{
    const QueryResult *shown = page();
    if (shown == nullptr || keyPositions_.empty()) {
        return std::nullopt;
    }
    std::vector<StagedKeyPart> key;
    for (const std::size_t position : keyPositions_) {
        if (position >= row.values.size()) {
            return std::nullopt;
        }
        key.push_back(StagedKeyPart{shown->columns[position].name, row.values[position]});
    }
    return key;
}

// Rebuilds the mutable cache behind rowStaged(), which is why it can run from const reads.
// Pointers and references into the old cache are dead afterwards.
void TableBrowserPageModel::restage() const
{
    rowsStaged_.clear();
    // The stamps are set before the early returns, so an empty outcome also counts as made and is
    // not worked out again at each cell read.
    staged_ = true;
    stagedRevision_ = stagedEdits_.stagedRevision();
    stagedGeneration_ = browser_.pageGeneration();
    const QueryResult *shown = page();
    const StagedChangeSet &set = stagedEdits_.stagedChanges();
    if (shown == nullptr || keyPositions_.empty() || table_.empty()) {
        return;
    }
    // Each edit's key is made once; a row matches as the staged set's own lookups match it, the first
    // edit of a column winning.
    std::vector<std::pair<const StagedCellUpdate *, std::vector<StagedKeyPart>>> updates;
    for (const StagedCellUpdate &update : set.updates) {
        if (update.tableName == table_) {
            updates.emplace_back(&update, update.keyParts());
        }
    }
    std::vector<std::vector<StagedKeyPart>> deletes;
    for (const StagedRowDelete &rowDelete : set.deletes) {
        if (rowDelete.tableName == table_) {
            deletes.push_back(rowDelete.keyParts());
        }
    }
    // With nothing staged for this table the cache stays empty, and rowStaged() answers null for
    // every row.
    if (updates.empty() && deletes.empty()) {
        return;
    }
    // One entry per page row, edited or not, so that the row's position is the index. Rows without
    // a key keep the default, unstaged entry.
    rowsStaged_.resize(shown->rows.size());
    std::vector<const StagedCellUpdate *> ofRow;
    for (std::size_t position = 0; position < shown->rows.size(); ++position) {
        const auto key = rowKey(shown->rows[position]);
        if (!key) {
            continue;
        }
        RowStaged &row = rowsStaged_[position];
        // Keys are compared as whole vectors, so both the parts and their order must agree.
        row.deleted = std::find(deletes.begin(), deletes.end(), *key) != deletes.end();
        const bool conflict = stagedEdits_.hasConflicts() && stagedEdits_.isRowInConflict(*key);
        // A row in conflict gets exactly one of the two flags: `conflict` once its present values
        // have been read, `conflictUnknown` until then.
        row.conflict = conflict && stagedEdits_.isConflictRefreshed(*key);
        row.conflictUnknown = conflict && !row.conflict;
        ofRow.clear();
        for (const auto &[update, updateKey] : updates) {
            if (updateKey == *key) {
                ofRow.push_back(update);
            }
        }
        // Edits are matched to page columns by name, and an edit of a column the page lacks is
        // passed over. On a page of id, name and price, a price staged as 9 gives the one cell (2,
        // 9).
        for (std::size_t column = 0; column < shown->columns.size() && !ofRow.empty(); ++column) {
            const std::string &name = shown->columns[column].name;
            const auto first = std::find_if(ofRow.begin(), ofRow.end(), [&name](const StagedCellUpdate *update) {
                return update->columnName == name;
            });
            if (first != ofRow.end()) {
                row.cells.emplace_back(static_cast<int>(column), (*first)->newValue);
            }
        }
    }
}

// Reads rebuild the state only when the staged revision or the page generation has moved, or when
// `staged_` was cleared. The pointer is good until the next rebuild. A null means a row off the
// page or a page with nothing staged.
const TableBrowserPageModel::RowStaged *TableBrowserPageModel::rowStaged(int row) const
{
    if (!staged_ || stagedRevision_ != stagedEdits_.stagedRevision() ||
        stagedGeneration_ != browser_.pageGeneration()) {
        restage();
    }
    return row >= 0 && static_cast<std::size_t>(row) < rowsStaged_.size() ? &rowsStaged_[static_cast<std::size_t>(row)]
                                                                          : nullptr;
}

bool TableBrowserPageModel::isDeleted(int row) const
{
    const RowStaged *staged = rowStaged(row);
    return staged != nullptr && staged->deleted;
}

// Takes a grid column, while the cached cells are numbered by page column; the toggle has no page
// column and so no staged value.
const DBCellValue *TableBrowserPageModel::stagedOf(int row, int column) const
{
    const auto position = pageColumn(column);
    const RowStaged *edits = position ? rowStaged(row) : nullptr;
    if (edits == nullptr) {
        return nullptr;
    }
    for (const auto &[at, value] : edits->cells) {
        if (at == *position) {
            return &value;
        }
    }
    return nullptr;
}

// Returns a copy, which the caller can keep after the cache is rebuilt.
std::optional<DBCellValue> TableBrowserPageModel::stagedEdit(int row, int column) const
{
    const DBCellValue *staged = stagedOf(row, column);
    return staged != nullptr ? std::optional<DBCellValue>(*staged) : std::nullopt;
}

std::optional<std::vector<StagedKeyPart>> TableBrowserPageModel::keyOfRow(int row) const
{
    const std::optional<QueryRowRef> shown = rowAt(row);
    return shown ? rowKey(*shown) : std::nullopt;
}

// `missing` is returned for the toggle, a row off the page and a column past a short row, so
// callers always get a valid reference. A reference to a staged value lasts only until the next
// rebuild of the cache.
const DBCellValue &TableBrowserPageModel::cellShown(int row, int column, bool &staged) const
{
    static const DBCellValue missing;
    staged = false;
    const std::optional<QueryRowRef> shown = rowAt(row);
    const auto position = pageColumn(column);
    if (!shown || !position) {
        return missing;
    }
    // A row in conflict shows what the database holds; its edits stand beside it.
    if (const DBCellValue *value = stagedOf(row, column); value != nullptr && !rowStaged(row)->conflict) {
        staged = true;
        return *value;
    }
    const auto index = static_cast<std::size_t>(*position);
    return index < shown->values.size() ? shown->values[index] : missing;
}

const DBCellValue &TableBrowserPageModel::shownCell(int row, int column, std::optional<DBCellValue> &staged) const
{
    bool isStaged = false;
    const DBCellValue &value = cellShown(row, column, isStaged);
    if (!isStaged) {
        return value;
    }
    // The staged value is copied into the caller's optional because the cache it sits in may be
    // rebuilt by a later read; the returned reference then lives as long as that optional.
    staged = value;
    return *staged;
}

DBCellValue TableBrowserPageModel::shownValue(int row, int column) const
{
    std::optional<DBCellValue> staged;
    return shownCell(row, column, staged);
}

bool TableBrowserPageModel::isBinaryCell(int row, int column) const
{
    std::optional<DBCellValue> staged;
    const DBCellValue &value = shownCell(row, column, staged);
    if (value.kind() == DBCellValue::Kind::blob) {
        return true;
    }
    const auto position = pageColumn(column);
    // A NULL carries no sign of its column's kind, so the declared type has to decide.
    return value.isNull() && position && stagedEdits_.columnHoldsBytes(std::string(columnType(*position)));
}

// A text of exactly `defaultBytes` still counts as small; values that are not texts are never
// large.
bool TableBrowserPageModel::isLargeText(int row, int column) const
{
    std::optional<DBCellValue> staged;
    const auto text = shownCell(row, column, staged).textValue();
    return text && text->size() > ValuePreview::defaultBytes;
}

QVariant TableBrowserPageModel::data(const QModelIndex &index, int role) const
{
    const std::optional<QueryRowRef> row = rowAt(index.row());
    if (!row) {
        return {};
    }
    const auto position = pageColumn(index.column());
    // One bounded line, read from the value's head: a cell of many megabytes costs what a short one does.
    const auto line = [&] {
        bool staged = false;
        const DBCellValue &value = cellShown(index.row(), index.column(), staged);
        const auto stored = value.textValue();
        return stored ? ValuePreview::cellLine(*stored) : text(value.displayString());
    };
    switch (role) {
    case Qt::DisplayRole: return position ? QVariant(line()) : QVariant();
    case Qt::AccessibleTextRole:
        return position ? line()
                        : studioText(context_, isDeleted(index.row()) ? "Undo delete" : "Stage row deletion",
                                     isDeleted(index.row()) ? "Silmeyi geri al" : "Satır silmeyi işaretle");
    case Qt::ToolTipRole:
        if (!position) {
            return studioText(context_, isDeleted(index.row()) ? "Undo delete" : "Stage row deletion",
                              isDeleted(index.row()) ? "Silmeyi geri al" : "Satır silmeyi işaretle");
        }
        return conflictNote(index.row(), index.column());
    case RowIDRole: return QVariant::fromValue<qlonglong>(row->id);
    case OpeningTextRole: {
        // setData() compares the typed text with this one to tell whether anything changed, so the
        // editor must open with exactly this text.
        const DBCellValue value = shownValue(index.row(), index.column());
        return value.isNull() ? QStringLiteral("NULL") : text(value.editableString());
    }
    case StateRole: {
        // The flags add up: the toggle of a deleted row that is also selected gives 2 + 32 + 16 =
        // 50, and a staged NULL in a selected row gives 1 + 4 + 32 = 37.
        unsigned state = 0;
        if (isDeleted(index.row())) {
            state |= deletedState;
        }
        if (selectedRowID_ && *selectedRowID_ == row->id) {
            state |= selectedState;
        }
        if (!position) {
            // The toggle has no value, so the flags that describe one are left out.
            return state | toggleState;
        }
        bool staged = false;
        const DBCellValue &value = cellShown(index.row(), index.column(), staged);
        // A cell is staged only when the staged value is the one shown. An edit that exists but is
        // not shown means the row is in conflict and the value read is on display.
        if (staged) {
            state |= stagedState;
        } else if (stagedOf(index.row(), index.column()) != nullptr) {
            state |= conflictState;
        }
        if (value.isNull()) {
            state |= nullState;
        } else if (const QueryResult *shown = page();
                   alignsAsNumber(value, columnType(*position), shown != nullptr && shown->valuesAreText)) {
            state |= numericState;
        }
        return state;
    }
    default: return {};
    }
}

// The toggle column is headed "#" and has no state, so it is never marked as a key. Vertical
// headers get nothing.
QVariant TableBrowserPageModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const QueryResult *shown = page();
    if (orientation != Qt::Horizontal || shown == nullptr) {
        return {};
    }
    const auto position = pageColumn(section);
    if (role == Qt::DisplayRole) {
        return position ? text(columnName(section)) : QStringLiteral("#");
    }
    if (role == StateRole && position && *position < static_cast<int>(shown->columns.size())) {
        return shown->columns[static_cast<std::size_t>(*position)].isPrimaryKey ? unsigned(keyState) : 0U;
    }
    return {};
}

Qt::ItemFlags TableBrowserPageModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const auto position = pageColumn(index.column());
    const std::optional<QueryRowRef> row = rowAt(index.row());
    // The toggle is never editable. For other cells the rule is asked with the row's deletion
    // state, so it can differ from row to row on one page.
    if (!position || !row || !editRule_.cellEditable(isDeleted(index.row()))) {
        return flags;
    }
    return flags | Qt::ItemIsEditable;
}

bool TableBrowserPageModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const std::optional<QueryRowRef> row = rowAt(index.row());
    const auto position = pageColumn(index.column());
    // The flags are checked again because setData() can be called without an editor, or after the
    // row's state changed while one was open.
    if (role != Qt::EditRole || !row || !position || !(flags(index) & Qt::ItemIsEditable)) {
        return false;
    }
    const bool literal = literalCell_.isValid() && literalCell_ == index;
    // The mark serves one edit only. It is cleared before the comparison below, so a confirmation
    // that changes nothing, or an edit of another cell, uses it up too.
    literalCell_ = QPersistentModelIndex();
    // A confirmation of the opening text stages nothing: a text cell holding "NULL" would become NULL.
    if (value.toString() == data(index, OpeningTextRole).toString()) {
        return false;
    }
    // Raised only around the staging call, so whatever that call triggers synchronously can tell
    // through isCommitting() that the edit came from the editor. Repainting is left to
    // followStaged().
    committing_ = true;
    if (literal) {
        // Both calls take the page position, not the grid column. A literal cell is staged as a
        // text value outright; otherwise the typed string is handed over for the staged edits to
        // interpret.
        stagedEdits_.stageCellValue(*row, *position, DBCellValue::text(value.toString().toStdString()));
    } else {
        stagedEdits_.stageCellEdit(*row, *position, value.toString().toStdString());
    }
    committing_ = false;
    return true;
}

// Compares the staged set with the one last seen, so a call without a real change costs one
// comparison and repaints nothing.
void TableBrowserPageModel::followStaged()
{
    const StagedChangeSet &now = stagedEdits_.stagedChanges();
    if (now == lastStaged_) {
        return;
    }
    // The keys of the rows whose edits or deletion changed: only those rows repaint.
    std::vector<std::vector<StagedKeyPart>> keys;
    const auto collect = [&keys](const auto &from, const auto &against) {
        for (const auto &entry : from) {
            if (std::find(against.begin(), against.end(), entry) == against.end()) {
                keys.push_back(entry.keyParts());
            }
        }
    };
    // Both directions are needed: a new edit is found only in `now`, a reverted one only in
    // `lastStaged_`. A value changed from 5 to 7 is found in both, and its key is listed twice
    // without harm. Entries of other tables are not filtered out; an equal key costs at most a
    // spare repaint.
    collect(now.updates, lastStaged_.updates);
    collect(lastStaged_.updates, now.updates);
    collect(now.deletes, lastStaged_.deletes);
    collect(lastStaged_.deletes, now.deletes);
    // Updated before any signal goes out, so a call that comes back in during the repaint finds no
    // difference and stops.
    lastStaged_ = now;
    repaintRowsWithKeys(keys);
}

void TableBrowserPageModel::repaintRowsWithKeys(const std::vector<std::vector<StagedKeyPart>> &keys)
{
    const QueryResult *shown = page();
    if (shown == nullptr || keys.empty() || columnCount() == 0) {
        return;
    }
    for (std::size_t position = 0; position < shown->rows.size(); ++position) {
        const auto key = rowKey(shown->rows[position]);
        if (key && std::find(keys.begin(), keys.end(), *key) != keys.end()) {
            const int row = static_cast<int>(position);
            // The row is repainted from the first column to the last, because a deletion changes
            // the toggle and every cell beside it.
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        }
    }
}

// Clears the cache by hand, since a conflict can appear or be refreshed without the staged
// revision or the page generation moving. The whole page is repainted, and the guard keeps invalid
// indexes out of the signal.
void TableBrowserPageModel::followConflicts()
{
    staged_ = false;
    if (rowCount() > 0 && columnCount() > 0) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }
}

// An empty result means no tooltip. The text depends on two things: whether the row's present
// values have been read, and whether this cell has an edit of its own to name.
QVariant TableBrowserPageModel::conflictNote(int row, int column) const
{
    const RowStaged *edits = rowStaged(row);
    if (edits == nullptr || (!edits->conflict && !edits->conflictUnknown)) {
        return {};
    }
    const DBCellValue *staged = stagedOf(row, column);
    if (staged == nullptr) {
        return edits->conflict ? studioText(context_, "This row changed in the database since it was read.",
                                            "Bu satır okunduktan sonra veritabanında değişti.")
                               : studioText(context_,
                                            "This row changed in the database since it was read; what it holds "
                                            "now is unknown until Refresh.",
                                            "Bu satır okunduktan sonra veritabanında değişti; şimdi ne tuttuğu "
                                            "yenilenene dek bilinmiyor.");
    }
    const auto stored = staged->textValue();
    // The same bounded preview as in data(), so a very long staged text does not fill the tooltip.
    const std::string shown = (stored ? ValuePreview::cellLine(*stored) : text(staged->displayString())).toStdString();
    if (edits->conflictUnknown) {
        return studioText(context_,
                          "Changed in the database since it was read; what it holds now is unknown until Refresh. "
                          "Staged: " +
                              shown + ". After Refresh, Commit writes it over the row as it is then.",
                          "Okunduktan sonra veritabanında değişti; şimdi ne tuttuğu yenilenene dek bilinmiyor. "
                          "Bekleyen: " +
                              shown + ". Yeniledikten sonra Uygula, onu satırın o anki hâlinin üzerine yazar.");
    }
    return studioText(context_,
                      "Changed in the database since it was read; shown as it is now. Staged: " + shown +
                          ". Commit writes it over this value; revert the staged edit from the cell's menu to keep "
                          "it.",
                      "Okunduktan sonra veritabanında değişti; şimdiki hâliyle gösteriliyor. Bekleyen: " + shown +
                          ". Uygula onu bu değerin üzerine yazar; bu değeri korumak için bekleyen düzenlemeyi "
                          "hücrenin menüsünden geri alın.");
}

// The page is searched for the id, as an id says nothing about the row's position.
void TableBrowserPageModel::repaintRowID(std::int64_t rowID)
{
    const QueryResult *shown = page();
    if (shown == nullptr || columnCount() == 0) {
        return;
    }
    for (std::size_t position = 0; position < shown->rows.size(); ++position) {
        if (shown->rows[position].id == rowID) {
            const int row = static_cast<int>(position);
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        }
    }
}

void TableBrowserPageModel::followSelection()
{
    const auto &cell = stagedEdits_.selectedCell();
    const std::optional<std::int64_t> now = cell ? std::optional<std::int64_t>(cell->rowIndex) : std::nullopt;
    if (now == selectedRowID_) {
        return;
    }
    const auto before = selectedRowID_;
    // Stored before the repaints below, because StateRole compares with this field when the views
    // ask again.
    selectedRowID_ = now;
    if (generation_ != browser_.pageGeneration()) {
        return; // the pick followed its row to a page the model has yet to take: its reset repaints all
    }
    // Moving from row 7 to row 12 repaints both: the first loses the highlight and the second
    // gains it. Clearing the selection repaints only the old row.
    if (before) {
        repaintRowID(*before);
    }
    if (now) {
        repaintRowID(*now);
    }
}

} // namespace vorndb
