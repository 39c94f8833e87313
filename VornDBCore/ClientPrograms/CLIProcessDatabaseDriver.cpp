#include "VornDBCore/ClientPrograms/CLIProcessDatabaseDriver.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornKit/Text/ASCIICase.h"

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

QueryResult CLIProcessDatabaseDriver::run(const ClientEndpoint &endpoint, const std::string &sql,
                                          const RunOptions &options) const
{
    const auto startTime = Clock::now();
    const ClientProgram *program = ClientProgram::forEngine(endpoint.profile.engine);
    if (program == nullptr) {
        throw DatabaseDriverError::unsupportedOperation("CLIProcessDatabaseDriver does not handle " +
                                                        std::string(displayName(endpoint.profile.engine)));
    }
    return program->run(ClientProgram::Run{.endpoint = endpoint,
                                           .sql = sql,
                                           .readOnlyTransaction = options.readOnlyTransaction,
                                           .canonicalForms = options.canonicalForms,
                                           .cancellation = options.cancellation,
                                           .startTime = startTime,
                                           .executable = [&] { return requireClient(*program); },
                                           .serverMessages = options.serverMessages});
}

ClientProgram::StatementRunner CLIProcessDatabaseDriver::runnerFor(const ClientEndpoint &endpoint) const
{
    return [this, &endpoint](const std::string &sql, bool readOnly) {
        return run(endpoint, sql, RunOptions{readOnly, nullptr, true});
    };
}

std::filesystem::path CLIProcessDatabaseDriver::requireClient(const ClientProgram &program) const
{
    if (auto found = locator_(program.engine())) {
        return *found;
    }
    throw DatabaseDriverError::binaryNotInstalled(program.engine(), std::string(program.executableNames().front()),
                                                  program.installHint());
}

std::string CLIProcessDatabaseDriver::testConnection(const ClientEndpoint &endpoint) const
{
    const ClientProgram *program = ClientProgram::forEngine(endpoint.profile.engine);
    if (program == nullptr) {
        throw DatabaseDriverError::unsupportedOperation("Use native driver for " +
                                                        std::string(displayName(endpoint.profile.engine)));
    }
    const auto result = run(endpoint, program->versionProbe(), RunOptions{});
    if (result.rows.empty() || result.rows.front().values.empty()) {
        return "Connected";
    }
    return cellText(result.rows.front(), 0);
}

QueryResult
CLIProcessDatabaseDriver::executeQuery(const ClientEndpoint &endpoint, const std::string &sql,
                                       const std::shared_ptr<vorn::VornProcessCancellation> &cancellation) const
{
    // A read-only profile's statements run where the server itself refuses writes.
    return run(endpoint, sql, RunOptions{endpoint.profile.readOnly, cancellation});
}

ClientProgram::MessagesRunner CLIProcessDatabaseDriver::inspectorFor(const ClientEndpoint &endpoint) const
{
    // One read-only transaction per run, rolled back.
    return [this, &endpoint](const std::string &sql, std::string &serverMessages) {
        return run(endpoint, sql, RunOptions{.readOnlyTransaction = true, .serverMessages = &serverMessages});
    };
}

void CLIProcessDatabaseDriver::admitReadOnly(const ClientEndpoint &endpoint, std::string_view sql) const
{
    if (const ClientProgram *program = ClientProgram::forEngine(endpoint.profile.engine)) {
        program->admitReadOnly(inspectorFor(endpoint), runnerFor(endpoint), sql);
    }
}

void CLIProcessDatabaseDriver::admitReadOnlyPage(const ClientEndpoint &endpoint, const TablePageRequest &request) const
{
    if (const ClientProgram *program = ClientProgram::forEngine(endpoint.profile.engine)) {
        program->admitReadOnlyPage(inspectorFor(endpoint), runnerFor(endpoint), request);
    }
}

std::vector<SchemaObject> CLIProcessDatabaseDriver::listSchemaObjects(const ClientEndpoint &endpoint) const
{
    const ClientProgram *program = ClientProgram::forEngine(endpoint.profile.engine);
    if (program == nullptr) {
        return {};
    }
    const auto result = run(endpoint, program->listingStatement(), RunOptions{});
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

TableSchema CLIProcessDatabaseDriver::describeTable(const ClientEndpoint &endpoint,
                                                    const std::optional<std::string> &schemaName,
                                                    const std::string &tableName) const
{
    const ClientProgram *program = ClientProgram::forEngine(endpoint.profile.engine);
    if (program == nullptr) {
        TableSchema table;
        table.name = tableName;
        table.kind = SchemaObjectKind::table;
        return table;
    }
    const auto given = schemaName && !schemaName->empty() ? schemaName : std::nullopt;
    return program->describeTable(runnerFor(endpoint), endpoint.profile, given, tableName);
}

QueryResult CLIProcessDatabaseDriver::fetchPage(const ClientEndpoint &endpoint, const TablePageRequest &request) const
{
    const ClientProgram *program = ClientProgram::forEngine(endpoint.profile.engine);
    if (program == nullptr) {
        // A filter of more than one expression is refused first.
        ClientProgram::pageSource(request, endpoint.profile.engine);
        throw DatabaseDriverError::unsupportedOperation("CLIProcessDatabaseDriver does not handle " +
                                                        std::string(displayName(endpoint.profile.engine)));
    }
    const std::int64_t pageLimit = std::clamp<std::int64_t>(request.limit, 1, pageLimitCeiling);
    const std::int64_t pageOffset = std::max<std::int64_t>(request.offset, 0);
    return program->fetchPage(runnerFor(endpoint), request, pageLimit, pageOffset);
}

std::optional<std::int64_t> CLIProcessDatabaseDriver::countRows(const ClientEndpoint &endpoint,
                                                                const TablePageRequest &request) const
{
    // A filter reads the values as the page shows them.
    const ClientProgram *program = ClientProgram::forEngine(endpoint.profile.engine);
    std::string countSQL = "SELECT COUNT(*) FROM " + ClientProgram::pageSource(request, endpoint.profile.engine) + ";";
    if (program != nullptr) {
        countSQL = program->pinned(countSQL);
    }
    const auto count = optionalRun([&] { return run(endpoint, countSQL, RunOptions{true, nullptr, true}); });
    if (!count || count->rows.empty() || count->rows.front().values.empty()) {
        return std::nullopt;
    }
    const std::string text = cellText(count->rows.front(), 0);
    const bool decimal = !text.empty() && text.find(' ') == std::string::npos;
    return decimal ? extractTrailingInt(text) : std::nullopt;
}

QueryResult CLIProcessDatabaseDriver::fetchTablePage(const ClientEndpoint &endpoint,
                                                     const std::optional<std::string> &schemaName,
                                                     const std::string &tableName, std::int64_t limit,
                                                     std::int64_t offset, const std::optional<std::string> &orderBy,
                                                     bool ascending,
                                                     const std::optional<std::string> &whereClause) const
{
    const TablePageRequest request{.schema = schemaName,
                                   .table = tableName,
                                   .filter = whereClause,
                                   .sortColumn = orderBy,
                                   .ascending = ascending,
                                   .offset = offset,
                                   .limit = limit};
    auto page = fetchPage(endpoint, request);
    page.totalRowCount = countRows(endpoint, request);
    return page;
}

std::optional<std::int64_t> CLIProcessDatabaseDriver::extractTrailingInt(std::string_view text)
{
    while (text.ends_with(' ')) {
        text.remove_suffix(1);
    }
    const std::size_t blank = text.rfind(' ');
    std::string_view last = blank == std::string_view::npos ? text : text.substr(blank + 1);
    if (last.empty()) {
        return std::nullopt;
    }
    if (last.front() == '+') {
        last.remove_prefix(1);
        if (last.empty() || last.front() == '-') {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(last.data(), last.data() + last.size(), value);
    if (error != std::errc() || end != last.data() + last.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace vorndb
