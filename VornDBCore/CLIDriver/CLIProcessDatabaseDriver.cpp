/*
 * Runs statements for PostgreSQL, MySQL and DuckDB through their command-line clients and turns
 * the results into schema lists, table descriptions and table pages. Each public operation builds
 * its SQL and passes it to run, which settles host and port and picks the engine's runner. The
 * catalogue readers then take cells by position, so their statements must keep the column order
 * that the parsers expect. Required statements let errors through, while optional ones go through
 * optionalRun and leave their part empty. For MySQL pages there is a further step that restores
 * binary values and text keys from hex.
 */
#include "VornDBCore/CLIDriver/CLIProcessDatabaseDriver.h"

#include "VornDBCore/CLIDriver/CLIClientTextGuard.h"
#include "VornDBCore/CLIDriver/CLISchemaStatements.h"
#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/SQLTools/SQLIdentifierQuoting.h"
#include "VornKit/Text/ASCIICase.h"
#include "VornKit/Text/UnicodeText.h"

#include <algorithm>
#include <charconv>

namespace vorndb {
namespace {

// Meant for the two natively served engines only: whatever is not SQLite is named Redis, so the
// engine has to be checked before the call.
std::string nativeEngineName(DatabaseEngine engine)
{
    return engine == DatabaseEngine::sqlite ? "SQLite" : "Redis";
}

bool isServedNatively(DatabaseEngine engine)
{
    return engine == DatabaseEngine::sqlite || engine == DatabaseEngine::redis;
}

// The index is not checked. Callers first test the result's column count, or that the row has a
// value at all.
std::string cellText(QueryRowRef row, std::size_t index)
{
    return row.values[index].displayString();
}

// Expects the index name in the first column and its defining statement in the second. A missing
// result or too few columns gives an empty list.
std::vector<IndexInfo> parseIndexes(const std::optional<QueryResult> &result)
{
    std::vector<IndexInfo> indexes;
    if (!result || result->columns.size() < 2) {
        return indexes;
    }
    for (const QueryRowRef row : result->rows) {
        IndexInfo index;
        index.name = cellText(row, 0);
        const std::string definition = cellText(row, 1);
        // Uniqueness is read from the statement text, as in "CREATE UNIQUE INDEX ...".
        index.isUnique = vorn::ascii::uppercased(definition).find("UNIQUE") != std::string::npos;
        // This goes by PostgreSQL's default naming, where the primary key index of a table
        // "orders" is "orders_pkey".
        index.isPrimary = vorn::UnicodeText::lowercased(index.name).ends_with("_pkey");
        index.sql = definition;
        indexes.push_back(std::move(index));
    }
    return indexes;
}

// A failing run of an optional part of a description leaves that part empty.
template <class Run> std::optional<QueryResult> optionalRun(Run &&run)
{
    // Only driver errors are turned into an empty part; other exceptions still reach the caller.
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

// Lets the caller supply the lookup for the client program; the default constructor uses
// locateBinary.
CLIProcessDatabaseDriver::CLIProcessDatabaseDriver(ClientLocator locator) : locator_(std::move(locator))
{
}

// The common path of all operations here. The effective host and port, when given, win over the
// profile's and are used as they stand.
QueryResult CLIProcessDatabaseDriver::run(const DatabaseConnectionProfile &profile, const std::string &sql,
                                          const std::optional<std::string> &password,
                                          const std::optional<std::string> &effectiveHost,
                                          const std::optional<std::int64_t> &effectivePort,
                                          const RunOptions &options) const
{
    const auto startTime = Clock::now();
    const auto host = [&]() -> std::string {
        if (effectiveHost) {
            return *effectiveHost;
        }
        return profile.host.empty() ? "127.0.0.1" : profile.host;
    };
    const auto port = [&](std::int64_t fallback) -> std::int64_t {
        if (effectivePort) {
            return *effectivePort;
        }
        // A stored port below 1 counts as not set: with port 0 in the profile, PostgreSQL gets
        // 5432 and MySQL 3306.
        return profile.port >= 1 ? profile.port : fallback;
    };
    // Tells readers of the result that its cells came from client text and not from typed values.
    const auto marked = [](QueryResult result) {
        result.valuesAreText = true;
        return result;
    };
    switch (profile.engine) {
    case DatabaseEngine::postgresql:
        return marked(runPostgreSQL(profile, host(), port(5432), sql, password, startTime, options));
    case DatabaseEngine::mysql: return marked(runMySQL(profile, host(), port(3306), sql, password, startTime, options));
    // DuckDB gets neither host, port nor password.
    case DatabaseEngine::duckdb: return marked(runDuckDB(profile, sql, startTime, options));
    case DatabaseEngine::sqlite:
    case DatabaseEngine::redis: break;
    }
    // Reached for the engines whose cases break out of the switch; the three client engines have
    // returned by now.
    throw DatabaseDriverError::unsupportedOperation("CLIProcessDatabaseDriver does not handle " +
                                                    nativeEngineName(profile.engine));
}

std::string CLIProcessDatabaseDriver::testConnection(const DatabaseConnectionProfile &profile,
                                                     const std::optional<std::string> &password,
                                                     const std::optional<std::string> &effectiveHost,
                                                     const std::optional<std::int64_t> &effectivePort) const
{
    if (isServedNatively(profile.engine)) {
        throw DatabaseDriverError::unsupportedOperation("Use native driver for " + nativeEngineName(profile.engine));
    }
    const std::string probe = profile.engine == DatabaseEngine::mysql ? "SELECT VERSION();" : "SELECT version();";
    const auto result = run(profile, probe, password, effectiveHost, effectivePort, RunOptions{});
    // run throws when the statement fails, so arriving here without a value still means that the
    // connection worked.
    if (result.rows.empty() || result.rows.front().values.empty()) {
        return "Connected";
    }
    return cellText(result.rows.front(), 0);
}

// Of the operations here, this one alone passes on a cancellation and the profile's own read-only
// flag. The catalogue calls use default options, and page and count runs are read-only in any
// case.
QueryResult CLIProcessDatabaseDriver::executeQuery(
    const DatabaseConnectionProfile &profile, const std::string &sql, const std::optional<std::string> &password,
    const std::optional<std::string> &effectiveHost, const std::optional<std::int64_t> &effectivePort,
    const std::shared_ptr<vorn::VornProcessCancellation> &cancellation) const
{
    // A read-only profile's statements run where the server itself refuses writes.
    return run(profile, sql, password, effectiveHost, effectivePort, RunOptions{profile.readOnly, cancellation});
}

// Expects schema, name and kind in that order, with an optional fourth column for the row
// estimate. Natively served engines give an empty list instead of an error, unlike testConnection.
std::vector<SchemaObject> CLIProcessDatabaseDriver::listSchemaObjects(
    const DatabaseConnectionProfile &profile, const std::optional<std::string> &password,
    const std::optional<std::string> &effectiveHost, const std::optional<std::int64_t> &effectivePort) const
{
    if (isServedNatively(profile.engine)) {
        return {};
    }
    const auto result = run(profile, CLISchemaStatements::listing(profile.engine), password, effectiveHost,
                            effectivePort, RunOptions{});
    std::vector<SchemaObject> objects;
    if (result.columns.size() < 3) {
        return objects;
    }
    for (const QueryRowRef row : result.rows) {
        SchemaObject object;
        object.schema = cellText(row, 0);
        object.name = cellText(row, 1);
        // Searching for the word inside the kind covers variants: "MATERIALIZED VIEW" counts as a
        // view, "BASE TABLE" as a table.
        object.kind = vorn::ascii::uppercased(cellText(row, 2)).find("VIEW") != std::string::npos
                          ? SchemaObjectKind::view
                          : SchemaObjectKind::table;
        if (object.kind == SchemaObjectKind::table && result.columns.size() > 3) {
            const std::string rows = cellText(row, 3);
            std::int64_t estimate = 0;
            const auto [end, error] = std::from_chars(rows.data(), rows.data() + rows.size(), estimate);
            // The estimate is kept only if the whole text is a number of zero or more. An empty
            // text or a negative one, such as the -1 PostgreSQL uses for a table not yet analysed,
            // leaves the count unset rather than showing a wrong one.
            if (error == std::errc() && end == rows.data() + rows.size() && estimate >= 0) {
                object.estimatedRowCount = estimate;
                object.rowCountIsEstimate = true;
            }
        }
        objects.push_back(std::move(object));
    }
    return objects;
}

// The column statement is required, so its error reaches the caller. Foreign keys and indexes are
// optional, and a failure there still gives a usable description.
TableSchema CLIProcessDatabaseDriver::describeTable(const DatabaseConnectionProfile &profile,
                                                    const std::optional<std::string> &schemaName,
                                                    const std::string &tableName,
                                                    const std::optional<std::string> &password,
                                                    const std::optional<std::string> &effectiveHost,
                                                    const std::optional<std::int64_t> &effectivePort) const
{
    TableSchema table;
    table.name = tableName;
    table.kind = SchemaObjectKind::table;
    const auto runStatement = [&](const std::string &sql) {
        return run(profile, sql, password, effectiveHost, effectivePort, RunOptions{});
    };
    // An empty schema name counts as none, so that each engine's default applies below.
    const auto given = schemaName && !schemaName->empty() ? schemaName : std::nullopt;
    switch (profile.engine) {
    case DatabaseEngine::sqlite:
    case DatabaseEngine::redis: return table;
    case DatabaseEngine::postgresql: {
        const std::string schema = given.value_or("public");
        table.schema = schema;
        table.columns = parseInfoSchemaColumns(runStatement(CLISchemaStatements::postgreSQLColumns(schema, tableName)));
        table.foreignKeys = parseForeignKeys(
            optionalRun([&] { return runStatement(CLISchemaStatements::postgreSQLForeignKeys(schema, tableName)); }));
        table.indexes = parseIndexes(
            optionalRun([&] { return runStatement(CLISchemaStatements::postgreSQLIndexes(schema, tableName)); }));
        return table;
    }
    case DatabaseEngine::mysql:
        // Without a schema name, the profile's database is what the description shows, while the
        // statements below receive the missing name as it is and have to cope with it.
        table.schema = given.value_or(profile.database);
        table.columns = parseInfoSchemaColumns(runStatement(CLISchemaStatements::mySQLColumns(given, tableName)));
        table.foreignKeys = parseForeignKeys(
            optionalRun([&] { return runStatement(CLISchemaStatements::mySQLForeignKeys(given, tableName)); }));
        return table;
    case DatabaseEngine::duckdb: {
        const std::string schema = given.value_or("main");
        table.schema = schema;
        table.columns = parseInfoSchemaColumns(runStatement(CLISchemaStatements::duckDBColumns(schema, tableName)));
        return table;
    }
    }
    return table;
}

// Cells are taken by position: name, type, nullable, default, primary key flag. With fewer than
// five columns nothing is read, since the fixed indexes below would run past the row.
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
        // The catalogues' spellings of a truth value are all accepted; any other text means not
        // nullable.
        column.isNullable = nullable == "YES" || nullable == "TRUE" || nullable == "1";
        // Tells a missing default from an empty one: null leaves the field unset, while an empty
        // text is kept as the default.
        if (!row.values[3].isNull()) {
            column.defaultValue = cellText(row, 3);
        }
        column.isPrimaryKey = cellText(row, 4) == "1";
        // PostgreSQL's serial columns draw their default from a sequence, as in
        // nextval('orders_id_seq'::regclass).
        column.isAutoIncrement =
            column.defaultValue &&
            vorn::UnicodeText::lowercased(*column.defaultValue).find("nextval") != std::string::npos;
        columns.push_back(std::move(column));
    }
    return columns;
}

// The five cells go into ForeignKeyInfo in its field order, so the statement's column order and
// that struct must change together.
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

namespace {

// The table and filter text of a page or count run, the filter refused unless it is one expression.
struct PageSource {
    // Already quoted, and qualified with the schema when one was given.
    std::string table;
    // Either empty or starting with a blank and WHERE, so it can be put straight after the table
    // name.
    std::string filter;
};

// Throws for a filter that whereClause refuses, before any client is started.
PageSource pageSource(const TablePageRequest &request, DatabaseEngine engine)
{
    const auto schema = request.schema && !request.schema->empty() ? request.schema : std::nullopt;
    return PageSource{quotedQualifiedName(schema, request.table, sqlDialectFor(engine)),
                      request.filter ? CLIClientTextGuard::whereClause(*request.filter, engine) : ""};
}

// Column types whose values the mysql client prints as hex ("0x…"): binary strings, bits and spatial values.
bool isMySQLBinaryType(std::string_view dataType)
{
    static constexpr std::string_view binaryTypes[] = {
        "binary",   "varbinary",  "tinyblob",        "blob",         "mediumblob",
        "longblob", "bit",        "geometry",        "point",        "linestring",
        "polygon",  "multipoint", "multilinestring", "multipolygon", "geometrycollection"};
    const std::string type = vorn::ascii::lowercased(vorn::UnicodeText::trimmed(dataType));
    // Cuts off length and attributes: "varbinary(16)" is compared as "varbinary". Whole names are
    // compared, so "point" and "multipoint" each need their own entry.
    const std::string_view name = std::string_view(type).substr(0, type.find_first_of("( "));
    return std::find(std::begin(binaryTypes), std::end(binaryTypes), name) != std::end(binaryTypes);
}

// Used to pick the primary key columns that need their exact bytes; it has to compare names the
// way isMySQLBinaryType does.
bool isMySQLTextType(std::string_view dataType)
{
    static constexpr std::string_view textTypes[] = {"char",       "varchar",  "tinytext", "text",
                                                     "mediumtext", "longtext", "enum",     "set"};
    const std::string type = vorn::ascii::lowercased(vorn::UnicodeText::trimmed(dataType));
    const std::string_view name = std::string_view(type).substr(0, type.find_first_of("( "));
    return std::find(std::begin(textTypes), std::end(textTypes), name) != std::end(textTypes);
}

// Text key columns, read a second time as their UTF-8 bytes (which the client prints as hex): in XML the
// client prints a NUL as a blank, and a key must name its row exactly.
std::vector<std::string> mySQLExactKeys(const std::vector<TableColumnInfo> &known)
{
    // The order of this list matters: fetchPage appends one extra column per key in this order,
    // and readMySQLExactCells pairs them up by it.
    std::vector<std::string> keys;
    for (const TableColumnInfo &column : known) {
        if (column.isPrimaryKey && isMySQLTextType(column.dataType)) {
            keys.push_back(column.name);
        }
    }
    return keys;
}

// Hex the mysql client printed for a binary value ("0x…"), as its bytes.
std::optional<DBCellValue> bytesOfHex(const DBCellValue &cell)
{
    const auto text = cell.textValue();
    // A null cell or a text without the prefix gives nothing, and the callers then leave the cell
    // as it was.
    return text && text->starts_with("0x") ? DBCellValue::blobFromHex(*text) : std::nullopt;
}

// The page's cells of binary columns as the bytes their hex stands for, and the text keys as the bytes
// read after the table's own columns, which are then dropped.
void readMySQLExactCells(QueryResult &page, const std::vector<std::string> &exactKeys)
{
    // Goes by the data type recorded on each column, so the known columns must have been applied
    // to the page first.
    std::vector<std::size_t> binary;
    for (std::size_t i = 0; i < page.columns.size(); ++i) {
        if (isMySQLBinaryType(page.columns[i].dataType)) {
            binary.push_back(i);
        }
    }
    // Number of the table's own columns. With 5 columns and 2 keys it is 3, and the key bytes sit
    // at 3 and 4. The minimum keeps the unsigned subtraction from wrapping when the page has fewer
    // columns than keys.
    const std::size_t own = page.columns.size() - std::min(page.columns.size(), exactKeys.size());
    std::vector<std::pair<std::size_t, std::size_t>> keys; // (column, its bytes' column)
    for (std::size_t k = 0; k < exactKeys.size() && own + k < page.columns.size(); ++k) {
        for (std::size_t i = 0; i < own; ++i) {
            // The extra column is matched to its key by name, because a key may stand anywhere
            // among the table's own columns.
            if (page.columns[i].name == exactKeys[k]) {
                keys.emplace_back(i, own + k);
                break;
            }
        }
    }
    // Drops the headers of the extra columns; their cells are still needed and go at the end of
    // the row loop.
    if (!exactKeys.empty() && page.columns.size() == own + exactKeys.size()) {
        page.columns.resize(own);
    }
    if ((binary.empty() && keys.empty()) || page.rows.empty()) {
        return;
    }
    QueryRows rows;
    // Each row is copied, changed and collected in a new set that replaces the old one after the
    // loop.
    for (QueryRowRef row : page.rows) {
        QueryRow copy = row.copied();
        for (const std::size_t column : binary) {
            if (column < copy.values.size()) {
                if (auto bytes = bytesOfHex(copy.values[column])) {
                    copy.values[column] = std::move(*bytes);
                }
            }
        }
        for (const auto &[column, bytesColumn] : keys) {
            if (bytesColumn < copy.values.size()) {
                if (const auto bytes = bytesOfHex(copy.values[bytesColumn])) {
                    const auto view = *bytes->blobValue();
                    // Built from pointer and length, so a NUL inside the key survives: 0x610062
                    // becomes the three characters a, NUL and b.
                    copy.values[column] = DBCellValue::text({reinterpret_cast<const char *>(view.data()), view.size()});
                }
            }
        }
        // Has to come after the key bytes were read, since it cuts off the cells that held them.
        copy.values.resize(page.columns.size());
        rows.push_back(std::move(copy));
    }
    page.rows = std::move(rows);
}

} // namespace

// Reads one page in a fixed order: run the statement, fill in missing column names, apply the
// known columns, then restore MySQL's exact cells. The last step depends on the ones before it.
QueryResult CLIProcessDatabaseDriver::fetchPage(const DatabaseConnectionProfile &profile,
                                                const TablePageRequest &request,
                                                const std::optional<std::string> &password,
                                                const std::optional<std::string> &effectiveHost,
                                                const std::optional<std::int64_t> &effectivePort) const
{
    const PageSource source = pageSource(request, profile.engine);
    const std::string order = pageOrderClause(request, request.knownColumns, sqlDialectFor(profile.engine));
    // A limit of 0 or less becomes 1 and a larger one stops at the ceiling; an offset of -20
    // becomes 0.
    const std::int64_t pageLimit = std::clamp<std::int64_t>(request.limit, 1, pageLimitCeiling);
    const std::int64_t pageOffset = std::max<std::int64_t>(request.offset, 0);
    const std::vector<std::string> exactKeys =
        profile.engine == DatabaseEngine::mysql ? mySQLExactKeys(request.knownColumns) : std::vector<std::string>{};
    std::string selected = "*";
    for (const std::string &key : exactKeys) {
        // For a key "code" the list becomes *, CAST(CONVERT(`code` USING utf8mb4) AS BINARY).
        // Converting first yields UTF-8 bytes whatever character set the column uses.
        selected += ", CAST(CONVERT(" + quotedName(key, SQLDialect::mysql) + " USING utf8mb4) AS BINARY)";
    }
    const std::string pageSQL = "SELECT " + selected + " FROM " + source.table + source.filter + order + " LIMIT " +
                                std::to_string(pageLimit) + " OFFSET " + std::to_string(pageOffset) + ";";
    // Pages are read-only even when the profile allows writes, because the filter is free text
    // inside the statement.
    const RunOptions readOnly{true, nullptr};
    auto page = run(profile, pageSQL, password, effectiveHost, effectivePort, readOnly);
    // Has to be noted before the names are filled in below. Those come without extra columns, so
    // with 3 known columns and 1 text key the last real column would otherwise be dropped as the
    // key's bytes.
    const bool readExtraKeys = !page.columns.empty(); // the client names no columns for a page without rows
    std::vector<TableColumnInfo> known = request.knownColumns;
    if (profile.engine == DatabaseEngine::mysql && page.columns.empty() && known.empty()) {
        // The mysql client names no columns for a result without rows; the catalogue does.
        const auto schema = request.schema && !request.schema->empty() ? request.schema : std::nullopt;
        // A failed lookup leaves the empty page without column names instead of failing it.
        const auto described = optionalRun([&] {
            return run(profile, CLISchemaStatements::mySQLColumns(schema, request.table), password, effectiveHost,
                       effectivePort, readOnly);
        });
        if (described) {
            known = parseInfoSchemaColumns(*described);
        }
    }
    // Gives a page without rows its headers, numbered from 0, so that an empty table still shows
    // its columns.
    if (page.columns.empty()) {
        for (const auto &column : known) {
            page.columns.push_back(QueryColumn{static_cast<int>(page.columns.size()), column.name, "", false});
        }
    }
    applyKnownColumns(page, known);
    if (profile.engine == DatabaseEngine::mysql) {
        readMySQLExactCells(page, readExtraKeys ? exactKeys : std::vector<std::string>{});
    }
    return page;
}

// Gives no value when the count fails or cannot be read, so a page can still be shown without a
// total.
std::optional<std::int64_t> CLIProcessDatabaseDriver::countRows(const DatabaseConnectionProfile &profile,
                                                                const TablePageRequest &request,
                                                                const std::optional<std::string> &password,
                                                                const std::optional<std::string> &effectiveHost,
                                                                const std::optional<std::int64_t> &effectivePort) const
{
    // Stands outside optionalRun on purpose of the result: a refused filter throws here, while a
    // failing count statement only yields no value.
    const PageSource source = pageSource(request, profile.engine);
    const std::string countSQL = "SELECT COUNT(*) FROM " + source.table + source.filter + ";";
    const auto count = optionalRun([&] {
        return run(profile, countSQL, password, effectiveHost, effectivePort, RunOptions{true, nullptr});
    });
    if (!count || count->rows.empty() || count->rows.front().values.empty()) {
        return std::nullopt;
    }
    const std::string text = cellText(count->rows.front(), 0);
    // extractTrailingInt looks at the last word alone, so a text such as "about 5" would pass as
    // 5; requiring a single word rules that out.
    const bool decimal = !text.empty() && text.find(' ') == std::string::npos;
    return decimal ? extractTrailingInt(text) : std::nullopt;
}

QueryResult CLIProcessDatabaseDriver::fetchTablePage(
    const DatabaseConnectionProfile &profile, const std::optional<std::string> &schemaName,
    const std::string &tableName, std::int64_t limit, std::int64_t offset, const std::optional<std::string> &orderBy,
    bool ascending, const std::optional<std::string> &whereClause, const std::optional<std::string> &password,
    const std::optional<std::string> &effectiveHost, const std::optional<std::int64_t> &effectivePort) const
{
    // No known columns are passed on, so a MySQL page read this way gets no extra key columns, and
    // an empty one takes its names from the catalogue.
    const TablePageRequest request{.schema = schemaName,
                                   .table = tableName,
                                   .filter = whereClause,
                                   .sortColumn = orderBy,
                                   .ascending = ascending,
                                   .offset = offset,
                                   .limit = limit};
    auto page = fetchPage(profile, request, password, effectiveHost, effectivePort);
    // The count is a separate statement run after the page, so the total can differ from the page
    // if rows change in between. An error in the page means that no count is run.
    page.totalRowCount = countRows(profile, request, password, effectiveHost, effectivePort);
    return page;
}

} // namespace vorndb
