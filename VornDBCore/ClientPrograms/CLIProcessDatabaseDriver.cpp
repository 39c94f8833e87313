#include "VornDBCore/ClientPrograms/CLIProcessDatabaseDriver.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornKit/Text/ASCIICase.h"
#include "VornKit/Text/UnicodeText.h"

#include <algorithm>
#include <charconv>

namespace vorndb {
namespace {

std::string cellText(QueryRowRef row, std::size_t index)
{
    return row.values[index].displayString();
}

// A failing run of an optional part of a description leaves that part empty.
template <class Run> std::optional<QueryResult> optionalRun(Run &&run)
{
    try {
        return run();
    } catch (const DatabaseDriverError &) {
        return std::nullopt;
    }
}

} // namespace

CLIProcessDatabaseDriver::CLIProcessDatabaseDriver() : locator_(&CLIProcessDatabaseDriver::locateBinary)
{
}

CLIProcessDatabaseDriver::CLIProcessDatabaseDriver(ClientLocator locator) : locator_(std::move(locator))
{
}

QueryResult CLIProcessDatabaseDriver::run(const DatabaseConnectionProfile &profile, const std::string &sql,
                                          const std::optional<std::string> &password,
                                          const std::optional<std::string> &effectiveHost,
                                          const std::optional<std::int64_t> &effectivePort,
                                          const RunOptions &options) const
{
    const auto startTime = Clock::now();
    const ClientProgram *program = ClientProgram::forEngine(profile.engine);
    if (program == nullptr) {
        throw DatabaseDriverError::unsupportedOperation("CLIProcessDatabaseDriver does not handle " +
                                                        std::string(displayName(profile.engine)));
    }
    std::string host = effectiveHost ? *effectiveHost : profile.host.empty() ? "127.0.0.1" : profile.host;
    const std::int64_t port = effectivePort       ? *effectivePort
                              : profile.port >= 1 ? profile.port
                                                  : defaultPort(profile.engine);
    QueryResult result = program->run(ClientProgram::Run{.profile = profile,
                                                         .host = std::move(host),
                                                         .port = port,
                                                         .sql = sql,
                                                         .password = password,
                                                         .readOnlyTransaction = options.readOnlyTransaction,
                                                         .canonicalForms = options.canonicalForms,
                                                         .cancellation = options.cancellation,
                                                         .startTime = startTime,
                                                         .executable = [&] { return requireClient(*program); },
                                                         .serverMessages = options.serverMessages});
    result.valuesAreText = true;
    return result;
}

ClientProgram::StatementRunner CLIProcessDatabaseDriver::runnerFor(
    const DatabaseConnectionProfile &profile, const std::optional<std::string> &password,
    const std::optional<std::string> &effectiveHost, const std::optional<std::int64_t> &effectivePort) const
{
    return [this, &profile, &password, &effectiveHost, &effectivePort](const std::string &sql, bool readOnly) {
        return run(profile, sql, password, effectiveHost, effectivePort, RunOptions{readOnly, nullptr, true});
    };
}

std::string CLIProcessDatabaseDriver::testConnection(const DatabaseConnectionProfile &profile,
                                                     const std::optional<std::string> &password,
                                                     const std::optional<std::string> &effectiveHost,
                                                     const std::optional<std::int64_t> &effectivePort) const
{
    const ClientProgram *program = ClientProgram::forEngine(profile.engine);
    if (program == nullptr) {
        throw DatabaseDriverError::unsupportedOperation("Use native driver for " +
                                                        std::string(displayName(profile.engine)));
    }
    const auto result = run(profile, program->versionProbe(), password, effectiveHost, effectivePort, RunOptions{});
    if (result.rows.empty() || result.rows.front().values.empty()) {
        return "Connected";
    }
    return cellText(result.rows.front(), 0);
}

QueryResult CLIProcessDatabaseDriver::executeQuery(
    const DatabaseConnectionProfile &profile, const std::string &sql, const std::optional<std::string> &password,
    const std::optional<std::string> &effectiveHost, const std::optional<std::int64_t> &effectivePort,
    const std::shared_ptr<vorn::VornProcessCancellation> &cancellation) const
{
    // A read-only profile's statements run where the server itself refuses writes.
    return run(profile, sql, password, effectiveHost, effectivePort, RunOptions{profile.readOnly, cancellation});
}

QueryResult CLIProcessDatabaseDriver::inspectQuery(const DatabaseConnectionProfile &profile, const std::string &sql,
                                                   const std::optional<std::string> &password,
                                                   const std::optional<std::string> &effectiveHost,
                                                   const std::optional<std::int64_t> &effectivePort,
                                                   std::string &serverMessages) const
{
    if (profile.engine != DatabaseEngine::postgresql) {
        throw DatabaseDriverError::unsupportedOperation("Server messages are read from PostgreSQL only");
    }
    return run(profile, sql, password, effectiveHost, effectivePort,
               RunOptions{.readOnlyTransaction = true, .serverMessages = &serverMessages});
}

std::vector<SchemaObject> CLIProcessDatabaseDriver::listSchemaObjects(
    const DatabaseConnectionProfile &profile, const std::optional<std::string> &password,
    const std::optional<std::string> &effectiveHost, const std::optional<std::int64_t> &effectivePort) const
{
    const ClientProgram *program = ClientProgram::forEngine(profile.engine);
    if (program == nullptr) {
        return {};
    }
    const auto result = run(profile, program->listingStatement(), password, effectiveHost, effectivePort, RunOptions{});
    std::vector<SchemaObject> objects;
    if (result.columns.size() < 3) {
        return objects;
    }
    for (const QueryRowRef row : result.rows) {
        SchemaObject object;
        object.schema = cellText(row, 0);
        object.name = cellText(row, 1);
        object.kind = vorn::ascii::uppercased(cellText(row, 2)).find("VIEW") != std::string::npos
                          ? SchemaObjectKind::view
                          : SchemaObjectKind::table;
        if (object.kind == SchemaObjectKind::table && result.columns.size() > 3) {
            const std::string rows = cellText(row, 3);
            std::int64_t estimate = 0;
            const auto [end, error] = std::from_chars(rows.data(), rows.data() + rows.size(), estimate);
            if (error == std::errc() && end == rows.data() + rows.size() && estimate >= 0) {
                object.estimatedRowCount = estimate;
                object.rowCountIsEstimate = true;
            }
        }
        objects.push_back(std::move(object));
    }
    return objects;
}

TableSchema CLIProcessDatabaseDriver::describeTable(const DatabaseConnectionProfile &profile,
                                                    const std::optional<std::string> &schemaName,
                                                    const std::string &tableName,
                                                    const std::optional<std::string> &password,
                                                    const std::optional<std::string> &effectiveHost,
                                                    const std::optional<std::int64_t> &effectivePort) const
{
    const ClientProgram *program = ClientProgram::forEngine(profile.engine);
    if (program == nullptr) {
        TableSchema table;
        table.name = tableName;
        table.kind = SchemaObjectKind::table;
        return table;
    }
    const auto given = schemaName && !schemaName->empty() ? schemaName : std::nullopt;
    return program->describeTable(runnerFor(profile, password, effectiveHost, effectivePort), profile, given,
                                  tableName);
}

std::vector<TableColumnInfo> CLIProcessDatabaseDriver::parseInfoSchemaColumns(const QueryResult &result)
{
    std::vector<TableColumnInfo> columns;
    if (result.columns.size() < 5) {
        return columns;
    }
    for (const QueryRowRef row : result.rows) {
        TableColumnInfo column;
        column.name = cellText(row, 0);
        column.dataType = cellText(row, 1);
        const std::string nullable = vorn::ascii::uppercased(cellText(row, 2));
        column.isNullable = nullable == "YES" || nullable == "TRUE" || nullable == "1";
        if (!row.values[3].isNull()) {
            column.defaultValue = cellText(row, 3);
        }
        column.isPrimaryKey = cellText(row, 4) == "1";
        column.isAutoIncrement =
            column.defaultValue &&
            vorn::UnicodeText::lowercased(*column.defaultValue).find("nextval") != std::string::npos;
        columns.push_back(std::move(column));
    }
    return columns;
}

std::vector<ForeignKeyInfo> CLIProcessDatabaseDriver::parseForeignKeys(const std::optional<QueryResult> &result)
{
    std::vector<ForeignKeyInfo> keys;
    if (!result || result->columns.size() < 5) {
        return keys;
    }
    for (const QueryRowRef row : result->rows) {
        keys.push_back(
            ForeignKeyInfo{cellText(row, 0), cellText(row, 1), cellText(row, 2), cellText(row, 3), cellText(row, 4)});
    }
    return keys;
}

QueryResult CLIProcessDatabaseDriver::fetchPage(const DatabaseConnectionProfile &profile,
                                                const TablePageRequest &request,
                                                const std::optional<std::string> &password,
                                                const std::optional<std::string> &effectiveHost,
                                                const std::optional<std::int64_t> &effectivePort) const
{
    const ClientProgram *program = ClientProgram::forEngine(profile.engine);
    if (program == nullptr) {
        ClientProgram::pageSource(request, profile.engine); // a filter of more than one expression is refused first
        throw DatabaseDriverError::unsupportedOperation("CLIProcessDatabaseDriver does not handle " +
                                                        std::string(displayName(profile.engine)));
    }
    const std::int64_t pageLimit = std::clamp<std::int64_t>(request.limit, 1, pageLimitCeiling);
    const std::int64_t pageOffset = std::max<std::int64_t>(request.offset, 0);
    return program->fetchPage(runnerFor(profile, password, effectiveHost, effectivePort), request, pageLimit,
                              pageOffset);
}

std::optional<std::int64_t> CLIProcessDatabaseDriver::countRows(const DatabaseConnectionProfile &profile,
                                                                const TablePageRequest &request,
                                                                const std::optional<std::string> &password,
                                                                const std::optional<std::string> &effectiveHost,
                                                                const std::optional<std::int64_t> &effectivePort) const
{
    // A filter reads the values as the page shows them.
    const ClientProgram *program = ClientProgram::forEngine(profile.engine);
    std::string countSQL = "SELECT COUNT(*) FROM " + ClientProgram::pageSource(request, profile.engine) + ";";
    if (program != nullptr) {
        countSQL = program->pinned(countSQL);
    }
    const auto count = optionalRun([&] {
        return run(profile, countSQL, password, effectiveHost, effectivePort, RunOptions{true, nullptr, true});
    });
    if (!count || count->rows.empty() || count->rows.front().values.empty()) {
        return std::nullopt;
    }
    const std::string text = cellText(count->rows.front(), 0);
    const bool decimal = !text.empty() && text.find(' ') == std::string::npos;
    return decimal ? extractTrailingInt(text) : std::nullopt;
}

QueryResult CLIProcessDatabaseDriver::fetchTablePage(
    const DatabaseConnectionProfile &profile, const std::optional<std::string> &schemaName,
    const std::string &tableName, std::int64_t limit, std::int64_t offset, const std::optional<std::string> &orderBy,
    bool ascending, const std::optional<std::string> &whereClause, const std::optional<std::string> &password,
    const std::optional<std::string> &effectiveHost, const std::optional<std::int64_t> &effectivePort) const
{
    const TablePageRequest request{.schema = schemaName,
                                   .table = tableName,
                                   .filter = whereClause,
                                   .sortColumn = orderBy,
                                   .ascending = ascending,
                                   .offset = offset,
                                   .limit = limit};
    auto page = fetchPage(profile, request, password, effectiveHost, effectivePort);
    page.totalRowCount = countRows(profile, request, password, effectiveHost, effectivePort);
    return page;
}

} // namespace vorndb
