#include "VornDBCore/ClientPrograms/DuckDBClientProgram.h"

#include "VornDBCore/ClientPrograms/CLIClientTextGuard.h"
#include "VornDBCore/ClientPrograms/CLIProcessDatabaseDriver.h"
#include "VornDBCore/ClientPrograms/CLISchemaStatements.h"
#include "VornDBCore/SQLTools/SQLIdentifierQuoting.h"
#include "VornKit/Text/ASCIICase.h"

#include <algorithm>
#include <cctype>

namespace vorndb {
namespace {

// A list, array, struct, map or union, by the type the catalogue gives it.
bool isNestedType(std::string_view dataType)
{
    const std::string type = vorn::ascii::lowercased(dataType);
    return type.find('[') != std::string::npos || type.starts_with("struct") || type.starts_with("map") ||
           type.starts_with("union");
}

bool isBlobType(std::string_view dataType)
{
    const std::string type = vorn::ascii::lowercased(dataType);
    return type == "blob" || type == "bytea" || type == "binary" || type == "varbinary";
}

// The select list's replacement of each nested column by its text and of each binary column by its
// hexadecimal digits: the client prints a nested cell as JSON (or not at all), a form no literal of its
// type reads back, and bytes as an escaped text of its own; the engine's own text names them exactly.
std::string replacedColumns(const std::vector<TableColumnInfo> &known)
{
    std::string replaced;
    for (const TableColumnInfo &column : known) {
        const std::string name = quotedName(column.name, SQLDialect::duckdb);
        if (isNestedType(column.dataType)) {
            replaced += (replaced.empty() ? "" : ", ") + std::string("CAST(") + name + " AS VARCHAR) AS " + name;
        } else if (isBlobType(column.dataType)) {
            replaced += (replaced.empty() ? "" : ", ") + std::string("hex(") + name + ") AS " + name;
        }
    }
    return replaced.empty() ? replaced : " REPLACE (" + replaced + ")";
}

// A binary cell read as hex(), as its bytes.
std::optional<DBCellValue> bytesOfHex(const DBCellValue &cell)
{
    const auto text = cell.textValue();
    const auto isDigit = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    if (!text || !std::all_of(text->begin(), text->end(), isDigit)) {
        return std::nullopt;
    }
    return DBCellValue::blobFromHex(*text);
}

} // namespace

ClientProgram::Invocation DuckDBClientProgram::invocation(const DatabaseConnectionProfile &profile)
{
    std::string database = profile.filePath.value_or("");
    if (database.empty()) {
        database = ":memory:";
    } else if (database.starts_with('-')) {
        database = "./" + database; // never read as an option
    }
    // The statements come on standard input: -bail stops the client at the first failing chunk, so a
    // chunk its line reader cut inside a quoted run (which the engine refuses) is the last it reads.
    Invocation invocation;
    invocation.arguments = {"-json", "-bail"};
    if (profile.readOnly && database != ":memory:") {
        invocation.arguments.emplace_back("-readonly");
    }
    invocation.arguments.push_back(database);
    return invocation;
}

void DuckDBClientProgram::refuseClientCommands(std::string_view sql) const
{
    CLIClientTextGuard::refuseUnreadableBytes(sql);
    CLIClientTextGuard::refuseDuckDBCommandLines(sql);
}

QueryResult DuckDBClientProgram::run(const Run &run) const
{
    refuseClientCommands(run.sql);
    const auto executable = run.executable();
    const auto given = invocation(run.profile);
    // A read-only profile's engine reaches nothing outside its database: no file, URL, extension or
    // attached database, read or written. The setting cannot be turned back on in the same run.
    const std::string_view closedOff = run.profile.readOnly ? "SET enable_external_access = false;\n" : "";
    const auto output = start(executable, given, run.cancellation, std::string(closedOff) + run.sql + "\n");
    auto result = CLIProcessDatabaseDriver::parseDuckDBJSONOutput(output.stdout, run.sql);
    result.executionMs = millisecondsSince(run.startTime);
    return result;
}

std::string DuckDBClientProgram::listingStatement() const
{
    // The fourth column is the engine's own estimate of a table's rows, kept with the table: counting each
    // table would cost a scan apiece.
    return "SELECT t.table_schema, t.table_name, t.table_type, d.estimated_size AS estimated_rows\n"
           "FROM information_schema.tables t\n"
           "LEFT JOIN duckdb_tables() d ON d.database_name = t.table_catalog AND d.schema_name = t.table_schema\n"
           "    AND d.table_name = t.table_name\n"
           "WHERE t.table_schema NOT IN ('pg_catalog', 'information_schema')\n"
           "ORDER BY t.table_schema, t.table_name;";
}

std::string DuckDBClientProgram::literal(std::string_view name)
{
    return "'" + CLISchemaStatements::literalBody(name, false) + "'";
}

std::string DuckDBClientProgram::columnsStatement(std::string_view schema, std::string_view table)
{
    return std::string("SELECT c.column_name, c.data_type, c.is_nullable, c.column_default,\n") +
           CLISchemaStatements::primaryKeyFlag +
           "FROM information_schema.columns c\n"
           "WHERE c.table_schema = " +
           literal(schema) + " AND c.table_name = " + literal(table) +
           "\n"
           "ORDER BY c.ordinal_position;";
}

TableSchema DuckDBClientProgram::describeTable(const StatementRunner &runner, const DatabaseConnectionProfile &,
                                               const std::optional<std::string> &given,
                                               const std::string &tableName) const
{
    TableSchema table;
    table.name = tableName;
    table.kind = SchemaObjectKind::table;
    const std::string schema = given.value_or("main");
    table.schema = schema;
    table.columns =
        CLIProcessDatabaseDriver::parseInfoSchemaColumns(runner(columnsStatement(schema, tableName), false));
    return table;
}

QueryResult DuckDBClientProgram::fetchPage(const StatementRunner &runner, const TablePageRequest &request,
                                           std::int64_t limit, std::int64_t offset) const
{
    const std::string replaced = replacedColumns(request.knownColumns);
    if (!replaced.empty()) {
        try {
            QueryResult page = runner(pageStatement(request, engine(), replaced, limit, offset), true);
            nameColumns(page, request.knownColumns);
            decodeColumns(page, columnsOfType(page, isBlobType), bytesOfHex);
            return page;
        } catch (const DatabaseDriverError &) {
            // A column the description names may have gone since: the page is read as the client prints
            // it (a staged check of a nested cell then refuses, never misses; bytes stay text).
        }
    }
    return ClientProgram::fetchPage(runner, request, limit, offset);
}

std::vector<ClientProgram::CheckedLine> DuckDBClientProgram::stagedCheckedStatement(const StagedStatement &statement,
                                                                                    const std::string &mark,
                                                                                    const std::string &) const
{
    const StagedRowTarget &target = *statement.target;
    const std::string table = quotedQualifiedName(target.schema, target.tableName, sqlDialectFor(engine()));
    return {{"SELECT CASE WHEN vorndb_rows = 1 THEN NULL ELSE error(concat('" + mark +
                 "', vorndb_rows)) END FROM (SELECT count(*) AS vorndb_rows FROM " + table + " WHERE " +
                 target.condition(engine()) + ") AS vorndb_check;",
             std::nullopt},
            {statement.sql, std::nullopt}};
}

} // namespace vorndb
