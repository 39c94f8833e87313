/*
 * Reads the schema of the active connection, keeps one table or other object selected, and shows
 * that table page by page with a filter, a sort and a row total. Selecting resets the browsing
 * state, describes the table unless the last schema load already did, then reads a page; once the
 * page lands, its rows are counted. Queries run on the session's worker, and their results come
 * back to callbacks that change the members. Since results can arrive late, each callback compares
 * a ticket, and mostly a serial or generation too, with the current one before applying anything.
 * `Done` is passed along each chain and called at its end, also when a step is skipped, dropped or
 * fails.
 */
#include "VornDB/ViewModel/StudioTableBrowser.h"

#include "VornDB/ViewModel/StudioWorker.h"

#include "VornDBCore/ERDiagram/ERDiagramGenerator.h"
#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornDBCore/SQLTools/StagedChangeEngine.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/Platform/AtomicFile.h"
#include "VornKit/Text/UnicodeText.h"

#include <QPointer>
#include <QString>

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace vorndb {

namespace {

// What one schema load brings back from the worker, handed over in one piece so that the list, the
// descriptions and the graph come from the same read.
struct SchemaSnapshot {
    std::vector<SchemaObject> objects;
    std::vector<TableSchema> tables;
    ERDiagramGraph erGraph;
};

// The same table: the same name, in the same schema where both name one.
template <class A, class B> bool sameTable(const A &a, const B &b)
{
    // A missing schema matches any schema, so this relation is not transitive: a bare `orders`
    // matches both `a.orders` and `b.orders`, which do not match each other. It therefore cannot
    // serve as a hash key; `ByName` groups by name alone and tests the schema for each candidate.
    const auto left = givenSchema(a.schema);
    const auto right = givenSchema(b.schema);
    return a.name == b.name && (!left || !right || *left == *right);
}

// Entries by name, so finding the ones that name a table costs no pass over all of them: a schema of
// tens of thousands of tables is matched in linear time.
template <class Entry> class ByName {
public:
    // Stores positions into the caller's vector, so that vector must outlive this object and must
    // not be resized, reordered or renamed while it is in use.
    explicit ByName(std::vector<Entry> &entries) : entries_(entries)
    {
        for (std::size_t index = 0; index < entries.size(); ++index) {
            indexes_[entries[index].name].push_back(index);
        }
    }
    // Each entry that is the same table as `other`, in the order of the entries.
    template <class Other, class Act> void forEachSame(const Other &other, Act act) const
    {
        if (const auto found = indexes_.find(other.name); found != indexes_.end()) {
            for (const std::size_t index : found->second) {
                if (sameTable(entries_[index], other)) {
                    act(entries_[index]);
                }
            }
        }
    }
    // The earliest entry that is the same table, or null when there is none. Walks the entries of
    // that name to the end, as `forEachSame` cannot stop early; the null check keeps a later match
    // from replacing the first.
    template <class Other> Entry *first(const Other &other) const
    {
        Entry *found = nullptr;
        forEachSame(other, [&](Entry &entry) {
            if (found == nullptr) {
                found = &entry;
            }
        });
        return found;
    }

private:
    // Being a reference, it lets const methods hand out entries that can be changed, which
    // `rowsWritten` relies on to write counts through a const `ByName`.
    std::vector<Entry> &entries_;
    std::unordered_map<std::string, std::vector<std::size_t>> indexes_;
};

// A described table brings its count to the sidebar, in place of the listing's estimate if it had one.
void countListedTables(std::vector<SchemaObject> &objects, std::vector<TableSchema> &tables)
{
    const ByName<TableSchema> described(tables);
    for (SchemaObject &object : objects) {
        if (object.kind == SchemaObjectKind::table) {
            // A table that was not described, or described without a count, keeps the listing's
            // estimate and its estimate mark.
            if (const TableSchema *table = described.first(object); table != nullptr && table->rowCount) {
                object.estimatedRowCount = table->rowCount;
                object.rowCountIsEstimate = false;
            }
        }
    }
}

} // namespace

// The page size starts from the saved setting; `setTablePageSize` writes it back there.
StudioTableBrowser::StudioTableBrowser(StudioContext &context, Neighbours neighbours, QObject *parent)
    : QObject(parent), context_(context), neighbours_(std::move(neighbours)),
      tablePageSize_(context.settings().defaultPageSize)
{
}

std::vector<SchemaObject> StudioTableBrowser::filteredSchemaObjects() const
{
    // Blank text counts as no filter and returns the whole list. Otherwise only the object's name
    // is searched, ignoring case; its schema is not.
    const QString filter = QString::fromStdString(schemaSearchQuery_).trimmed();
    if (filter.isEmpty()) {
        return schemaObjects_;
    }
    std::vector<SchemaObject> matching;
    for (const auto &object : schemaObjects_) {
        if (QString::fromStdString(object.name).contains(filter, Qt::CaseInsensitive)) {
            matching.push_back(object);
        }
    }
    return matching;
}

void StudioTableBrowser::setSchemaSearchQuery(std::string text)
{
    schemaSearchQuery_ = std::move(text);
    emit schemaSearchQueryChanged();
}

void StudioTableBrowser::setTableWhereFilter(std::string text)
{
    tableWhereFilter_ = std::move(text);
    // The refusal is dropped only once the text differs from the refused one, so setting the same
    // text again keeps the message. The order of the conditions matters: `forgetRefusedFilter`
    // changes state and must not run for equal text.
    if (refusedFilter_ && *refusedFilter_ != tableWhereFilter_ && forgetRefusedFilter()) {
        emit tableBrowserChanged();
    }
    emit tableWhereFilterChanged();
}

// Emits nothing itself; the caller announces the change.
void StudioTableBrowser::refuseFilter(const std::string &filter, std::string reason)
{
    refusedFilter_ = filter;
    filterRefusalReason_ = std::move(reason);
}

// Returns whether a refusal was noted, so that a caller can signal only when something changed.
bool StudioTableBrowser::forgetRefusedFilter()
{
    const bool had = refusedFilter_.has_value();
    refusedFilter_.reset();
    filterRefusalReason_.clear();
    return had;
}

std::optional<std::string> StudioTableBrowser::filterRefusalMessage() const
{
    if (!refusedFilter_) {
        return std::nullopt;
    }
    const std::string filter(vorn::UnicodeText::trimmed(*refusedFilter_));
    // The rows shown answer the last page read: no filter, or an earlier one.
    const std::optional<std::string> shownFilter = tablePageRequest_ ? tablePageRequest_->filter : std::nullopt;
    // Three cases: no page at all, a page read with a filter, and a page read without one. The
    // filter named comes from the request stored with the page, not from the text field, which may
    // hold the refused filter.
    const std::string rows = !tableDataResult_ ? context_.t("No rows are shown.", "Satır gösterilmiyor.")
                             : shownFilter
                                 ? context_.t("The rows below are those of the earlier filter " +
                                                  std::string(vorn::UnicodeText::trimmed(*shownFilter)) + ".",
                                              "Aşağıdaki satırlar önceki filtreye göre: " +
                                                  std::string(vorn::UnicodeText::trimmed(*shownFilter)) + ".")
                                 : context_.t("The rows below are unfiltered.", "Aşağıdaki satırlar filtrelenmemiş.");
    return context_.t("Filter refused: " + filter + ". ", "Filtre reddedildi: " + filter + ". ") +
           filterRefusalReason_ + " " + rows;
}

// Changes the size for later requests and saves it as the default. It reads no page: the rows
// shown and the offset stay until the next load.
void StudioTableBrowser::setTablePageSize(std::int64_t size)
{
    tablePageSize_ = size;
    VornDBSettings settings = context_.settings();
    settings.defaultPageSize = size;
    context_.setSettings(settings);
    emit tableBrowserChanged();
}

// Uses the lenient match of `sameTable`, so a selection made by bare name accepts a description
// that carries a schema.
bool StudioTableBrowser::selectedTableIsDescribed() const
{
    return selectedObject_ && selectedTableSchema_ && sameTable(*selectedTableSchema_, *selectedObject_);
}

// Stricter than `sameTable`: a missing schema equals only another missing one. False from the
// moment another table is selected until its page lands, because the previous page stays in
// `tableDataResult_` meanwhile.
bool StudioTableBrowser::pageShowsSelectedTable() const
{
    return tableDataResult_ && tablePageRequest_ && selectedObject_ &&
           tablePageRequest_->table == selectedObject_->name &&
           givenSchema(tablePageRequest_->schema) == givenSchema(selectedObject_->schema);
}

// Clears the selection along with the lists, so the next schema load falls into the branch of
// `reselectAfterRefresh` that picks a first table.
void StudioTableBrowser::reset()
{
    schemaObjects_.clear();
    selectedTableName_.reset();
    selectedObject_.reset();
    selectedTableSchema_.reset();
    allTableSchemas_.clear();
    tableDataResult_.reset();
    // Dropping the page counts as a change of page too, so whoever compares generations notices
    // that the rows are gone.
    ++pageGeneration_;
    shownPageSerial_ = 0;
    tablePageRequest_.reset();
    rowCount_.reset();
    countingFor_.reset(); // a count of the previous connection lands nowhere
    // The filter, sort and page were the previous table's: none of them applies to the next connection.
    tablePageOffset_ = 0;
    tableSortColumn_.reset();
    tableSortAscending_ = true;
    // Remembered before clearing, since the signals go out only after every member is reset and
    // listeners see a consistent state.
    const bool filtered = !tableWhereFilter_.empty();
    tableWhereFilter_.clear();
    forgetRefusedFilter();
    emit schemaChanged();
    emit tableBrowserChanged();
    if (filtered) {
        emit tableWhereFilterChanged();
    }
}

// Lists and describes the schema on the worker, then hands the result to `applySchema`, which
// reselects and loads a page. `done` is passed on to that last step and is called directly only
// where the chain ends early.
void StudioTableBrowser::refreshSchema(Done done)
{
    const StudioContext::SessionHandle *handle = context_.activeSession();
    if (handle == nullptr) { // no connection, or one without SQL
        return callDone(done);
    }
    // Taken before the work starts, so the callback can tell whether the connection has changed
    // while the schema was being read.
    const Ticket ticket = context_.ticketFor(*context_.activeConnection());
    context_.runOnSession(
        handle,
        [](DatabaseSession &session) {
            // Matched and laid out here too: for thousands of tables that is work the window must not wait on.
            SchemaSnapshot snapshot;
            // The steps build on each other: describing needs the listing, the counts go from the
            // descriptions into the listing, and the graph is drawn from the descriptions.
            snapshot.objects = session.listSchemaObjects();
            snapshot.tables = session.describeListedTables(snapshot.objects);
            countListedTables(snapshot.objects, snapshot.tables);
            snapshot.erGraph = ERDiagramGenerator::generate(snapshot.tables);
            return snapshot;
        },
        [this, ticket, done = std::move(done)](WorkerOutcome<SchemaSnapshot> outcome) mutable {
            if (!context_.isCurrent(ticket)) { // read for a connection no longer shown
                return callDone(done);
            }
            if (!outcome.succeeded()) {
                context_.showFailure(outcome.error);
                return callDone(done);
            }
            applySchema(std::move(outcome.value->objects), std::move(outcome.value->tables),
                        std::move(outcome.value->erGraph), std::move(done));
        });
}

// Replaces the three parts of the schema together before signalling, so a listener never sees a
// new list beside old descriptions.
void StudioTableBrowser::applySchema(std::vector<SchemaObject> objects, std::vector<TableSchema> tables,
                                     ERDiagramGraph erGraph, Done done)
{
    schemaObjects_ = std::move(objects);
    allTableSchemas_ = std::move(tables);
    erGraph_ = std::move(erGraph);
    rowCount_.reset(); // the schema load re-reads the tables: their counts are read again too
    emit schemaChanged();
    reselectAfterRefresh(std::move(done));
}

// With nothing selected, takes the first table, else the first object of another kind, else
// finishes. With a selection, keeps the browsing state if the object is still listed, and reads
// its current page again.
void StudioTableBrowser::reselectAfterRefresh(Done done)
{
    if (!selectedObject_) {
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
        // No longer listed: goes the full way of a new selection, with its question about leaving,
        // its reset and a fresh description, instead of keeping state for something that may be
        // gone.
        return selectTable(selected, std::move(done));
    }
    for (const auto &table : allTableSchemas_) {
        // Takes over the description just read, since `currentPageRequest` passes its columns on
        // to the page query.
        if (sameTable(table, selected)) {
            selectedTableSchema_ = table;
            emit tableBrowserChanged();
            break;
        }
    }
    loadCurrentTablePage(std::move(done));
}

void StudioTableBrowser::resetTableBrowser(const SchemaObject &object)
{
    // Makes a describe still running for the previous selection stale; `showTable` compares this
    // number when the result lands.
    ++tableGeneration_;
    selectedTableName_ = object.qualifiedName();
    selectedObject_ = object;
    selectedTableSchema_.reset(); // the previous table's, until this one is described
    tablePageOffset_ = 0;
    tableSortColumn_.reset();
    tableSortAscending_ = true;
    const bool filtered = !tableWhereFilter_.empty();
    tableWhereFilter_.clear();
    forgetRefusedFilter();
    emit tableBrowserChanged();
    if (filtered) { // the field must not show a filter the next table's rows were not read with
        emit tableWhereFilterChanged();
    }
    neighbours_.tableSwitched(); // edits of the previous table never reach this one
}

void StudioTableBrowser::selectTable(const std::string &name, Done done)
{
    // Accepts a qualified or a bare name. With a bare name that occurs in several schemas, the
    // first one listed wins.
    const auto listed = std::find_if(schemaObjects_.begin(), schemaObjects_.end(), [&](const auto &object) {
        return object.qualifiedName() == name || object.name == name;
    });
    SchemaObject object;
    if (listed != schemaObjects_.end()) {
        object = *listed;
    } else {
        // Not listed: goes on with the name alone and no schema set.
        object.name = name;
    }
    selectTable(object, std::move(done));
}

void StudioTableBrowser::selectTable(const SchemaObject &object, Done done)
{
    if (!neighbours_.askBeforeLeaving) {
        return showTable(object, std::move(done));
    }
    // The object and `done` are captured by value because the answer may come after this call has
    // returned. Declining leaves the selection untouched and still calls `done`.
    neighbours_.askBeforeLeaving([this, object, done] { showTable(object, done); }, [done] { callDone(done); });
}

// Resets the browser, makes sure of a description, then loads the page. A description from the
// schema load is used at once; otherwise the page waits until the worker has described the table,
// so its request can carry the known columns.
void StudioTableBrowser::showTable(const SchemaObject &object, Done done)
{
    resetTableBrowser(object);
    // The last step shared by the paths below. It leaves the redis workspace, where the table
    // would not be in view, and other modes stay as they are.
    const auto proceed = [this](Done next) {
        if (context_.workspaceMode() == WorkspaceMode::redis) {
            context_.setWorkspaceMode(WorkspaceMode::data);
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
    const StudioContext::SessionHandle *handle = context_.activeSession();
    if (handle == nullptr) {
        // Without a session, `loadCurrentTablePage` only calls `done`, but the workspace mode is
        // still switched.
        return proceed(std::move(done));
    }
    const Ticket ticket = context_.ticketFor(*context_.activeConnection());
    // Read after the reset has raised it. If table A is selected at generation 5 and B at 6 before
    // A is described, A's result finds 5 against 6 and only calls `done`; B loads its own page.
    const std::uint64_t selection = tableGeneration_;
    context_.runOnSession(
        handle,
        [schema = object.schema, name = object.name](DatabaseSession &session) {
            return session.describeTable(schema, name);
        },
        [this, ticket, selection, proceed, done = std::move(done)](WorkerOutcome<TableSchema> outcome) mutable {
            if (!context_.isCurrent(ticket) || selection != tableGeneration_) {
                return callDone(done);
            }
            if (outcome.succeeded()) { // none when describing failed
                selectedTableSchema_ = std::move(outcome.value);
                // Kept for the next selection of this table, which then needs no query. A failed
                // describe adds nothing, and the page is still loaded, without known columns.
                allTableSchemas_.push_back(*selectedTableSchema_);
            }
            emit tableBrowserChanged();
            proceed(std::move(done));
        });
}

void StudioTableBrowser::endPageLoad(std::uint64_t serial)
{
    // The flag follows the newest request: an older one still in flight will be dropped anyway.
    if (serial == pageRequestSerial_ && isLoadingTableData_) {
        isLoadingTableData_ = false;
        emit tableBrowserChanged();
    }
}

// Needs a selected object; callers check that first. Gathers the controls' state into one value
// that the worker can use without touching the members.
TablePageRequest StudioTableBrowser::currentPageRequest() const
{
    TablePageRequest request{.schema = selectedObject_->schema,
                             .table = selectedObject_->name,
                             .sortColumn = tableSortColumn_,
                             .ascending = tableSortAscending_,
                             .offset = tablePageOffset_,
                             .limit = tablePageSize_};
    // A blank filter is left out, so `request.filter` being set means there is a condition. The
    // text itself is sent untrimmed.
    if (!vorn::UnicodeText::trimmed(tableWhereFilter_).empty()) {
        request.filter = tableWhereFilter_;
    }
    // During a switch the description may be absent; columns are passed only when they belong to
    // the selected table.
    if (selectedTableSchema_ && sameTable(*selectedTableSchema_, *selectedObject_)) {
        request.knownColumns = selectedTableSchema_->columns;
    }
    return request;
}

void StudioTableBrowser::loadCurrentTablePage(Done done)
{
    const StudioContext::SessionHandle *handle = context_.activeSession();
    if (handle == nullptr || !selectedObject_) {
        return callDone(done);
    }
    isLoadingTableData_ = true;
    emit tableBrowserChanged();
    const Ticket ticket = context_.ticketFor(*context_.activeConnection());
    // Each load takes a new number. If loads 7 and 8 overlap, 7 is dropped whenever it lands, and
    // only 8 ends the loading state and shows its rows.
    const std::uint64_t serial = ++pageRequestSerial_;
    // Built once and captured by value: sort, filter or offset may change while the query runs,
    // and the request stored with the page must be the one its rows answer.
    TablePageRequest request = currentPageRequest();
    context_.runOnSession(
        handle, [request](DatabaseSession &session) { return session.fetchTablePage(request); },
        [this, ticket, serial, request, done = std::move(done)](WorkerOutcome<QueryResult> outcome) mutable {
            // Comes before the checks below, so the loading flag also ends when the newest request
            // fails or its connection is no longer shown.
            endPageLoad(serial);
            // Only the newest request of the connection shown lands: an older page, of this table or of
            // the one selected before, would show rows the controls no longer describe.
            if (!context_.isCurrent(ticket) || serial != pageRequestSerial_) {
                return callDone(done);
            }
            if (!outcome.succeeded()) {
                const FailureDescription reason = context_.describeFailure(outcome.error);
                // A refused filter stays in the field: the rows shown must not pass for its answer.
                if (request.filter) {
                    refuseFilter(*request.filter, reason.joined());
                    emit tableBrowserChanged();
                }
                context_.showFailure(reason);
                // The earlier page and its request stay in place, which is what
                // `filterRefusalMessage` describes as the rows still shown.
                return callDone(done);
            }
            forgetRefusedFilter();
            // Page, generation, serial and request are set together, before `countRowsOfPage`,
            // which dereferences both the page and the request.
            tableDataResult_ = std::move(outcome.value);
            ++pageGeneration_;
            shownPageSerial_ = serial;
            tablePageRequest_ = std::move(request);
            countRowsOfPage(std::move(done));
        });
}

// Finds the total of the page just stored, from the cheapest source first: a count already known
// for the same filtered table, then the page itself, then a query. The page is announced before
// the query, so rows do not wait for their total.
void StudioTableBrowser::countRowsOfPage(Done done)
{
    const TablePageRequest request = *tablePageRequest_;
    QueryResult &page = *tableDataResult_;
    // Also holds for a count that failed: `rows` is then empty, the page gets no total, and
    // nothing is asked again.
    if (rowCount_ && rowCount_->request.sameFilteredTable(request)) {
        page.totalRowCount = rowCount_->rows;
        emit tableBrowserChanged();
        return callDone(done);
    }
    // A first page that is not full holds every row there is.
    if (request.offset == 0 && request.limit >= 1 && static_cast<std::int64_t>(page.rows.size()) < request.limit) {
        // With a limit of 100, 37 rows at offset 0 make the total 37. With exactly 100 rows more
        // may follow, so that case goes on to the query.
        rowCount_ = RowCount{request, static_cast<std::int64_t>(page.rows.size())};
        page.totalRowCount = rowCount_->rows;
        emit tableBrowserChanged();
        return callDone(done);
    }
    emit tableBrowserChanged();
    if (countingFor_ && countingFor_->sameFilteredTable(request)) { // asked already: it lands on this page too
        return callDone(done);
    }
    countingFor_ = request;
    const std::uint64_t count = ++countSerial_;
    const Ticket ticket = context_.ticketFor(*context_.activeConnection());
    context_.runOnSession(
        context_.activeSession(), [request](DatabaseSession &session) { return session.countRows(request); },
        [this, ticket, count, request,
         done = std::move(done)](WorkerOutcome<std::optional<std::int64_t>> outcome) mutable {
            // Only the newest count clears the mark. If a count for another filter has started
            // since, `countingFor_` names that one and must stay, or it could be asked twice.
            if (count == countSerial_) {
                countingFor_.reset();
            }
            if (!context_.isCurrent(ticket)) {
                return callDone(done);
            }
            // A count that fails is not asked again for the same filter: paging goes on without a total.
            const std::optional<std::int64_t> rows = outcome.succeeded() ? *outcome.value : std::nullopt;
            rowCount_ = RowCount{request, rows};
            // The user may have paged, filtered or switched tables during the count. The total
            // goes to whatever page is shown now, provided it reads the same table with the same
            // filter.
            if (tablePageRequest_ && tablePageRequest_->sameFilteredTable(request) && tableDataResult_) {
                tableDataResult_->totalRowCount = rows;
                emit tableBrowserChanged();
            }
            callDone(done);
        });
}

// Reads again the row counts that a write may have made wrong: forgets the cached total, then
// recounts the tables whose sidebar count is exact. It does not reload the page.
void StudioTableBrowser::rowsWritten(Done done)
{
    rowCount_.reset();
    const StudioContext::SessionHandle *handle = context_.activeSession();
    std::vector<TablePageRequest> counted;
    for (const SchemaObject &object : schemaObjects_) {
        // An estimate stays until the next schema load: counting such a table would scan it.
        if (object.kind == SchemaObjectKind::table && object.estimatedRowCount && !object.rowCountIsEstimate) {
            // No filter is set, so the whole table is counted.
            counted.push_back(TablePageRequest{.schema = object.schema, .table = object.name});
        }
    }
    if (handle == nullptr || counted.empty()) {
        return callDone(done);
    }
    using Counts = std::vector<std::optional<std::int64_t>>;
    const Ticket ticket = context_.ticketFor(*context_.activeConnection());
    // A later write starts a newer recount, and the older one's numbers are then ignored.
    const std::uint64_t serial = ++recountSerial_;
    context_.runOnSession(
        handle,
        [counted](DatabaseSession &session) {
            Counts rows;
            for (const TablePageRequest &request : counted) {
                // Caught for each table, so one failure does not lose the other counts. The empty
                // entry keeps `rows` aligned with `counted`, which the callback walks by the same
                // index.
                try {
                    rows.push_back(session.countRows(request));
                } catch (const std::exception &) { // dropped meanwhile: the next schema load tells
                    rows.push_back(std::nullopt);
                }
            }
            return rows;
        },
        [this, ticket, serial, counted, done = std::move(done)](WorkerOutcome<Counts> outcome) mutable {
            if (!context_.isCurrent(ticket) || serial != recountSerial_ || !outcome.succeeded()) {
                return callDone(done);
            }
            // Indexed only now, on the lists as they stand: a schema load may have replaced them
            // meanwhile, so results are matched by name and schema, not by old positions.
            const ByName<SchemaObject> objects(schemaObjects_);
            const ByName<TableSchema> tables(allTableSchemas_);
            for (std::size_t index = 0; index < counted.size(); ++index) {
                const std::optional<std::int64_t> rows = (*outcome.value)[index];
                // A table that could not be counted keeps the number it had.
                if (!rows) {
                    continue;
                }
                const SchemaObject table{.schema = counted[index].schema, .name = counted[index].table};
                objects.forEachSame(table, [&](SchemaObject &object) {
                    // Objects of another kind can share the name and must not receive a table's
                    // count.
                    if (object.kind == SchemaObjectKind::table) {
                        object.estimatedRowCount = rows;
                    }
                });
                tables.forEachSame(table, [&](TableSchema &described) { described.rowCount = rows; });
            }
            emit schemaChanged();
            callDone(done);
        });
}

// Keeps the filter and the sort; for changes after which the old offset no longer points to
// meaningful rows.
void StudioTableBrowser::reloadTableFromFirstPage(Done done)
{
    tablePageOffset_ = 0;
    emit tableBrowserChanged();
    loadCurrentTablePage(std::move(done));
}

void StudioTableBrowser::toggleSort(const std::string &column, Done done)
{
    // Repeated calls for one column alternate between ascending and descending; a different column
    // starts ascending. There is no step back to unsorted.
    if (tableSortColumn_ == column) {
        tableSortAscending_ = !tableSortAscending_;
    } else {
        tableSortColumn_ = column;
        tableSortAscending_ = true;
    }
    // An offset into the old order says nothing about the new one, so paging starts over.
    tablePageOffset_ = 0;
    emit tableBrowserChanged();
    loadCurrentTablePage(std::move(done));
}

void StudioTableBrowser::goToPreviousPage(Done done)
{
    if (tablePageOffset_ < 1) {
        return callDone(done);
    }
    // The offset need not be a multiple of the page size, which can change in between: from offset
    // 50 with size 100 the result is held at 0 instead of -50.
    tablePageOffset_ = std::max<std::int64_t>(0, tablePageOffset_ - tablePageSize_);
    emit tableBrowserChanged();
    loadCurrentTablePage(std::move(done));
}

void StudioTableBrowser::goToNextPage(Done done)
{
    const std::int64_t total = tableDataResult_ && tableDataResult_->totalRowCount
                                   ? *tableDataResult_->totalRowCount
                                   : tablePageOffset_ + tablePageSize_ + 1;
    // With 250 rows and size 100, offset 100 moves on to 200; there 300 >= 250 ends it.
    if (tablePageOffset_ + tablePageSize_ >= total) {
        return callDone(done);
    }
    tablePageOffset_ += tablePageSize_;
    emit tableBrowserChanged();
    loadCurrentTablePage(std::move(done));
}

// Asks for a target, writes on a worker, then reports by toast or failure. The bytes are shared
// rather than copied, and the captured pointer keeps them alive through both waits.
void StudioTableBrowser::saveValueToFile(std::shared_ptr<const std::string> bytes, Done done)
{
    if (context_.platform() == nullptr || bytes == nullptr) {
        return callDone(done);
    }
    context_.savePanel(StudioContext::PanelFolder::exportTo,
                       {.title = context_.t("Save Value to File", "Değeri Dosyaya Kaydet"),
                        .suggestedFileName = "value.txt",
                        .allowedExtensions = {}},
                       // The panel may answer after this part is gone.
                       [self = QPointer<StudioTableBrowser>(this), bytes = std::move(bytes),
                        done = std::move(done)](std::optional<std::filesystem::path> chosen) mutable {
                           // The one path that does not call `done`: the object that started the
                           // save no longer exists.
                           if (self == nullptr) {
                               return;
                           }
                           // Closing the panel without a choice is not a failure, so nothing is
                           // shown.
                           if (!chosen || chosen->empty()) {
                               return callDone(done);
                           }
                           // Many megabytes wait on the disk.
                           runOnWorker(
                               self.data(), nullptr,
                               [bytes = std::move(bytes), file = *chosen] {
                                   vorn::AtomicFile::write(file, *bytes);
                                   return file;
                               },
                               [self, done = std::move(done)](WorkerOutcome<std::filesystem::path> outcome) {
                                   StudioContext &context = self->context_;
                                   if (!outcome.succeeded()) {
                                       context.showFailure(outcome.error);
                                   } else {
                                       const std::string name = outcome.value->filename().string();
                                       // Remembered only after the write succeeded, so a folder
                                       // that could not be written to is not stored by this save.
                                       context.rememberExportFolder(*outcome.value);
                                       context.showToast(context.t("Saved " + name, name + " kaydedildi"), false);
                                   }
                                   callDone(done);
                               });
                       });
}

} // namespace vorndb
