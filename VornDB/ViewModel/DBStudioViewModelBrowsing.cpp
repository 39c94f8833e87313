// Schema loading, table browsing and staged edits.
#include "VornDB/ViewModel/DBStudioViewModel.h"

#include "VornDBCore/ERDiagram/ERDiagramGenerator.h"
#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornDBCore/SQLTools/StagedChangeEngine.h"
#include "VornKit/Foundation/UnicodeText.h"
#include "VornKit/Foundation/VornText.h"

#include <algorithm>
#include <utility>

namespace vorndb {

namespace {

// Both lists are read in one session job and applied together, so the sidebar and the table
// descriptions come from the same load.
struct SchemaSnapshot {
    std::vector<SchemaObject> objects;
    std::vector<TableSchema> tables;
};

// The schema a name was given with; an empty one is none.
std::optional<std::string> givenSchema(const std::optional<std::string> &schema)
{
    return schema && !schema->empty() ? schema : std::nullopt;
}

// The same table: the same name, in the same schema where both name one.
template <class A, class B> bool sameTable(const A &a, const B &b)
{
    const auto left = givenSchema(a.schema);
    const auto right = givenSchema(b.schema);
    // A missing schema acts as a wildcard: "users" matches both a.users and b.users, while those
    // two do not match each other. The relation is therefore not transitive, and a search with a
    // bare name takes whichever match is listed first.
    return a.name == b.name && (!left || !right || *left == *right);
}

} // namespace

// The session job reads the listing and the descriptions, and applySchema stores them and restores
// the selection. On failure the previous schema stays in place. The callback is passed down the
// chain, so on success it runs only after the table page has been dealt with.
void DBStudioViewModel::refreshSchema(Done done)
{
    const SessionHandle *handle = activeSession();
    if (handle == nullptr) { // no connection, or one without SQL
        return callDone(done);
    }
    // The ticket marks the connection this read was started for. It is taken before the job is
    // queued and checked again when the result lands, because the user may switch connections in
    // between.
    const Ticket ticket = ticketFor(*activeConnection());
    runOnSession(
        handle,
        [](DatabaseSession &session) {
            SchemaSnapshot snapshot;
            snapshot.objects = session.listSchemaObjects();
            snapshot.tables = session.describeListedTables(snapshot.objects);
            return snapshot;
        },
        [this, ticket, done = std::move(done)](WorkerOutcome<SchemaSnapshot> outcome) mutable {
            if (!isCurrent(ticket)) { // read for a connection no longer shown
                return callDone(done);
            }
            if (!outcome.succeeded()) {
                showToast(describe(outcome.error), true);
                return callDone(done);
            }
            applySchema(std::move(outcome.value->objects), std::move(outcome.value->tables), std::move(done));
        });
}

// The members are replaced before reselectAfterRefresh is called, because that method searches the
// new lists for the selected table.
void DBStudioViewModel::applySchema(std::vector<SchemaObject> objects, std::vector<TableSchema> tables, Done done)
{
    // The listing counts nothing; a described table brings its count to the sidebar.
    for (SchemaObject &object : objects) {
        const auto described = std::find_if(tables.begin(), tables.end(),
                                            [&](const TableSchema &table) { return sameTable(table, object); });
        // Only objects of kind table take over a count; a described object of another kind keeps
        // the estimate it was listed with.
        if (described != tables.end() && object.kind == SchemaObjectKind::table) {
            object.estimatedRowCount = described->rowCount;
        }
    }
    schemaObjects_ = std::move(objects);
    allTableSchemas_ = std::move(tables);
    erGraph_ = ERDiagramGenerator::generate(allTableSchemas_);
    rowCount_.reset(); // the schema load re-reads the tables: their counts are read again too
    emit schemaChanged();
    reselectAfterRefresh(std::move(done));
}

// With nothing selected, an object is picked and opened. With a selection that is still listed,
// only its description and its rows are refreshed. A selection that is gone from the listing is
// opened anew.
void DBStudioViewModel::reselectAfterRefresh(Done done)
{
    if (!selectedObject_) {
        // The first real table is preferred; the first object of whatever kind is the fallback
        // when the listing holds no table.
        const auto table = std::find_if(schemaObjects_.begin(), schemaObjects_.end(),
                                        [](const auto &object) { return object.kind == SchemaObjectKind::table; });
        if (table != schemaObjects_.end()) {
            return selectTable(*table, std::move(done));
        }
        if (!schemaObjects_.empty()) {
            return selectTable(schemaObjects_.front(), std::move(done));
        }
        return callDone(done);
    }
    // The same table, still there: its filter, sort, page and staged edits stay.
    const SchemaObject selected = *selectedObject_;
    const bool stillListed = std::any_of(schemaObjects_.begin(), schemaObjects_.end(),
                                         [&](const auto &object) { return sameTable(object, selected); });
    if (!stillListed) {
        // This path goes through resetTableBrowser, so unlike the case below it drops the filter,
        // sort, page offset and staged edits.
        return selectTable(selected, std::move(done));
    }
    for (const auto &table : allTableSchemas_) {
        if (sameTable(table, selected)) {
            // If the new load did not describe this table, the loop finds nothing and the earlier
            // description is kept.
            selectedTableSchema_ = table;
            emit tableBrowserChanged();
            break;
        }
    }
    loadCurrentTablePage(std::move(done));
}

// This clears what belongs to one table, but not the loaded rows: tableDataResult_ keeps the
// previous table's page until a new one lands. That is why the staging methods go through
// pageForStaging before they use a row.
void DBStudioViewModel::resetTableBrowser(const SchemaObject &object)
{
    // A new generation makes descriptions still in flight for the earlier selection stale;
    // selectTable compares the number when they land.
    ++tableGeneration_;
    selectedTableName_ = object.qualifiedName();
    selectedObject_ = object;
    selectedTableSchema_.reset(); // the previous table's, until this one is described
    tablePageOffset_ = 0;
    tableSortColumn_.reset();
    tableSortAscending_ = true;
    tableWhereFilter_.clear();
    stagedChanges_.clear();
    selectedCell_.reset();
    emit tableBrowserChanged();
    emit stagedChangesChanged();
    emit selectedCellChanged();
}

// The name may be qualified or bare, and the first listed object that fits either way is taken.
// With a.users and b.users listed in that order, "users" selects a.users.
void DBStudioViewModel::selectTable(const std::string &name, Done done)
{
    const auto listed = std::find_if(schemaObjects_.begin(), schemaObjects_.end(), [&](const auto &object) {
        return object.qualifiedName() == name || object.name == name;
    });
    SchemaObject object;
    if (listed != schemaObjects_.end()) {
        object = *listed;
    } else {
        // An unlisted name is still tried, taken whole as the table name with no schema; a dot in
        // it is not split.
        object.name = name;
    }
    selectTable(object, std::move(done));
}

void DBStudioViewModel::selectTable(const SchemaObject &object, Done done)
{
    // The reset has to come first: it raises tableGeneration_, which is captured further down to
    // recognise this selection.
    resetTableBrowser(object);
    const auto proceed = [this](Done next) {
        // The redis workspace is left for the data view, where the table's rows are shown. Other
        // modes are kept.
        if (workspaceMode_ == WorkspaceMode::redis) {
            workspaceMode_ = WorkspaceMode::data;
            emit workspaceModeChanged();
        }
        loadCurrentTablePage(std::move(next));
    };

    // Tables are described once per schema load; one left out of it is described now.
    const auto described = std::find_if(allTableSchemas_.begin(), allTableSchemas_.end(),
                                        [&](const auto &table) { return sameTable(table, object); });
    if (described != allTableSchemas_.end()) {
        selectedTableSchema_ = *described;
        emit tableBrowserChanged();
        return proceed(std::move(done));
    }
    const SessionHandle *handle = activeSession();
    if (handle == nullptr) {
        return proceed(std::move(done));
    }
    const Ticket ticket = ticketFor(*activeConnection());
    // If this selection is generation 4 and the user picks another table before the description
    // arrives, the counter stands at 5 and the late result is dropped.
    const std::uint64_t selection = tableGeneration_;
    runOnSession(
        handle,
        [schema = object.schema, name = object.name](DatabaseSession &session) {
            return session.describeTable(schema, name);
        },
        [this, ticket, selection, proceed, done = std::move(done)](WorkerOutcome<TableSchema> outcome) mutable {
            // The two checks cover different changes: the ticket a switch of connection, the
            // generation a switch of table within the same connection.
            if (!isCurrent(ticket) || selection != tableGeneration_) {
                return callDone(done);
            }
            if (outcome.succeeded()) { // none when describing failed
                selectedTableSchema_ = std::move(outcome.value);
                // Adding the description to the list lets the next selection of this table take
                // the branch above without asking the session again. If describing failed, the
                // rows are still loaded, but stageNewRow refuses until a description exists.
                allTableSchemas_.push_back(*selectedTableSchema_);
            }
            emit tableBrowserChanged();
            proceed(std::move(done));
        });
}

// With requests 7 and 8 in flight, the end of 7 leaves the flag set because 8 is the newest; the
// end of 8 clears it.
void DBStudioViewModel::endPageLoad(std::uint64_t serial)
{
    // The flag follows the newest request: an older one still in flight will be dropped anyway.
    if (serial == pageRequestSerial_ && isLoadingTableData_) {
        isLoadingTableData_ = false;
        emit tableBrowserChanged();
    }
}

// The caller must have checked that selectedObject_ is set, as loadCurrentTablePage does. The
// result is a copy of the current controls, so later changes to them do not affect a request
// already sent.
TablePageRequest DBStudioViewModel::currentPageRequest() const
{
    TablePageRequest request{.schema = selectedObject_->schema,
                             .table = selectedObject_->name,
                             .sortColumn = tableSortColumn_,
                             .ascending = tableSortAscending_,
                             .offset = tablePageOffset_,
                             .limit = tablePageSize_};
    // A filter of nothing but whitespace counts as no filter. Otherwise the text is sent exactly
    // as typed, untrimmed.
    if (!vorn::UnicodeText::trimmed(tableWhereFilter_).empty()) {
        request.filter = tableWhereFilter_;
    }
    // Known columns are passed along only when the description belongs to the selected table, so
    // one table's columns are never sent with another's name.
    if (selectedTableSchema_ && sameTable(*selectedTableSchema_, *selectedObject_)) {
        request.knownColumns = selectedTableSchema_->columns;
    }
    return request;
}

// Selecting, sorting, paging and committing all reload rows through here. It sends the current
// controls as one request and, if the answer is still wanted, stores the page and goes on to find
// the total.
void DBStudioViewModel::loadCurrentTablePage(Done done)
{
    const SessionHandle *handle = activeSession();
    if (handle == nullptr || !selectedObject_) {
        return callDone(done);
    }
    isLoadingTableData_ = true;
    emit tableBrowserChanged();
    const Ticket ticket = ticketFor(*activeConnection());
    // Each load takes the next number, which at once makes the pages requested earlier stale,
    // including those for the same table.
    const std::uint64_t serial = ++pageRequestSerial_;
    TablePageRequest request = currentPageRequest();
    runOnSession(
        handle, [request](DatabaseSession &session) { return session.fetchTablePage(request); },
        [this, ticket, serial, request, done = std::move(done)](WorkerOutcome<QueryResult> outcome) mutable {
            // The loading flag is settled before the stale check. Otherwise the newest request,
            // dropped because the connection changed, would leave the flag set.
            endPageLoad(serial);
            // Only the newest request of the connection shown lands: an older page, of this table or of
            // the one selected before, would show rows the controls no longer describe.
            if (!isCurrent(ticket) || serial != pageRequestSerial_) {
                return callDone(done);
            }
            if (!outcome.succeeded()) {
                // A failed load leaves the rows shown before, together with the request that
                // describes them, untouched.
                showToast(describe(outcome.error), true);
                return callDone(done);
            }
            tableDataResult_ = std::move(outcome.value);
            // The page and its request are stored as a pair. Staging takes the table's name from
            // the request and counting compares its filter, so one must not be replaced without
            // the other.
            tablePageRequest_ = std::move(request);
            countRowsOfPage(std::move(done));
        });
}

// Both the page and its request must be set before this is called. The total comes from the cached
// count, from a short first page, or from a count on the session, tried in that order.
void DBStudioViewModel::countRowsOfPage(Done done)
{
    const TablePageRequest request = *tablePageRequest_;
    QueryResult &page = *tableDataResult_;
    if (rowCount_ && rowCount_->request.sameFilteredTable(request)) {
        // The cached entry may hold no number because its count failed. It is used all the same,
        // which leaves this page without a total.
        page.totalRowCount = rowCount_->rows;
        emit tableBrowserChanged();
        return callDone(done);
    }
    // A first page that is not full holds every row there is.
    if (request.offset == 0 && request.limit >= 1 && static_cast<std::int64_t>(page.rows.size()) < request.limit) {
        // With a limit of 100, 37 rows at offset 0 prove a total of 37. Exactly 100 rows prove
        // nothing, as more may follow, so that case goes on to a real count.
        rowCount_ = RowCount{request, static_cast<std::int64_t>(page.rows.size())};
        page.totalRowCount = rowCount_->rows;
        emit tableBrowserChanged();
        return callDone(done);
    }
    // The rows are announced before counting starts, so they appear without waiting for the total.
    emit tableBrowserChanged();
    if (countingFor_ && countingFor_->sameFilteredTable(request)) { // asked already: it lands on this page too
        return callDone(done);
    }
    // The filter being counted is recorded so that paging on while the count runs does not start a
    // second one for the same rows.
    countingFor_ = request;
    const std::uint64_t count = ++countSerial_;
    const Ticket ticket = ticketFor(*activeConnection());
    runOnSession(
        activeSession(), [request](DatabaseSession &session) { return session.countRows(request); },
        [this, ticket, count, request,
         done = std::move(done)](WorkerOutcome<std::optional<std::int64_t>> outcome) mutable {
            // Only the newest count may clear the marker. An older one that lands late would
            // otherwise erase the record of the count still running.
            if (count == countSerial_) {
                countingFor_.reset();
            }
            if (!isCurrent(ticket)) {
                return callDone(done);
            }
            // A count that fails is not asked again for the same filter: paging goes on without a total.
            const std::optional<std::int64_t> rows = outcome.succeeded() ? *outcome.value : std::nullopt;
            rowCount_ = RowCount{request, rows};
            // The user may have moved to another page, filter or table while the count ran. The
            // total is written to the page now shown only if it has the same filter and table as
            // the request counted.
            if (tablePageRequest_ && tablePageRequest_->sameFilteredTable(request) && tableDataResult_) {
                tableDataResult_->totalRowCount = rows;
                emit tableBrowserChanged();
            }
            callDone(done);
        });
}

// The offset is reset while the filter and sort stay as they are.
void DBStudioViewModel::reloadTableFromFirstPage(Done done)
{
    tablePageOffset_ = 0;
    emit tableBrowserChanged();
    loadCurrentTablePage(std::move(done));
}

// The first call for a column sorts ascending, the second descending, the third ascending again;
// there is no step back to unsorted. Each change starts from the first page, since an offset into
// the old order means nothing in the new one.
void DBStudioViewModel::toggleSort(const std::string &column, Done done)
{
    if (tableSortColumn_ == column) {
        tableSortAscending_ = !tableSortAscending_;
    } else {
        tableSortColumn_ = column;
        tableSortAscending_ = true;
    }
    tablePageOffset_ = 0;
    emit tableBrowserChanged();
    loadCurrentTablePage(std::move(done));
}

void DBStudioViewModel::goToPreviousPage(Done done)
{
    if (tablePageOffset_ < 1) {
        return callDone(done);
    }
    // The clamp handles an offset smaller than one page: with offset 50 and a page size of 100 the
    // result is 0, not -50.
    tablePageOffset_ = std::max<std::int64_t>(0, tablePageOffset_ - tablePageSize_);
    emit tableBrowserChanged();
    loadCurrentTablePage(std::move(done));
}

void DBStudioViewModel::goToNextPage(Done done)
{
    // Without a known total, one is made up just past the next page's start so that paging stays
    // possible. At offset 200 with size 100 it is 301, and 300 is below that, so the move is
    // allowed. With a known total of 300 the same move stops, because 300 rows end with this page.
    const std::int64_t total = tableDataResult_ && tableDataResult_->totalRowCount
                                   ? *tableDataResult_->totalRowCount
                                   : tablePageOffset_ + tablePageSize_ + 1;
    if (tablePageOffset_ + tablePageSize_ >= total) {
        return callDone(done);
    }
    tablePageOffset_ += tablePageSize_;
    emit tableBrowserChanged();
    loadCurrentTablePage(std::move(done));
}

std::optional<std::string> DBStudioViewModel::primaryKeyColumnName(const QueryResult &result) const
{
    // Only a single-column primary key picks out one row; anything else browses read-only. The page's
    // columns carry the key of the table they were read from, whatever is selected meanwhile.
    const auto keys = std::count_if(result.columns.begin(), result.columns.end(),
                                    [](const auto &column) { return column.isPrimaryKey; });
    if (keys != 1) {
        return std::nullopt;
    }
    // The dereference relies on the count above having found exactly one key column.
    return std::find_if(result.columns.begin(), result.columns.end(), [](const auto &c) { return c.isPrimaryKey; })
        ->name;
}

namespace {

// The key column's position in the page, or none.
std::optional<std::size_t> columnPosition(const QueryResult &page, const std::string &name)
{
    for (std::size_t index = 0; index < page.columns.size(); ++index) {
        if (page.columns[index].name == name) {
            return index;
        }
    }
    return std::nullopt;
}

} // namespace

// This is stricter than sameTable: a schema given on one side only is a mismatch. A page read as
// plain "users" does not pass for a selected main.users, though an empty schema and a missing one
// are equal.
bool DBStudioViewModel::pageShowsSelectedTable() const
{
    return tableDataResult_ && tablePageRequest_ && selectedObject_ &&
           tablePageRequest_->table == selectedObject_->name &&
           givenSchema(tablePageRequest_->schema) == givenSchema(selectedObject_->schema);
}

// The pointer refers into tableDataResult_, so it must not be kept beyond the call, since the next
// page that lands replaces the rows. A null result means nothing may be staged; the user is told
// only when the rows belong to another table.
const QueryResult *DBStudioViewModel::pageForStaging()
{
    if (!selectedTableName_ || !tableDataResult_) {
        return nullptr;
    }
    if (!pageShowsSelectedTable()) {
        showToast(t("The rows shown belong to another table; wait until the selected table has loaded.",
                    "Gösterilen satırlar başka bir tabloya ait; seçilen tablonun yüklenmesini bekleyin."),
                  true);
        return nullptr;
    }
    return &*tableDataResult_;
}

void DBStudioViewModel::stageCellEdit(const QueryRow &row, int columnIndex, const std::string &newText)
{
    // A negative index is ruled out first, so it brings up no toast and never reaches the
    // conversion to an unsigned position.
    const QueryResult *shown = columnIndex < 0 ? nullptr : pageForStaging();
    if (shown == nullptr) {
        return;
    }
    const QueryResult &page = *shown;
    const auto column = static_cast<std::size_t>(columnIndex);
    // The index is checked against the row as well as the page, because the row is handed in by
    // the caller and may hold fewer values than the page has columns.
    if (column >= page.columns.size() || column >= row.values.size()) {
        return;
    }
    const auto key = primaryKeyColumnName(page);
    const auto keyPosition = key ? columnPosition(page, *key) : std::nullopt;
    // Without a single-column key the edit is dropped silently, as there is no value that would
    // pick out the row.
    if (!keyPosition || *keyPosition >= row.values.size()) {
        return;
    }
    // The edit addresses the table the page was read from, named as it was read.
    StagedCellUpdate update;
    update.schema = givenSchema(tablePageRequest_->schema);
    update.tableName = tablePageRequest_->table;
    update.primaryKeyColumn = *key;
    update.primaryKeyValue = row.values[*keyPosition];
    update.columnName = page.columns[column].name;
    update.oldValue = row.values[column];
    // The typed text becomes a value according to the column's data type as given by the page, not
    // by the selected table's description.
    update.newValue = DBCellValue::fromUserInput(newText, page.columns[column].dataType);
    update.rowIndex = row.id;
    // The change set may refuse the edit. The user then sees the null key message, and no change
    // signal is sent.
    if (!stagedChanges_.stageUpdate(update)) {
        showToast(StagedChangeSet::nullKeyRefusalMessage(), true);
        return;
    }
    emit stagedChangesChanged();
}

// The row is identified just as in stageCellEdit: the page must belong to the selected table, have
// a single-column key, and the row must reach that column.
void DBStudioViewModel::toggleDeleteRow(const QueryRow &row)
{
    const QueryResult *page = pageForStaging();
    if (page == nullptr) {
        return;
    }
    const auto key = primaryKeyColumnName(*page);
    const auto keyPosition = key ? columnPosition(*page, *key) : std::nullopt;
    if (!keyPosition || *keyPosition >= row.values.size()) {
        return;
    }
    StagedRowDelete rowDelete;
    rowDelete.schema = givenSchema(tablePageRequest_->schema);
    rowDelete.tableName = tablePageRequest_->table;
    rowDelete.primaryKeyColumn = *key;
    rowDelete.primaryKeyValue = row.values[*keyPosition];
    rowDelete.rowIndex = row.id;
    if (!stagedChanges_.toggleDelete(rowDelete)) {
        showToast(StagedChangeSet::nullKeyRefusalMessage(), true);
        return;
    }
    emit stagedChangesChanged();
}

// The input maps column names to typed text. Unlike edits and deletes, an insert needs no loaded
// page and no primary key, only the description of the selected table.
void DBStudioViewModel::stageNewRow(const std::map<std::string, std::string> &values)
{
    // The columns offered are the selected table's own once it is described, never the previous one's.
    if (!selectedObject_ || !selectedTableSchema_ || !sameTable(*selectedTableSchema_, *selectedObject_)) {
        return;
    }
    std::vector<std::string> ordered;
    std::map<std::string, DBCellValue> cells;
    // Walking the table's columns rather than the input gives the insert the table's own column
    // order, and names the table does not have are ignored.
    for (const auto &column : selectedTableSchema_->columns) {
        const auto entry = values.find(column.name);
        if (entry == values.end()) {
            continue;
        }
        const std::string_view trimmed = vorn::UnicodeText::trimmed(entry->second);
        // A blank field is left out of the insert when the column has a default or counts itself
        // up, so the database supplies the value.
        if (trimmed.empty() && (column.isAutoIncrement || column.defaultValue)) {
            continue;
        }
        ordered.push_back(column.name);
        if (!trimmed.empty()) {
            // The untrimmed text is converted, so spaces around a value reach fromUserInput;
            // trimming serves only to detect a blank field.
            cells[column.name] = DBCellValue::fromUserInput(entry->second, column.dataType);
        } else {
            // A blank field with no default becomes NULL where the column allows it, and empty
            // text where it does not.
            cells[column.name] = column.isNullable ? DBCellValue::null() : DBCellValue::text("");
        }
    }
    stagedChanges_.stageInsert(
        StagedRowInsert(UUID::random(), selectedObject_->name, ordered, cells, givenSchema(selectedObject_->schema)));
    emit stagedChangesChanged();
    showToast(t("Staged 1 new row insert", "1 yeni satır ekleme beklemeye alındı"), false);
}

// Checks run before anything is sent: an empty set ends quietly, a read-only connection is refused
// with a message, and the script is assessed for risk. Depending on that assessment, the commit is
// either parked for confirmation or run at once.
void DBStudioViewModel::requestCommitStagedChanges(Done done)
{
    const auto profile = activeConnection();
    if (!profile || stagedChanges_.isEmpty()) {
        return callDone(done);
    }
    if (profile->readOnly) {
        showToast(DatabaseDriverError::readOnlyConnection().errorDescription(language_), true);
        return callDone(done);
    }
    // This script is the text that is assessed and shown for confirmation. What the session runs
    // is the list of staged statements, generated separately from the same changes.
    const std::string script = StagedChangeEngine::generateTransactionScript(stagedChanges_, profile->engine);
    const SQLSafetyAssessment assessment =
        SQLAnalyzerAndFormatter::assessSafety(script, profile->environment, sqlDialectFor(profile->engine));
    if (assessment.requiresConfirmation(profile->environment, settings_.confirmDestructiveOnLocal,
                                        settings_.alwaysConfirmProd)) {
        // The statements and a copy of the changes travel with the confirmation, so that what is
        // confirmed can be committed even if more edits are staged while the question is open.
        PendingSafetyConfirmation pending{
            .title = t("Confirm Staged Changes Commit", "Bekleyen Değişiklikleri Onayla"),
            .sql = script,
            .assessment = assessment,
            .environment = profile->environment,
            .isStagedCommit = true,
            .profileID = profile->id,
            .stagedStatements = StagedChangeEngine::generateStagedStatements(stagedChanges_, profile->engine),
            .stagedSnapshot = stagedChanges_};
        raiseSafetyConfirmation(std::move(pending));
        // The callback runs as soon as the question is raised, so it does not mean that anything
        // has been committed.
        return callDone(done);
    }
    executeCommitStagedChanges(std::move(done));
}

// This commits whatever is staged right now. The statements and the snapshot are taken from the
// same set in one call, which keeps them in step.
void DBStudioViewModel::executeCommitStagedChanges(Done done)
{
    const auto profile = activeConnection();
    if (!profile || stagedChanges_.isEmpty()) {
        return callDone(done);
    }
    commitStaged(StagedChangeEngine::generateStagedStatements(stagedChanges_, profile->engine), stagedChanges_,
                 std::move(done));
}

// The statements must have been generated from the snapshot passed with them: the snapshot gives
// the number announced and decides whether the staged edits are cleared.
void DBStudioViewModel::commitStaged(std::vector<StagedStatement> statements, StagedChangeSet snapshot, Done done)
{
    const auto profile = activeConnection();
    if (!profile || snapshot.isEmpty()) {
        return callDone(done);
    }
    const Ticket ticket = ticketFor(*profile);
    // One handler serves both the session's result and the redis refusal below, so each failure is
    // logged and shown in the same way and leaves the staged edits in place.
    auto land = [this, ticket, snapshot, done = std::move(done)](WorkerOutcome<bool> outcome) mutable {
        if (!outcome.succeeded()) {
            const std::string description = describe(outcome.error);
            logger_.log(vorn::VornLogLevel::error, "commit", "Staged commit failed: " + description);
            showToast(description, true);
            return callDone(done);
        }
        const std::size_t count = snapshot.totalCount();
        // The success message is wrapped up to run after the reload. It appears whether the reload
        // succeeds or fails, because loadCurrentTablePage calls its callback on each path.
        const auto announce = [this, count, done = std::move(done)] {
            showToast(t("Committed " + std::to_string(count) + " staged change(s)",
                        std::to_string(count) + " değişiklik uygulandı"),
                      false);
            callDone(done);
        };
        rowCount_.reset(); // inserts and deletes changed it
        // Edits staged while the confirmation was open were not part of this commit: they stay.
        if (isCurrent(ticket) && stagedChanges_ == snapshot) {
            stagedChanges_.clear();
            emit stagedChangesChanged();
        }
        if (!isCurrent(ticket)) {
            // The commit went through, so it is still announced, but the rows of the connection
            // now shown are not reloaded.
            return announce();
        }
        loadCurrentTablePage(announce);
    };

    if (profile->engine == DatabaseEngine::redis) {
        // The refusal is built as a failed outcome and passed to the handler directly; no job is
        // started on a session.
        WorkerOutcome<bool> refused;
        refused.error = std::make_exception_ptr(
            DatabaseDriverError::unsupportedOperation(t("Redis keys have no staged table edits to commit.",
                                                        "Redis anahtarlarında uygulanacak tablo düzenlemesi yok.")));
        return land(std::move(refused));
    }
    runOnSession(
        activeSession(),
        [statements = std::move(statements)](DatabaseSession &session) {
            session.commit(statements);
            // The commit itself yields no value and reports failure by throwing; the true only
            // gives the outcome something to hold.
            return true;
        },
        std::move(land));
}

} // namespace vorndb
