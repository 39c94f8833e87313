/*
 * Keeps the set of staged cell edits, row deletes and inserts, ties it to the page being shown,
 * and commits it on a database session. Staging takes table and key from the page as it was read,
 * raises stagedRevision_ and emits stagedChangesChanged, which first prunes conflicts and then
 * updates the selected cell. A commit works from a snapshot of the set, either directly or after
 * the safety confirmation, and success clears the set only if it still equals that snapshot. A
 * refused commit leaves the set in place and marks the rows that changed meanwhile.
 */
#include "VornDB/ViewModel/StudioStagedEdits.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/SQLTools/EngineSQL.h"
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornDBCore/SQLTools/StagedChangeEngine.h"
#include "VornDBCore/Store/SecretRedactor.h"
#include "VornKit/Text/UnicodeText.h"

#include <algorithm>

namespace vorndb {

namespace {

constexpr std::string_view cannotRollBackEN =
    "This table's storage engine cannot roll back: the changes apply one by one, each stays written once it has "
    "run, even when a later one fails, and none can be undone.";
constexpr std::string_view cannotRollBackTR =
    "Bu tablonun depolama motoru geri alma yapamaz: değişiklikler tek tek uygulanır, her biri çalıştıktan sonra, "
    "ardından gelen biri başarısız olsa bile yazılı kalır ve hiçbiri geri alınamaz.";

// The failure of a commit that ran its statements one by one on a table that cannot roll back, after
// `written` of them had run and stayed: which were written, which not, and why the next one was not.
DatabaseDriverError partialCommitError(const std::vector<StagedStatement> &statements, std::size_t written,
                                       const std::exception_ptr &failure, DatabaseEngine engine,
                                       vorn::VornLanguage language)
{
    const bool turkish = language == vorn::VornLanguage::tr;
    std::string reason;
    try {
        std::rethrow_exception(failure);
    } catch (const DatabaseDriverError &error) {
        // The statement at index `written` is the one that failed, so `written` must be below
        // statements.size(). With 5 statements and `written` at 2, indexes 0 and 1 are listed as
        // written, index 2 is named with the reason, and the counts read 2 of 5 written and 3 not
        // written.
        const auto &target = statements[written].target;
        // The row checks' own refusals say "nothing was committed", which is no longer so.
        if (target && (error == target->mismatch(0, engine) || error == target->mismatch(2, engine))) {
            reason = turkish ? "Satırı okunduktan sonra değişti, silindi ya da artık tek bir satır değil; güncel "
                               "hâlini görmek için yenileyin."
                             : "Its row changed, was removed or is no longer one row since it was read; refresh to "
                               "see it as it is now.";
        } else if (target && error == target->mismatch(StagedRowTarget::keptByServer, engine)) {
            reason = turkish ? "Sunucu satırını olduğu gibi bıraktı (bir tetikleyici ya da satır düzeyi ilke)."
                             : "The server kept its row as it was (a trigger or a row-level policy).";
        } else {
            reason = error.errorDescription(language);
        }
    } catch (const std::exception &error) {
        reason = error.what();
    }
    const std::string total = std::to_string(statements.size());
    std::string message = turkish
                              ? "Değişikliklerin yalnızca bir kısmı yazıldı ve bu tablo onları geri alamaz. "
                                "Yazılanlar (" +
                                    total + " içinden " + std::to_string(written) + "):"
                              : "Only some of the changes were written, and this table cannot undo them. Written (" +
                                    std::to_string(written) + " of " + total + "):";
    for (std::size_t i = 0; i < written; ++i) {
        message += "\n" + statements[i].sql;
    }
    message += turkish ? "\nYazılmayanlar (" + std::to_string(statements.size() - written) + "), şundan başlayarak:"
                       : "\nNot written (" + std::to_string(statements.size() - written) + "), from:";
    // Only the first unwritten statement is quoted; those after it were not tried and are covered
    // by the count alone.
    message += "\n" + statements[written].sql + "\n" + (turkish ? "Neden: " : "Reason: ") + reason;
    return DatabaseDriverError::queryFailed(message);
}

} // namespace

// followedPage_ starts at the browser's current generation, so a page that is already shown does
// not count as new. Its initializer reads neighbours_, which therefore has to be declared before
// it in the class.
StudioStagedEdits::StudioStagedEdits(StudioContext &context, Neighbours neighbours, QObject *parent)
    : QObject(parent), context_(context), neighbours_(std::move(neighbours)),
      followedPage_(neighbours_.browser.pageGeneration())
{
    // Qt calls slots in the order they were connected. Conflicts are rebased first, so that
    // followSelectedRow, connected second, already sees the refreshed marks and the new loaded
    // values when it rebuilds the selected cell.
    connect(&neighbours_.browser, &StudioTableBrowser::tableBrowserChanged, this, &StudioStagedEdits::rebaseConflicts);
    connect(&neighbours_.browser, &StudioTableBrowser::tableBrowserChanged, this,
            &StudioStagedEdits::followSelectedRow);
    // Before anything else follows the staged set: what it shows of a conflict is up to date.
    connect(this, &StudioStagedEdits::stagedChangesChanged, this, &StudioStagedEdits::pruneConflicts);
    connect(this, &StudioStagedEdits::stagedChangesChanged, this, &StudioStagedEdits::followStagedValues);
}

// Maps column index to staged value for the row the cell belongs to. The map is empty when the
// cell has no table, the page shown is not the selected table's, or the row has no usable key.
std::map<int, DBCellValue> StudioStagedEdits::stagedValuesOf(const SelectedCellContext &cell) const
{
    const StudioTableBrowser &browser = neighbours_.browser;
    std::map<int, DBCellValue> staged;
    if (!cell.tableName || !browser.pageShowsSelectedTable() || stagedChanges_.updates.empty()) {
        return staged;
    }
    QueryResult picked;
    // A result with the cell's own columns lets rowKey work on the row as it was picked, without
    // needing the page it came from. The row id of 0 is a filler, since rowKey reads only the
    // values.
    picked.columns = cell.rowColumns;
    const auto key = rowKey(picked, QueryRowRef(0, QueryCells(cell.rowValues), std::nullopt));
    if (!key) {
        return staged;
    }
    for (const QueryColumn &column : cell.rowColumns) {
        if (auto value = stagedChanges_.stagedValue(browser.tablePageRequest()->table, *key, column.name)) {
            staged.emplace(column.index, std::move(*value));
        }
    }
    return staged;
}

void StudioStagedEdits::showStagedValues(SelectedCellContext &cell, std::map<int, DBCellValue> staged) const
{
    // Read before stagedValues is replaced: it tells whether cell.value currently shows a staged
    // value rather than the one read. Without it, a cell whose edit was just reverted would go on
    // showing the edit.
    const bool wasStaged = cell.stagedValues.contains(cell.columnIndex) && !cell.inConflict;
    cell.stagedValues = std::move(staged);
    cell.inConflict = false;
    cell.conflictUnknown = false;
    if (cell.tableName && neighbours_.browser.pageShowsSelectedTable() && hasConflicts()) {
        QueryResult picked;
        picked.columns = cell.rowColumns;
        const auto key = rowKey(picked, QueryRowRef(0, QueryCells(cell.rowValues), std::nullopt));
        const bool conflict = key && isRowInConflict(*key);
        // Only a row read again shows what the database holds; before that the value read would pass for it.
        cell.inConflict = conflict && isConflictRefreshed(*key);
        // The row is known to have changed but has not been read again, so the two flags are never
        // true together.
        cell.conflictUnknown = conflict && !cell.inConflict;
    }
    const auto position = static_cast<std::size_t>(cell.columnIndex);
    const auto found = cell.stagedValues.find(cell.columnIndex);
    // Say 5 was read and 9 is staged. Normally the cell shows 9. Once its conflict is refreshed,
    // it shows the value read, while 9 remains in stagedValues beside it. After a revert there is
    // no staged entry, wasStaged is true, and the cell goes back to 5.
    if (found != cell.stagedValues.end() && !cell.inConflict) {
        cell.value = found->second;
    } else if ((wasStaged || found != cell.stagedValues.end()) && position < cell.rowValues.size()) {
        cell.value = cell.rowValues[position]; // its edit was dropped, or stands beside the value read
    }
}

void StudioStagedEdits::followStagedValues()
{
    const auto held = selectedCell_;
    if (!*held) {
        return;
    }
    // The work is done on a copy, because the published cell is const and may be held elsewhere. A
    // change is published as a new object, so whoever holds the old pointer keeps a consistent
    // cell.
    SelectedCellContext cell = **held;
    showStagedValues(cell, stagedValuesOf(**held));
    // Staged changes in other rows usually leave this cell equal, and then no signal is sent.
    if (cell == **held) {
        return;
    }
    selectedCell_ = std::make_shared<const std::optional<SelectedCellContext>>(std::move(cell));
    emit selectedCellChanged();
}

void StudioStagedEdits::followSelectedRow()
{
    const StudioTableBrowser &browser = neighbours_.browser;
    // tableBrowserChanged does not have to mean a new page; without one the selection stays where
    // it is.
    if (browser.pageGeneration() == followedPage_) {
        return;
    }
    followedPage_ = browser.pageGeneration();
    const auto held = selectedCell_;
    const std::optional<SelectedCellContext> &selected = *held;
    if (!selected || !selected->tableName) { // none, or a workbench result's
        return;
    }
    // The picked row's key, as it was read.
    QueryResult picked;
    picked.columns = selected->rowColumns;
    const auto key = rowKey(picked, QueryRow{.values = selected->rowValues});
    const auto &page = browser.tableDataResult();
    // The column is looked up by name, as its position may differ on the new page. The empty
    // iterator used when there is no page is not compared with anything, because the condition
    // below tests page first.
    const auto column = page ? std::find_if(page->columns.begin(), page->columns.end(),
                                            [&](const QueryColumn &c) { return c.name == selected->columnName; })
                             : std::vector<QueryColumn>::const_iterator();
    std::optional<QueryRowRef> found;
    if (key && page && browser.pageShowsSelectedTable() && column != page->columns.end()) {
        for (QueryRowRef row : page->rows) {
            // Rows are matched by key and not by position, so the selection follows a row that
            // sorting or an insert has moved.
            if (rowKey(*page, row) == key) {
                found = row;
                break;
            }
        }
    }
    const auto position = found ? static_cast<std::size_t>(column - page->columns.begin()) : 0;
    if (!found || position >= found->values.size()) {
        setSelectedCell(std::nullopt); // a row without a key, or one no longer on this page, cannot be followed
        return;
    }
    // Starting from a copy keeps the fields that do not depend on the page; position, columns and
    // values are then taken from the row found.
    SelectedCellContext cell = *selected;
    cell.rowIndex = static_cast<int>(found->id);
    cell.columnIndex = static_cast<int>(position);
    const auto staged = stagedChanges_.stagedValue(browser.tablePageRequest()->table, *key, cell.columnName);
    cell.value = staged ? *staged : found->values[position];
    cell.rowColumns = page->columns;
    cell.rowValues = found->values.copied();
    // Runs after rowValues and columnIndex are set, because it reads both. For a refreshed
    // conflict it puts the value read back in place of the staged one assigned above.
    showStagedValues(cell, stagedValuesOf(cell));
    if (cell != *selected) {
        setSelectedCell(std::move(cell));
    }
}

void StudioStagedEdits::setSelectedCell(std::optional<SelectedCellContext> cell)
{
    // Staged values and conflict flags are filled in before the cell is published, so listeners do
    // not see the bare page value of an edited cell first. Passing nullopt clears the selection.
    if (cell) {
        showStagedValues(*cell, stagedValuesOf(*cell));
    }
    selectedCell_ = std::make_shared<const std::optional<SelectedCellContext>>(std::move(cell));
    emit selectedCellChanged();
}

void StudioStagedEdits::discardStagedChanges()
{
    stagedChanges_.clear();
    ++stagedRevision_;
    emit stagedChangesChanged();
}

void StudioStagedEdits::requestDiscardStagedChanges()
{
    // With nothing staged there is nothing to ask about, and a question already open is not
    // announced a second time.
    if (stagedChanges_.isEmpty() || showDiscardQuestion_) {
        return;
    }
    showDiscardQuestion_ = true;
    emit discardQuestionChanged();
}

void StudioStagedEdits::answerDiscardQuestion(bool discard)
{
    if (!showDiscardQuestion_) {
        return;
    }
    // The question is closed and announced before the discard, so listeners to
    // stagedChangesChanged find it already gone. An answer that comes when no question is open is
    // ignored above.
    showDiscardQuestion_ = false;
    emit discardQuestionChanged();
    if (discard) {
        discardStagedChanges();
    }
}

void StudioStagedEdits::reset()
{
    stagedChanges_.clear();
    // The pointer is set to an empty optional and not to null, because the other methods
    // dereference selectedCell_ without testing the pointer itself. Both members are changed
    // before the first signal, so a slot does not meet an empty staged set with the old cell.
    selectedCell_ = std::make_shared<const std::optional<SelectedCellContext>>();
    ++stagedRevision_;
    emit stagedChangesChanged();
    emit selectedCellChanged();
}

void StudioStagedEdits::setShowStagedSQLPreviewSheet(bool shown)
{
    // Signalling only a real change lets a sheet write its own state back without setting off
    // another round of signals.
    if (showStagedSQLPreviewSheet_ != shown) {
        showStagedSQLPreviewSheet_ = shown;
        emit stagedSQLPreviewSheetChanged();
    }
}

void StudioStagedEdits::setShowAddRowSheet(bool shown)
{
    if (showAddRowSheet_ != shown) {
        showAddRowSheet_ = shown;
        emit addRowSheetChanged();
    }
}

std::string StudioStagedEdits::stagedCommitPreviewSQL() const
{
    const auto profile = context_.activeConnection();
    // An empty string means there is no preview: no connection, nothing staged, no statements
    // generated, or no session to write the script.
    if (!profile || stagedChanges_.isEmpty()) {
        return {};
    }
    // Built from the same statements, by the same code and with the same marks as the commit's run.
    const auto statements = StagedChangeEngine::generateStagedStatements(stagedChanges_, profile->engine);
    if (statements.empty()) {
        return {};
    }
    const auto *handle = context_.activeSession();
    return handle == nullptr ? std::string() : handle->session->commitScript(statements); // none for Redis
}

std::vector<std::string> StudioStagedEdits::primaryKeyColumnNames(const QueryResult &result) const
{
    // The page's columns carry the key of the table they were read from, whatever is selected meanwhile.
    std::vector<std::string> names;
    for (const QueryColumn &column : result.columns) {
        if (column.isPrimaryKey) {
            names.push_back(column.name);
        }
    }
    return names;
}

std::optional<std::vector<StagedKeyPart>> StudioStagedEdits::rowKey(const QueryResult &page, QueryRowRef row) const
{
    // Key parts come out in the page's column order. For columns tenant (key), id (key) and name
    // with the row 3, 41, x, the key is tenant=3, id=41. Neither a table without key columns nor a
    // row too short to hold one gives a key, so a returned key has at least one part, and callers
    // rely on that when they use key->front().
    std::vector<StagedKeyPart> key;
    for (std::size_t index = 0; index < page.columns.size(); ++index) {
        if (!page.columns[index].isPrimaryKey) {
            continue;
        }
        if (index >= row.values.size()) {
            return std::nullopt;
        }
        key.push_back(StagedKeyPart{page.columns[index].name, row.values[index]});
    }
    return key.empty() ? std::nullopt : std::optional(std::move(key));
}

// Gives the page that an edit may refer to, or null. Having no table or no page yet is passed over
// silently, while rows left from another table are explained to the user, since staging them would
// address the wrong table. The pointer leads into the browser's result and must not outlive that
// page.
const QueryResult *StudioStagedEdits::pageForStaging()
{
    const StudioTableBrowser &browser = neighbours_.browser;
    if (!browser.selectedTableName() || !browser.tableDataResult()) {
        return nullptr;
    }
    if (!browser.pageShowsSelectedTable()) {
        context_.showToast(
            context_.t("The rows shown belong to another table; wait until the selected table has loaded.",
                       "Gösterilen satırlar başka bir tabloya ait; seçilen tablonun yüklenmesini bekleyin."),
            true);
        return nullptr;
    }
    return &*browser.tableDataResult();
}

void StudioStagedEdits::stageCellEdit(QueryRowRef row, int columnIndex, const std::string &newText)
{
    // The sign is tested before the cast below: as a size_t, -1 would become the largest value
    // there is.
    const QueryResult *shown = columnIndex < 0 ? nullptr : pageForStaging();
    if (shown == nullptr) {
        return;
    }
    const QueryResult &page = *shown;
    const auto column = static_cast<std::size_t>(columnIndex);
    if (column >= page.columns.size() || column >= row.values.size()) {
        return;
    }
    const auto key = editedRowKey(page, row);
    if (!key) {
        return;
    }
    // The edit addresses the table the page was read from, named as it was read.
    StagedCellUpdate update;
    update.schema = givenSchema(neighbours_.browser.tablePageRequest()->schema);
    update.tableName = neighbours_.browser.tablePageRequest()->table;
    // The first key part goes into the primary key fields and the rest into moreKeyParts. For
    // tenant=3, id=41 that is tenant=3 as the primary key and id=41 as the only further part; a
    // single-column key leaves moreKeyParts empty.
    update.primaryKeyColumn = key->front().column;
    update.primaryKeyValue = key->front().value;
    update.moreKeyParts.assign(key->begin() + 1, key->end());
    update.columnDataType = page.columns[column].dataType;
    update.columnName = page.columns[column].name;
    update.oldValue = row.values[column];
    update.loadedValues = loadedRowValues(page, row);
    update.newValue = DBCellValue::fromUserInput(newText, inputTypeHint(page.columns[column].dataType));
    // NULL is let through first, since it has no hex form. Otherwise either sign of bytes is
    // enough: the value read is a blob, or the engine's rules say the column type holds bytes.
    if (!update.newValue.isNull() &&
        (row.values[column].kind() == DBCellValue::Kind::blob || columnHoldsBytes(page.columns[column].dataType))) {
        // The editor shows a blob as hex: what comes back is hex too, and written as a blob, never as text.
        const auto bytes = DBCellValue::blobFromHex(newText);
        if (!bytes) {
            context_.showToast(context_.t("A binary value is edited as hexadecimal digits (for example 00ff10); "
                                          "nothing was staged.",
                                          "İkili bir değer onaltılık rakamlarla düzenlenir (örneğin 00ff10); "
                                          "hiçbir şey beklemeye alınmadı."),
                               true);
            return;
        }
        update.newValue = *bytes;
    }
    update.rowIndex = row.id;
    // A refused key means the update was not staged, so the revision stays as it is and no signal
    // is sent.
    if (!stagedChanges_.stageUpdate(update)) {
        context_.showToast(StagedChangeSet::keyRefusalMessage(*key), true);
        return;
    }
    ++stagedRevision_;
    emit stagedChangesChanged();
}

// Stages a value that already has its type, so neither the parsing of user input nor the hex
// reading of stageCellEdit applies; the page, key and refusal rules are the same.
void StudioStagedEdits::stageCellValue(QueryRowRef row, int columnIndex, const DBCellValue &value)
{
    const QueryResult *shown = columnIndex < 0 ? nullptr : pageForStaging();
    const auto column = static_cast<std::size_t>(columnIndex);
    if (shown == nullptr || column >= shown->columns.size() || column >= row.values.size()) {
        return;
    }
    const auto key = editedRowKey(*shown, row);
    if (!key) {
        return;
    }
    // Designated initializers have to follow the order in which the members are declared, so a
    // field that is moved in the struct must be moved here too.
    StagedCellUpdate update{.tableName = neighbours_.browser.tablePageRequest()->table,
                            .primaryKeyColumn = key->front().column,
                            .primaryKeyValue = key->front().value,
                            .columnName = shown->columns[column].name,
                            .oldValue = row.values[column],
                            .newValue = value,
                            .rowIndex = row.id,
                            .schema = givenSchema(neighbours_.browser.tablePageRequest()->schema),
                            .moreKeyParts = {key->begin() + 1, key->end()},
                            .columnDataType = shown->columns[column].dataType,
                            .loadedValues = loadedRowValues(*shown, row)};
    if (!stagedChanges_.stageUpdate(update)) {
        context_.showToast(StagedChangeSet::keyRefusalMessage(*key), true);
        return;
    }
    ++stagedRevision_;
    emit stagedChangesChanged();
}

void StudioStagedEdits::refuseKeylessEdit()
{
    context_.showToast(context_.t("This table has no primary key, so its rows cannot be told apart. Edit or "
                                  "delete them with an SQL statement instead.",
                                  "Bu tablonun birincil anahtarı olmadığından satırları birbirinden ayırt edilemez. "
                                  "Düzenlemek veya silmek için bir SQL ifadesi kullanın."),
                       true);
}

void StudioStagedEdits::refuseInexactKeyEdit()
{
    context_.showToast(context_.t("This table's primary key is a floating-point column whose values no statement can "
                                  "name exactly, so its rows are read-only here. Edit or delete them with an SQL "
                                  "statement instead.",
                                  "Bu tablonun birincil anahtarı, değerlerini hiçbir ifadenin tam olarak "
                                  "adlandıramadığı kayan noktalı bir sütun olduğundan satırları burada salt "
                                  "okunurdur. Düzenlemek veya silmek için bir SQL ifadesi kullanın."),
                       true);
}

// Explains a refusal to the user itself, so callers simply return on nullopt. Keys are used to
// find the row again, which is why a column type whose values cannot be written exactly rules out
// editing.
std::optional<std::vector<StagedKeyPart>> StudioStagedEdits::editedRowKey(const QueryResult &page, QueryRowRef row)
{
    auto key = rowKey(page, row);
    if (!key) {
        refuseKeylessEdit();
        return std::nullopt;
    }
    const auto profile = context_.activeConnection();
    const EngineSQL *rules = profile ? EngineSQL::forEngine(profile->engine) : nullptr;
    // One inexact column is enough to refuse a composite key. Without an active connection or
    // rules for its engine, this check does not apply and the key is returned.
    for (const QueryColumn &column : page.columns) {
        if (column.isPrimaryKey && rules != nullptr && !rules->namesKeyExactly(column.dataType)) {
            refuseInexactKeyEdit();
            return std::nullopt;
        }
    }
    return key;
}

bool StudioStagedEdits::columnHoldsBytes(const std::string &dataType) const
{
    const auto profile = context_.activeConnection();
    const EngineSQL *rules = profile ? EngineSQL::forEngine(profile->engine) : nullptr;
    return rules != nullptr && rules->holdsBytes(dataType);
}

std::string StudioStagedEdits::inputTypeHint(const std::string &dataType) const
{
    const auto profile = context_.activeConnection();
    const EngineSQL *rules = profile ? EngineSQL::forEngine(profile->engine) : nullptr;
    // Without engine rules the column's declared type serves as the hint unchanged.
    return rules != nullptr ? rules->inputTypeHint(dataType) : dataType;
}

bool StudioStagedEdits::stagedTableCannotRollBack() const
{
    const StudioTableBrowser &browser = neighbours_.browser;
    // The description is tested first, since the schema is dereferenced right after it. A table
    // that is not described yet therefore does not count as one that cannot roll back.
    return browser.selectedTableIsDescribed() && browser.selectedTableSchema()->rollsBack == false;
}

std::string StudioStagedEdits::stagedCommitNote() const
{
    if (stagedChanges_.isEmpty() || !stagedTableCannotRollBack()) {
        return {};
    }
    return context_.t(std::string(cannotRollBackEN), std::string(cannotRollBackTR));
}

void StudioStagedEdits::toggleDeleteRow(QueryRowRef row)
{
    const QueryResult *page = pageForStaging();
    if (page == nullptr) {
        return;
    }
    const auto key = editedRowKey(*page, row);
    if (!key) {
        return;
    }
    StagedRowDelete rowDelete;
    // Schema, table and key parts are filled exactly as for a cell edit, so a delete and an update
    // of the same row compare equal on table and keyParts, which the conflict handling depends on.
    rowDelete.schema = givenSchema(neighbours_.browser.tablePageRequest()->schema);
    rowDelete.tableName = neighbours_.browser.tablePageRequest()->table;
    rowDelete.primaryKeyColumn = key->front().column;
    rowDelete.primaryKeyValue = key->front().value;
    rowDelete.moreKeyParts.assign(key->begin() + 1, key->end());
    rowDelete.rowIndex = row.id;
    rowDelete.loadedValues = loadedRowValues(*page, row);
    if (!stagedChanges_.toggleDelete(rowDelete)) {
        context_.showToast(StagedChangeSet::keyRefusalMessage(*key), true);
        return;
    }
    ++stagedRevision_;
    emit stagedChangesChanged();
}

void StudioStagedEdits::stageNewRow(const std::map<std::string, std::string> &values)
{
    // The columns offered are the selected table's own once it is described, never the previous one's.
    const StudioTableBrowser &browser = neighbours_.browser;
    if (!browser.selectedTableIsDescribed()) {
        return;
    }
    const SchemaObject &selected = *browser.selectedObject();
    std::vector<std::string> ordered;
    std::map<std::string, DBCellValue> cells;
    std::map<std::string, std::string> types;
    // The loop goes over the table's columns and not over the map, so the insert keeps the table's
    // column order and a name the table does not have is ignored.
    for (const auto &column : browser.selectedTableSchema()->columns) {
        const auto entry = values.find(column.name);
        if (entry == values.end()) {
            continue;
        }
        const std::string_view trimmed = vorn::UnicodeText::trimmed(entry->second);
        // A blank field is left out where the database can fill it in itself. So a blank
        // auto-increment id is omitted, a blank nullable note without a default becomes NULL, and
        // a blank required name without a default becomes an empty text. Input made only of spaces
        // counts as blank.
        if (trimmed.empty() && (column.isAutoIncrement || column.defaultValue)) {
            continue;
        }
        ordered.push_back(column.name);
        types[column.name] = column.dataType;
        if (!trimmed.empty()) {
            // Trimming only decides whether the field is blank; the text is handed over as typed,
            // with its outer spaces.
            cells[column.name] = DBCellValue::fromUserInput(entry->second, inputTypeHint(column.dataType));
        } else {
            cells[column.name] = column.isNullable ? DBCellValue::null() : DBCellValue::text("");
        }
    }
    StagedRowInsert insert(UUID::random(), selected.name, ordered, cells, givenSchema(selected.schema));
    insert.columnDataTypes = std::move(types);
    stagedChanges_.stageInsert(std::move(insert));
    ++stagedRevision_;
    emit stagedChangesChanged();
    context_.showToast(context_.t("Staged 1 new row insert", "1 yeni satır ekleme beklemeye alındı"), false);
}

void StudioStagedEdits::requestCommitStagedChanges(Done done)
{
    const auto profile = context_.activeConnection();
    if (!profile || stagedChanges_.isEmpty()) {
        return callDone(done);
    }
    if (profile->readOnly) {
        context_.showToast(DatabaseDriverError::readOnlyConnection().errorDescription(context_.language()), true);
        return callDone(done);
    }
    const std::string script = StagedChangeEngine::generateTransactionScript(stagedChanges_, profile->engine);
    const SQLSafetyAssessment assessment =
        SQLAnalyzerAndFormatter::assessSafety(script, profile->environment, sqlDialectFor(profile->engine));
    // Changes that stay written one by one are never several at once unasked.
    const bool cannotUndo = stagedTableCannotRollBack() && stagedChanges_.totalCount() > 1;
    // One change on a table that cannot roll back goes by the ordinary safety settings. Two or
    // more ask for confirmation whatever those settings are, because a failure halfway would leave
    // the first ones written.
    if (cannotUndo ||
        assessment.requiresConfirmation(profile->environment, context_.settings().confirmDestructiveOnLocal,
                                        context_.settings().alwaysConfirmProd)) {
        // The reasons are added to a copy in both languages, so the dialog can explain why it asks
        // even where the assessment alone would not have.
        SQLSafetyAssessment shown = assessment;
        if (cannotUndo) {
            shown.reasonsEN.emplace_back(cannotRollBackEN);
            shown.reasonsTR.emplace_back(cannotRollBackTR);
        }
        // A confirmed commit runs exactly the statements the script shown was made of, and clears the staged
        // set only when it still equals the one shown.
        neighbours_.raiseSafetyConfirmation(
            {.title = cannotUndo
                          ? context_.t("Commit Changes That Cannot Be Undone", "Geri Alınamayan Değişiklikleri Uygula")
                          : context_.t("Confirm Staged Changes Commit", "Bekleyen Değişiklikleri Onayla"),
             .text = script,
             .assessment = shown,
             .environment = profile->environment,
             .profileID = profile->id,
             .proceed = [this,
                         statements = StagedChangeEngine::generateStagedStatements(stagedChanges_, profile->engine),
                         snapshot = stagedChanges_](Done confirmed) {
                 // statements and snapshot were captured when the question was raised, so edits
                 // staged while it is open do not slip into the commit the user agreed to.
                 commitStaged(statements, snapshot, std::move(confirmed));
             }});
        // Raising the question ends this request, so done is called now; the confirmed commit
        // reports through the separate `confirmed` callback.
        return callDone(done);
    }
    executeCommitStagedChanges(std::move(done));
}

void StudioStagedEdits::executeCommitStagedChanges(Done done)
{
    const auto profile = context_.activeConnection();
    if (!profile || stagedChanges_.isEmpty()) {
        return callDone(done);
    }
    commitStaged(StagedChangeEngine::generateStagedStatements(stagedChanges_, profile->engine), stagedChanges_,
                 std::move(done));
}

void StudioStagedEdits::commitStaged(std::vector<StagedStatement> statements, StagedChangeSet snapshot, Done done)
{
    // Read again here because a confirmation may come long after the request, when the connection
    // may have been closed.
    const auto profile = context_.activeConnection();
    if (!profile || snapshot.isEmpty()) {
        return callDone(done);
    }
    // The ticket stands for the connection as it is at the start. When the result lands, isCurrent
    // tells whether the staged set and the page still belong to it.
    const StudioContext::Ticket ticket = context_.ticketFor(*profile);
    // The readable statements hold every value the commit writes: what the message repeats of them goes.
    std::string script;
    std::vector<StagedRowTarget> targets;
    for (const StagedStatement &statement : statements) {
        script += statement.sql;
        script += '\n';
        if (statement.target) {
            targets.push_back(*statement.target);
        }
    }
    // One landing handles success and failure for both routes below. It is mutable because done is
    // moved on out of the capture, and it captures the snapshot by value since the staged set may
    // change while the worker runs.
    auto land = [this, ticket, snapshot, script = std::move(script), dialect = sqlDialectFor(profile->engine),
                 targets = std::move(targets), engine = profile->engine,
                 done = std::move(done)](WorkerOutcome<bool> outcome) mutable {
        if (!outcome.succeeded()) {
            // The rows the refusal names as changed since they were read are marked, while the set is the one
            // that was refused.
            const bool conflicts = context_.isCurrent(ticket) && stagedChanges_ == snapshot &&
                                   noteConflicts(outcome.error, targets, engine);
            FailureDescription failure = context_.describeFailure(outcome.error);
            if (conflicts) {
                // The hint is added only when rows were really marked; after any other failure a
                // refresh would not be the remedy.
                failure.summary += " " + context_.t("After Refresh, Commit writes the staged values over the rows as "
                                                    "they are then, or revert them from the cell's menu.",
                                                    "Yeniledikten sonra Uygula, bekleyen değerleri satırların o "
                                                    "anki hâlinin üzerine yazar; ya da onları hücrenin menüsünden "
                                                    "geri alın.");
            }
            // The server's message may quote or echo the rows' values (a duplicate key, a failing row): the
            // log keeps what failed and where, not the values.
            context_.logger().log(vorn::VornLogLevel::error, "commit",
                                  "Staged commit failed: " +
                                      SecretRedactor::redactFailure(outcome.error, failure.joined(), script, dialect));
            context_.showFailure(failure);
            return callDone(done);
        }
        // Counted from the snapshot, since the staged set may be empty or hold other edits by the
        // time the message is shown.
        const std::size_t count = snapshot.totalCount();
        const auto announce = [this, count, done = std::move(done)] {
            context_.showToast(context_.t("Committed " + std::to_string(count) + " staged change(s)",
                                          std::to_string(count) + " değişiklik uygulandı"),
                               false);
            callDone(done);
        };
        neighbours_.forgetRowCount(); // inserts and deletes changed it
        // Edits staged while the confirmation was open were not part of this commit: they stay.
        if (context_.isCurrent(ticket) && stagedChanges_ == snapshot) {
            stagedChanges_.clear();
            ++stagedRevision_;
            emit stagedChangesChanged();
        }
        // After a change of connection the page no longer belongs to this commit, so it is not
        // reloaded, but the user still hears that the changes were written and done is still
        // called.
        if (!context_.isCurrent(ticket)) {
            return announce();
        }
        // The message and done wait for the reload, so whoever waits on done finds the page
        // already read again.
        neighbours_.reloadPage(announce);
    };

    // The refusal goes through land as an ordinary failed outcome, so it is logged, shown and
    // finished like any other, without a session being used.
    if (context_.hasRedisClient(profile->id)) {
        WorkerOutcome<bool> refused;
        refused.error = std::make_exception_ptr(DatabaseDriverError::unsupportedOperation(
            context_.t("Redis keys have no staged table edits to commit.",
                       "Redis anahtarlarında uygulanacak tablo düzenlemesi yok.")));
        return land(std::move(refused));
    }
    // On a table that cannot roll back each statement is a commit of its own, so what was written is known.
    const bool oneByOne = stagedTableCannotRollBack() && statements.size() > 1;
    // The work gets its statements, engine and language by value and does not capture `this`, so
    // it reads none of this object's state while it runs on the session.
    context_.runOnSession(
        context_.activeSession(),
        [statements = std::move(statements), oneByOne, engine = profile->engine,
         language = context_.language()](DatabaseSession &session) {
            if (!oneByOne) {
                session.commit(statements);
                return true;
            }
            for (std::size_t i = 0; i < statements.size(); ++i) {
                try {
                    session.commit({statements[i]});
                } catch (...) {
                    // When the first statement fails nothing has been written, so the error goes
                    // on unchanged and noteConflicts can still recognise a row's own refusal. From
                    // the second on, say i at 2, two statements are already written, and the error
                    // is rebuilt to say which.
                    if (i == 0) {
                        throw;
                    }
                    throw partialCommitError(statements, i, std::current_exception(), engine, language);
                }
            }
            // The value itself is not read by land; returning without an exception is what marks
            // the outcome as succeeded.
            return true;
        },
        std::move(land));
}

} // namespace vorndb
