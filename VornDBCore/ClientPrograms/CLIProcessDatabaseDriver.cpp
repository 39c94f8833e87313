#include "VornDBCore/ClientPrograms/CLIProcessDatabaseDriver.h"

#include "VornDBCore/ClientPrograms/CLIClientTextGuard.h"
#include "VornDBCore/ClientPrograms/CLISchemaStatements.h"
#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/SQLTools/SQLIdentifierQuoting.h"
#include "VornKit/Text/ASCIICase.h"
#include "VornKit/Text/UnicodeText.h"

#include <algorithm>
#include <charconv>

namespace vorndb {
namespace {

std::string nativeEngineName(DatabaseEngine engine)
{
    return engine == DatabaseEngine::sqlite ? "SQLite" : "Redis";
}

bool isServedNatively(DatabaseEngine engine)
{
    return engine == DatabaseEngine::sqlite || engine == DatabaseEngine::redis;
}

std::string cellText(QueryRowRef row, std::size_t index)
{
    return row.values[index].displayString();
}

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
        index.isUnique = vorn::ascii::uppercased(definition).find("UNIQUE") != std::string::npos;
        index.isPrimary = vorn::UnicodeText::lowercased(index.name).ends_with("_pkey");
        index.sql = definition;
        indexes.push_back(std::move(index));
    }
    return indexes;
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
        return profile.port >= 1 ? profile.port : fallback;
    };
    const auto marked = [](QueryResult result) {
        result.valuesAreText = true;
        return result;
    };
    switch (profile.engine) {
    case DatabaseEngine::postgresql:
        return marked(runPostgreSQL(profile, host(), port(5432), sql, password, startTime, options));
    case DatabaseEngine::mysql: return marked(runMySQL(profile, host(), port(3306), sql, password, startTime, options));
    case DatabaseEngine::duckdb: return marked(runDuckDB(profile, sql, startTime, options));
    case DatabaseEngine::sqlite:
    case DatabaseEngine::redis: break;
    }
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
    TableSchema table;
    table.name = tableName;
    table.kind = SchemaObjectKind::table;
    const auto runStatement = [&](const std::string &sql) {
        return run(profile, sql, password, effectiveHost, effectivePort, RunOptions{});
    };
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

namespace {

// The table and filter text of a page or count run, the filter refused unless it is one expression.
struct PageSource {
    std::string table;
    std::string filter;
};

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
    const std::string_view name = std::string_view(type).substr(0, type.find_first_of("( "));
    return std::find(std::begin(binaryTypes), std::end(binaryTypes), name) != std::end(binaryTypes);
}

bool isMySQLTextType(std::string_view dataType)
{
    static constexpr std::string_view textTypes[] = {"char",       "varchar",  "tinytext", "text",
                                                     "mediumtext", "longtext", "enum",     "set"};
    const std::string type = vorn::ascii::lowercased(vorn::UnicodeText::trimmed(dataType));
    const std::string_view name = std::string_view(type).substr(0, type.find_first_of("( "));
    return std::find(std::begin(textTypes), std::end(textTypes), name) != std::end(textTypes);
}

// Text columns read a second time as their UTF-8 bytes: in XML the client prints a NUL as a blank. A key
// must name its row exactly, so keys are read as bytes (which the client prints as hex) always; the other
// text columns only where a cell holds a NUL, so that an ordinary page grows by one empty cell a row.
struct MySQLExactTexts {
    std::vector<std::string> keys;
    std::vector<std::string> others;

    std::size_t extraColumns() const { return keys.size() + (others.empty() ? 0 : 1); }
};

MySQLExactTexts mySQLExactTexts(const std::vector<TableColumnInfo> &known)
{
    MySQLExactTexts texts;
    for (const TableColumnInfo &column : known) {
        if (isMySQLTextType(column.dataType)) {
            (column.isPrimaryKey ? texts.keys : texts.others).push_back(column.name);
        }
    }
    return texts;
}

std::string mySQLUTF8Bytes(const std::string &column)
{
    return "CAST(CONVERT(" + quotedName(column, SQLDialect::mysql) + " USING utf8mb4) AS BINARY)";
}

// The select list's extra columns: each key's bytes, then one cell that is NULL unless a cell of the
// other text columns holds a NUL, and then lists their bytes in hex, comma-separated, empty for a cell
// that reads as it is. Each is named short: the client repeats a column's name in every row it prints.
std::string mySQLExactSelection(const MySQLExactTexts &texts)
{
    std::string selected;
    std::size_t named = 0;
    const auto name = [&] { return " AS `" + std::to_string(++named) + "`"; };
    for (const std::string &key : texts.keys) {
        selected += ", " + mySQLUTF8Bytes(key) + name();
    }
    if (!texts.others.empty()) {
        std::string all;
        std::string each;
        for (const std::string &column : texts.others) {
            const std::string bytes = mySQLUTF8Bytes(column);
            all += ", " + bytes;
            each += ", IF(INSTR(" + bytes + ", x'00') > 0, HEX(" + bytes + "), '')";
        }
        selected +=
            ", CASE WHEN INSTR(CONCAT_WS(''" + all + "), x'00') > 0 THEN CONCAT_WS(','" + each + ") END" + name();
    }
    return selected;
}

// Hex the mysql client printed for a binary value ("0x…"), as its bytes.
std::optional<DBCellValue> bytesOfHex(const DBCellValue &cell)
{
    const auto text = cell.textValue();
    return text && text->starts_with("0x") ? DBCellValue::blobFromHex(*text) : std::nullopt;
}

DBCellValue textOfBytes(const DBCellValue &blob)
{
    const auto view = *blob.blobValue();
    return DBCellValue::text({reinterpret_cast<const char *>(view.data()), view.size()});
}

// The column of the page's own columns named `name`, if any.
std::optional<std::size_t> ownColumn(const QueryResult &page, std::size_t own, const std::string &name)
{
    for (std::size_t i = 0; i < own; ++i) {
        if (page.columns[i].name == name) {
            return i;
        }
    }
    return std::nullopt;
}

// The page's cells of binary columns as the bytes their hex stands for, and the text columns as the bytes
// read after the table's own columns, which are then dropped.
void readMySQLExactCells(QueryResult &page, const MySQLExactTexts &texts)
{
    std::vector<std::size_t> binary;
    for (std::size_t i = 0; i < page.columns.size(); ++i) {
        if (isMySQLBinaryType(page.columns[i].dataType)) {
            binary.push_back(i);
        }
    }
    const std::size_t extra = texts.extraColumns();
    const bool extraRead = extra > 0 && page.columns.size() > extra;
    const std::size_t own = extraRead ? page.columns.size() - extra : page.columns.size();
    std::vector<std::pair<std::size_t, std::size_t>> keys; // (column, its bytes' column)
    std::vector<std::optional<std::size_t>> others;        // the columns listed in the last extra cell
    if (extraRead) {
        for (std::size_t k = 0; k < texts.keys.size(); ++k) {
            if (const auto column = ownColumn(page, own, texts.keys[k])) {
                keys.emplace_back(*column, own + k);
            }
        }
        for (const std::string &name : texts.others) {
            others.push_back(ownColumn(page, own, name));
        }
        page.columns.resize(own);
    }
    if ((binary.empty() && !extraRead) || page.rows.empty()) {
        return;
    }
    // Rows are added anew from views of their cells, so a page whose cells all read as they are costs no
    // allocation a row; a replacement lives in `replaced`, reserved so that no view of it moves.
    QueryRows rows;
    std::vector<DBCellView> views;
    std::vector<DBCellValue> replaced;
    replaced.reserve(page.columns.size());
    const auto replace = [&](std::size_t column, DBCellValue value) {
        replaced.push_back(std::move(value));
        views[column] = replaced.back();
    };
    for (QueryRowRef row : page.rows) {
        const QueryCells cells = row.values;
        views.assign(cells.begin(), cells.end());
        replaced.clear();
        for (const std::size_t column : binary) {
            if (column < views.size()) {
                if (auto bytes = bytesOfHex(cells[column])) {
                    replace(column, std::move(*bytes));
                }
            }
        }
        for (const auto &[column, bytesColumn] : keys) {
            if (bytesColumn < views.size()) {
                if (const auto bytes = bytesOfHex(cells[bytesColumn])) {
                    replace(column, textOfBytes(*bytes));
                }
            }
        }
        if (const std::size_t listed = own + texts.keys.size(); !others.empty() && listed < views.size()) {
            if (const auto list = cells[listed].textValue()) {
                std::size_t start = 0;
                for (const auto &column : others) {
                    const std::size_t end = std::min(list->find(',', start), list->size());
                    const std::string_view hex = list->substr(start, end - start);
                    if (!hex.empty() && column) {
                        if (const auto bytes = DBCellValue::blobFromHex(hex)) {
                            replace(*column, textOfBytes(*bytes));
                        }
                    }
                    start = end + 1;
                }
            }
        }
        views.resize(std::min(views.size(), page.columns.size()));
        rows.append(row.id, views, row.rowID);
    }
    page.rows = std::move(rows);
}

} // namespace

QueryResult CLIProcessDatabaseDriver::fetchPage(const DatabaseConnectionProfile &profile,
                                                const TablePageRequest &request,
                                                const std::optional<std::string> &password,
                                                const std::optional<std::string> &effectiveHost,
                                                const std::optional<std::int64_t> &effectivePort) const
{
    const PageSource source = pageSource(request, profile.engine);
    const std::string order = pageOrderClause(request, request.knownColumns, sqlDialectFor(profile.engine));
    const std::int64_t pageLimit = std::clamp<std::int64_t>(request.limit, 1, pageLimitCeiling);
    const std::int64_t pageOffset = std::max<std::int64_t>(request.offset, 0);
    MySQLExactTexts exactTexts =
        profile.engine == DatabaseEngine::mysql ? mySQLExactTexts(request.knownColumns) : MySQLExactTexts{};
    const RunOptions readOnly{true, nullptr};
    const auto runPage = [&] {
        const std::string pageSQL = "SELECT *" + mySQLExactSelection(exactTexts) + " FROM " + source.table +
                                    source.filter + order + " LIMIT " + std::to_string(pageLimit) + " OFFSET " +
                                    std::to_string(pageOffset) + ";";
        return run(profile, pageSQL, password, effectiveHost, effectivePort, readOnly);
    };
    QueryResult page;
    try {
        page = runPage();
    } catch (const DatabaseDriverError &) {
        // A column the description names may have gone since: the page is still read, its other text
        // columns as the client prints them (a staged check of a NUL cell then refuses, never misses).
        if (exactTexts.others.empty()) {
            throw;
        }
        exactTexts.others.clear();
        page = runPage();
    }
    const bool readExtraKeys = !page.columns.empty(); // the client names no columns for a page without rows
    std::vector<TableColumnInfo> known = request.knownColumns;
    if (profile.engine == DatabaseEngine::mysql && page.columns.empty() && known.empty()) {
        // The mysql client names no columns for a result without rows; the catalogue does.
        const auto schema = request.schema && !request.schema->empty() ? request.schema : std::nullopt;
        const auto described = optionalRun([&] {
            return run(profile, CLISchemaStatements::mySQLColumns(schema, request.table), password, effectiveHost,
                       effectivePort, readOnly);
        });
        if (described) {
            known = parseInfoSchemaColumns(*described);
        }
    }
    if (page.columns.empty()) {
        for (const auto &column : known) {
            page.columns.push_back(QueryColumn{static_cast<int>(page.columns.size()), column.name, "", false});
        }
    }
    applyKnownColumns(page, known);
    if (profile.engine == DatabaseEngine::mysql) {
        readMySQLExactCells(page, readExtraKeys ? exactTexts : MySQLExactTexts{});
    }
    return page;
}

std::optional<std::int64_t> CLIProcessDatabaseDriver::countRows(const DatabaseConnectionProfile &profile,
                                                                const TablePageRequest &request,
                                                                const std::optional<std::string> &password,
                                                                const std::optional<std::string> &effectiveHost,
                                                                const std::optional<std::int64_t> &effectivePort) const
{
    const PageSource source = pageSource(request, profile.engine);
    const std::string countSQL = "SELECT COUNT(*) FROM " + source.table + source.filter + ";";
    const auto count = optionalRun([&] {
        return run(profile, countSQL, password, effectiveHost, effectivePort, RunOptions{true, nullptr});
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
