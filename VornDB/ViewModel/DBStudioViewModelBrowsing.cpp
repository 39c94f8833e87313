// Schema loading, table browsing and staged edits.
#include "VornDB/ViewModel/DBStudioViewModel.h"

#include "VornDBCore/ERDiagram/ERDiagramGenerator.h"
#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornDBCore/SQLTools/StagedChangeEngine.h"
#include "VornKit/Foundation/UnicodeText.h"
#include "VornKit/Foundation/VornText.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace vorndb {

namespace {

struct SchemaSnapshot {
    std::vector<SchemaObject> objects;
    std::vector<TableSchema> tables;
};

bool hasSchema(const std::optional<std::string> &schema)
{
    return schema && !schema->empty();
}

// The same table: the same name, in the same schema where both name one.
template <class A, class B> bool sameTable(const A &a, const B &b)
{
    return a.name == b.name && (!hasSchema(a.schema) || !hasSchema(b.schema) || *a.schema == *b.schema);
}

} // namespace

std::exception_ptr DBStudioViewModel::unsupportedEngine(const DatabaseConnectionProfile &profile,
                                                        vorn::VornLanguage language)
{
    const std::string name(displayName(profile.engine));
    return std::make_exception_ptr(DatabaseDriverError::unsupportedOperation(
        vorn::vornText(name + " connections are not available in this build.",
                       name + " bağlantıları bu sürümde kullanılamıyor.", std::nullopt, language)));
}

void DBStudioViewModel::refreshSchema(Done done)
{
    const auto profile = activeConnection();
    if (profile && usesCLIDriver(profile->engine)) {
        return refreshSchemaThroughClient(*profile, std::move(done));
    }
    if (!profile || profile->engine != DatabaseEngine::sqlite) {
        return callDone(done);
    }
    const SQLiteHandle *handle = sqliteHandle(profile->id);
    if (handle == nullptr) {
        return callDone(done);
    }
    const Ticket ticket = ticketFor(*profile);
    runOnWorker(
        this, handle->strand,
        [session = handle->session] {
            SchemaSnapshot snapshot;
            snapshot.objects = session->listSchemaObjects();
            snapshot.tables = session->describeAllTables();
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
            applySchema(ticket, std::move(outcome.value->objects), std::move(outcome.value->tables), std::move(done));
        });
}

void DBStudioViewModel::refreshSchemaThroughClient(const DatabaseConnectionProfile &profile, Done done)
{
    const Ticket ticket = ticketFor(profile);
    runOnWorker(
        this, nullptr,
        [access = cliAccess(profile)] {
            const Endpoint endpoint = access.endpoint();
            SchemaSnapshot snapshot;
            snapshot.objects =
                access.driver->listSchemaObjects(access.profile, access.password, endpoint.host, endpoint.port);
            // Only the first tables are described up front; the rest are described when selected.
            for (const auto &object : snapshot.objects) {
                if (snapshot.tables.size() >= describedTablesLimit) {
                    break;
                }
                if (object.kind != SchemaObjectKind::table) {
                    continue;
                }
                try {
                    snapshot.tables.push_back(access.driver->describeTable(
                        access.profile, object.schema, object.name, access.password, endpoint.host, endpoint.port));
                } catch (const std::exception &) { // a table that cannot be described is left out
                }
            }
            return snapshot;
        },
        [this, ticket, done = std::move(done)](WorkerOutcome<SchemaSnapshot> outcome) mutable {
            refreshActiveTunnels();
            if (!isCurrent(ticket)) {
                return callDone(done);
            }
            if (!outcome.succeeded()) {
                showToast(describe(outcome.error), true);
                return callDone(done);
            }
            applySchema(ticket, std::move(outcome.value->objects), std::move(outcome.value->tables), std::move(done));
        });
}

void DBStudioViewModel::applySchema(const Ticket &ticket, std::vector<SchemaObject> objects,
                                    std::vector<TableSchema> tables, Done done)
{
    (void)ticket;
    schemaObjects_ = std::move(objects);
    allTableSchemas_ = std::move(tables);
    erGraph_ = ERDiagramGenerator::generate(allTableSchemas_);
    emit schemaChanged();
    reselectAfterRefresh(std::move(done));
}

void DBStudioViewModel::reselectAfterRefresh(Done done)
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
        return selectTable(selected, std::move(done));
    }
    for (const auto &table : allTableSchemas_) {
        if (sameTable(table, selected)) {
            selectedTableSchema_ = table;
            emit tableBrowserChanged();
            break;
        }
    }
    loadCurrentTablePage(std::move(done));
}

void DBStudioViewModel::resetTableBrowser(const SchemaObject &object)
{
    ++tableGeneration_;
    selectedTableName_ = object.qualifiedName();
    selectedObject_ = object;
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

void DBStudioViewModel::selectTable(const std::string &name, Done done)
{
    const auto listed = std::find_if(schemaObjects_.begin(), schemaObjects_.end(), [&](const auto &object) {
        return object.qualifiedName() == name || object.name == name;
    });
    SchemaObject object;
    if (listed != schemaObjects_.end()) {
        object = *listed;
    } else {
        object.name = name;
    }
    selectTable(object, std::move(done));
}

void DBStudioViewModel::selectTable(const SchemaObject &object, Done done)
{
    resetTableBrowser(object);
    const auto proceed = [this](Done next) {
        if (workspaceMode_ == WorkspaceMode::redis) {
            workspaceMode_ = WorkspaceMode::data;
            emit workspaceModeChanged();
        }
        loadCurrentTablePage(std::move(next));
    };

    const auto described = std::find_if(allTableSchemas_.begin(), allTableSchemas_.end(),
                                        [&](const auto &table) { return sameTable(table, object); });
    if (described != allTableSchemas_.end()) {
        selectedTableSchema_ = *described;
        emit tableBrowserChanged();
        return proceed(std::move(done));
    }
    const auto profile = activeConnection();
    if (profile && usesCLIDriver(profile->engine)) {
        const Ticket ticket = ticketFor(*profile);
        const std::uint64_t selection = tableGeneration_;
        runOnWorker(
            this, nullptr,
            [access = cliAccess(*profile), schema = object.schema, table = object.name] {
                const Endpoint endpoint = access.endpoint();
                return access.driver->describeTable(access.profile, schema, table, access.password, endpoint.host,
                                                    endpoint.port);
            },
            [this, ticket, selection, proceed, done = std::move(done)](WorkerOutcome<TableSchema> outcome) mutable {
                refreshActiveTunnels();
                if (!isCurrent(ticket) || selection != tableGeneration_) {
                    return callDone(done);
                }
                selectedTableSchema_ = outcome.value; // none when describing failed
                emit tableBrowserChanged();
                proceed(std::move(done));
            });
        return;
    }
    const SQLiteHandle *handle =
        profile && profile->engine == DatabaseEngine::sqlite ? sqliteHandle(profile->id) : nullptr;
    if (handle == nullptr) {
        if (profile && profile->engine != DatabaseEngine::redis) {
            selectedTableSchema_.reset(); // no driver can describe it here
            emit tableBrowserChanged();
        }
        return proceed(std::move(done));
    }
    const Ticket ticket = ticketFor(*profile);
    const std::uint64_t selection = tableGeneration_;
    runOnWorker(
        this, handle->strand,
        [session = handle->session, name = *selectedTableName_] { return session->describeTable(name); },
        [this, ticket, selection, proceed, done = std::move(done)](WorkerOutcome<TableSchema> outcome) mutable {
            if (!isCurrent(ticket) || selection != tableGeneration_) {
                return callDone(done);
            }
            selectedTableSchema_ = outcome.value; // none when describing failed
            emit tableBrowserChanged();
            proceed(std::move(done));
        });
}

void DBStudioViewModel::endPageLoad()
{
    pageLoadsInFlight_ = std::max(0, pageLoadsInFlight_ - 1);
    isLoadingTableData_ = pageLoadsInFlight_ > 0;
    emit tableBrowserChanged();
}

void DBStudioViewModel::loadCurrentTablePage(Done done)
{
    const auto profile = activeConnection();
    if (!profile || !selectedTableName_ || profile->engine == DatabaseEngine::redis) {
        return callDone(done);
    }
    ++pageLoadsInFlight_;
    isLoadingTableData_ = true;
    emit tableBrowserChanged();
    const Ticket ticket = ticketFor(*profile);
    const std::uint64_t selection = tableGeneration_;
    auto land = [this, ticket, selection, done = std::move(done)](WorkerOutcome<QueryResult> outcome) mutable {
        endPageLoad();
        refreshActiveTunnels();
        // A page of another connection or of an earlier table selection is not shown.
        if (!isCurrent(ticket) || selection != tableGeneration_) {
            return callDone(done);
        }
        if (outcome.succeeded()) {
            tableDataResult_ = std::move(outcome.value);
            emit tableBrowserChanged();
        } else {
            showToast(describe(outcome.error), true);
        }
        callDone(done);
    };
    const std::optional<std::string> where =
        tableWhereFilter_.empty() ? std::nullopt : std::optional<std::string>(tableWhereFilter_);
    if (usesCLIDriver(profile->engine)) {
        runOnWorker(
            this, nullptr,
            [access = cliAccess(*profile), schema = selectedObject_->schema, table = selectedObject_->name,
             limit = tablePageSize_, offset = tablePageOffset_, orderBy = tableSortColumn_,
             ascending = tableSortAscending_, where] {
                const Endpoint endpoint = access.endpoint();
                return access.driver->fetchTablePage(access.profile, schema, table, limit, offset, orderBy, ascending,
                                                     where, access.password, endpoint.host, endpoint.port);
            },
            std::move(land));
        return;
    }
    const SQLiteHandle *handle = profile->engine == DatabaseEngine::sqlite ? sqliteHandle(profile->id) : nullptr;
    if (handle == nullptr) {
        if (profile->engine != DatabaseEngine::sqlite) {
            showToast(describe(unsupportedEngine(*profile, language_)), true);
        }
        endPageLoad();
        return callDone(done);
    }
    runOnWorker(
        this, handle->strand,
        [session = handle->session, table = *selectedTableName_, limit = tablePageSize_, offset = tablePageOffset_,
         orderBy = tableSortColumn_, ascending = tableSortAscending_,
         where] { return session->fetchTablePage(table, limit, offset, orderBy, ascending, where); },
        std::move(land));
}

void DBStudioViewModel::reloadTableFromFirstPage(Done done)
{
    tablePageOffset_ = 0;
    emit tableBrowserChanged();
    loadCurrentTablePage(std::move(done));
}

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
    tablePageOffset_ = std::max<std::int64_t>(0, tablePageOffset_ - tablePageSize_);
    emit tableBrowserChanged();
    loadCurrentTablePage(std::move(done));
}

void DBStudioViewModel::goToNextPage(Done done)
{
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
    // Only a single-column primary key picks out one row; anything else browses read-only.
    if (selectedTableSchema_) {
        const auto keys = std::count_if(selectedTableSchema_->columns.begin(), selectedTableSchema_->columns.end(),
                                        [](const auto &column) { return column.isPrimaryKey; });
        if (keys != 1) {
            return std::nullopt;
        }
        return selectedTableSchema_->primaryKeyColumn()->name;
    }
    const auto keys = std::count_if(result.columns.begin(), result.columns.end(),
                                    [](const auto &column) { return column.isPrimaryKey; });
    if (keys != 1) {
        return std::nullopt;
    }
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

std::pair<std::optional<std::string>, std::string> DBStudioViewModel::stagedTable() const
{
    const std::string &selected = *selectedTableName_;
    const auto address = [](const std::optional<std::string> &schema, const std::string &name) {
        return std::pair{schema && !schema->empty() ? schema : std::nullopt, name};
    };
    // The described table may still be the previous one while the selected one is being described.
    if (selectedTableSchema_ &&
        (selectedTableSchema_->qualifiedName() == selected || selectedTableSchema_->name == selected)) {
        return address(selectedTableSchema_->schema, selectedTableSchema_->name);
    }
    // Matched as selectTable matches, the full name before the bare one.
    for (const bool qualified : {true, false}) {
        for (const SchemaObject &object : schemaObjects_) {
            if ((qualified ? object.qualifiedName() : object.name) == selected) {
                return address(object.schema, object.name);
            }
        }
    }
    return {std::nullopt, selected};
}

void DBStudioViewModel::stageCellEdit(const QueryRow &row, int columnIndex, const std::string &newText)
{
    if (!selectedTableName_ || !tableDataResult_ || columnIndex < 0) {
        return;
    }
    const QueryResult &page = *tableDataResult_;
    const auto column = static_cast<std::size_t>(columnIndex);
    if (column >= page.columns.size() || column >= row.values.size()) {
        return;
    }
    const auto key = primaryKeyColumnName(page);
    const auto keyPosition = key ? columnPosition(page, *key) : std::nullopt;
    if (!keyPosition || *keyPosition >= row.values.size()) {
        return;
    }
    StagedCellUpdate update;
    std::tie(update.schema, update.tableName) = stagedTable();
    update.primaryKeyColumn = *key;
    update.primaryKeyValue = row.values[*keyPosition];
    update.columnName = page.columns[column].name;
    update.oldValue = row.values[column];
    update.newValue = DBCellValue::fromUserInput(newText, page.columns[column].dataType);
    update.rowIndex = row.id;
    if (!stagedChanges_.stageUpdate(update)) {
        showToast(StagedChangeSet::nullKeyRefusalMessage(), true);
        return;
    }
    emit stagedChangesChanged();
}

void DBStudioViewModel::toggleDeleteRow(const QueryRow &row)
{
    if (!selectedTableName_ || !tableDataResult_) {
        return;
    }
    const auto key = primaryKeyColumnName(*tableDataResult_);
    const auto keyPosition = key ? columnPosition(*tableDataResult_, *key) : std::nullopt;
    if (!keyPosition || *keyPosition >= row.values.size()) {
        return;
    }
    StagedRowDelete rowDelete;
    std::tie(rowDelete.schema, rowDelete.tableName) = stagedTable();
    rowDelete.primaryKeyColumn = *key;
    rowDelete.primaryKeyValue = row.values[*keyPosition];
    rowDelete.rowIndex = row.id;
    if (!stagedChanges_.toggleDelete(rowDelete)) {
        showToast(StagedChangeSet::nullKeyRefusalMessage(), true);
        return;
    }
    emit stagedChangesChanged();
}

void DBStudioViewModel::stageNewRow(const std::map<std::string, std::string> &values)
{
    if (!selectedTableName_ || !selectedTableSchema_) {
        return;
    }
    std::vector<std::string> ordered;
    std::map<std::string, DBCellValue> cells;
    for (const auto &column : selectedTableSchema_->columns) {
        const auto entry = values.find(column.name);
        if (entry == values.end()) {
            continue;
        }
        const std::string_view trimmed = vorn::UnicodeText::trimmed(entry->second);
        if (trimmed.empty() && (column.isAutoIncrement || column.defaultValue)) {
            continue;
        }
        ordered.push_back(column.name);
        if (!trimmed.empty()) {
            cells[column.name] = DBCellValue::fromUserInput(entry->second, column.dataType);
        } else {
            cells[column.name] = column.isNullable ? DBCellValue::null() : DBCellValue::text("");
        }
    }
    auto [schema, table] = stagedTable();
    stagedChanges_.stageInsert(StagedRowInsert(UUID::random(), std::move(table), ordered, cells, std::move(schema)));
    emit stagedChangesChanged();
    showToast(t("Staged 1 new row insert", "1 yeni satır ekleme beklemeye alındı"), false);
}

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
    const std::string script = StagedChangeEngine::generateTransactionScript(stagedChanges_, profile->engine);
    const SQLSafetyAssessment assessment =
        SQLAnalyzerAndFormatter::assessSafety(script, profile->environment, sqlDialectFor(profile->engine));
    if (assessment.requiresConfirmation(profile->environment, settings_.confirmDestructiveOnLocal,
                                        settings_.alwaysConfirmProd)) {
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
        return callDone(done);
    }
    executeCommitStagedChanges(std::move(done));
}

void DBStudioViewModel::executeCommitStagedChanges(Done done)
{
    const auto profile = activeConnection();
    if (!profile || stagedChanges_.isEmpty()) {
        return callDone(done);
    }
    commitStaged(StagedChangeEngine::generateStagedStatements(stagedChanges_, profile->engine), stagedChanges_,
                 std::move(done));
}

void DBStudioViewModel::commitStaged(std::vector<StagedStatement> statements, StagedChangeSet snapshot, Done done)
{
    const auto profile = activeConnection();
    if (!profile || snapshot.isEmpty()) {
        return callDone(done);
    }
    const Ticket ticket = ticketFor(*profile);
    auto land = [this, ticket, snapshot, done = std::move(done)](WorkerOutcome<std::int64_t> outcome) mutable {
        if (!outcome.succeeded()) {
            const std::string description = describe(outcome.error);
            logger_.log(vorn::VornLogLevel::error, "commit", "Staged commit failed: " + description);
            showToast(description, true);
            return callDone(done);
        }
        const std::size_t count = snapshot.totalCount();
        const auto announce = [this, count, done = std::move(done)] {
            showToast(t("Committed " + std::to_string(count) + " staged change(s)",
                        std::to_string(count) + " değişiklik uygulandı"),
                      false);
            callDone(done);
        };
        // Edits staged while the confirmation was open were not part of this commit: they stay.
        if (isCurrent(ticket) && stagedChanges_ == snapshot) {
            stagedChanges_.clear();
            emit stagedChangesChanged();
        }
        if (!isCurrent(ticket)) {
            return announce();
        }
        loadCurrentTablePage(announce);
    };

    WorkerOutcome<std::int64_t> refused;
    if (profile->engine == DatabaseEngine::redis) {
        refused.error = std::make_exception_ptr(
            DatabaseDriverError::unsupportedOperation(t("Redis keys have no staged table edits to commit.",
                                                        "Redis anahtarlarında uygulanacak tablo düzenlemesi yok.")));
        return land(std::move(refused));
    }
    if (usesCLIDriver(profile->engine)) {
        // The whole script goes to the client in one run, marked as its preview was.
        std::string nonce = stagedCommitNonce(statements);
        runOnWorker(
            this, nullptr,
            [access = cliAccess(*profile), statements = std::move(statements), nonce = std::move(nonce)] {
                const Endpoint endpoint = access.endpoint();
                access.driver->commitStagedStatements(access.profile, statements, access.password, endpoint.host,
                                                      endpoint.port, nonce);
                return std::int64_t{0};
            },
            [this, land = std::move(land)](WorkerOutcome<std::int64_t> outcome) mutable {
                refreshActiveTunnels();
                land(std::move(outcome));
            });
        return;
    }
    if (profile->engine != DatabaseEngine::sqlite) {
        refused.error = unsupportedEngine(*profile, language_);
        return land(std::move(refused));
    }
    const SQLiteHandle *handle = sqliteHandle(profile->id);
    if (handle == nullptr) {
        refused.error = std::make_exception_ptr(DatabaseDriverError::notConnected());
        return land(std::move(refused));
    }
    runOnWorker(
        this, handle->strand,
        [session = handle->session, statements = std::move(statements)] {
            return session->commitStagedStatements(statements);
        },
        std::move(land));
}

} // namespace vorndb
