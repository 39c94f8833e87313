#include "VornDBCore/ClientPrograms/PostgreSQLClientProgram.h"

#include "VornDBCore/ClientPrograms/CLIClientScript.h"
#include "VornDBCore/ClientPrograms/CLIClientTextGuard.h"
#include "VornDBCore/ClientPrograms/CLISchemaStatements.h"
#include "VornDBCore/ClientPrograms/PostgreSQLReadOnlyCheck.h"
#include "VornDBCore/SQLTools/SQLIdentifierQuoting.h"
#include "VornKit/Text/ASCIICase.h"
#include "VornKit/Text/UnicodeText.h"

#include <algorithm>
#include <charconv>

namespace vorndb {
namespace {

std::vector<IndexInfo> parseIndexes(const std::optional<QueryResult> &result)
{
    std::vector<IndexInfo> indexes;
    if (!result || result->columns.size() < 2) {
        return indexes;
    }
    for (const QueryRowRef row : result->rows) {
        IndexInfo index;
        index.name = row.values[0].displayString();
        const std::string definition = row.values[1].displayString();
        index.isUnique = vorn::ascii::uppercased(definition).find("UNIQUE") != std::string::npos;
        index.isPrimary = vorn::UnicodeText::lowercased(index.name).ends_with("_pkey");
        index.sql = definition;
        indexes.push_back(std::move(index));
    }
    return indexes;
}

// The page's last column, the rows' versions read with them, moved into each row's rowID; a page whose
// last column is not that one is left as it is.
void takeRowVersions(QueryResult &page)
{
    if (page.columns.empty() || page.columns.back().name != "xmin") {
        return;
    }
    const std::size_t own = page.columns.size() - 1;
    page.columns.pop_back();
    QueryRows rows;
    std::vector<DBCellView> views;
    for (const QueryRowRef row : page.rows) {
        const QueryCells cells = row.values;
        std::optional<std::int64_t> version;
        if (cells.size() > own) {
            const std::string text = cells[own].displayString();
            std::int64_t number = 0;
            if (const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
                error == std::errc() && end == text.data() + text.size()) {
                version = number;
            }
        }
        views.assign(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(std::min(own, cells.size())));
        rows.append(row.id, views, version);
    }
    page.rows = std::move(rows);
    page.rowVersionColumn = "xmin";
}

bool isByteaType(std::string_view dataType)
{
    return vorn::ascii::lowercased(dataType) == "bytea";
}

// A bytea value as psql prints it under bytea_output=hex ("\x" and two lowercase digits a byte), as its
// bytes; any other text is left as it reads.
std::optional<DBCellValue> byteaBytes(const DBCellValue &cell)
{
    const auto text = cell.textValue();
    if (!text || !text->starts_with("\\x")) {
        return std::nullopt;
    }
    const std::string_view digits = text->substr(2);
    const bool hex = std::all_of(digits.begin(), digits.end(),
                                 [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    return hex ? DBCellValue::blobFromHex(digits) : std::nullopt;
}

} // namespace

ClientProgram::Invocation PostgreSQLClientProgram::invocation(const ClientEndpoint &endpoint, bool readOnlyTransaction)
{
    const DatabaseConnectionProfile &profile = endpoint.profile;
    const ServerEndpoint server = endpoint.resolvedServer();
    // Quiet: no command tags, so a statement without a result set prints nothing at all. Never a password
    // prompt: without a terminal psql would read the answer from the statements on standard input. Errors
    // carry their SQLSTATE, which is what the history keeps of an error raised by the database's own code.
    Invocation invocation;
    invocation.arguments = {"-X", "-w",
                            "-q", "--csv",
                            "-v", "ON_ERROR_STOP=1",
                            "-v", "VERBOSITY=verbose",
                            "-h", server.host,
                            "-p", std::to_string(server.port)};
    if (!profile.username.empty()) {
        invocation.arguments.insert(invocation.arguments.end(), {"-U", profile.username});
    }

    // UTF-8 from the first byte: without it psql takes the server's default, and under SJIS, BIG5 or GBK
    // it reads a "\\" after another byte as half of a character, not as the quote or command we saw.
    vorn::VornProcessRunner::Environment environment{{"PGCLIENTENCODING", "UTF8"},
                                                     {"PGCONNECT_TIMEOUT", "10"},
                                                     {"PGSSLMODE", profile.useSSL ? "require" : "prefer"}};
    if (endpoint.password && !endpoint.password->empty()) {
        environment["PGPASSWORD"] = *endpoint.password;
    }
    // In the environment, not after "-d": psql reads a "-d" value holding "=" as a whole connection
    // string, which could send the password to another server.
    if (!profile.database.empty()) {
        environment["PGDATABASE"] = profile.database;
    }
    // Floats at round-trip precision and bytea in one form whatever the role or database sets: a key read
    // with fewer digits names another row, and escape-form bytea reads differently per setting.
    std::string options = "-c extra_float_digits=3 -c bytea_output=hex";
    if (readOnlyTransaction) {
        options += " -c default_transaction_read_only=on";
    }
    environment["PGOPTIONS"] = std::move(options);
    invocation.environment = std::move(environment);
    return invocation;
}

void PostgreSQLClientProgram::refuseClientCommands(std::string_view sql) const
{
    CLIClientTextGuard::refuseUnreadableBytes(sql);
    CLIClientTextGuard::refusePostgreSQLCharacterSetSetting(sql);
    CLIClientTextGuard::refusePsqlCommands(sql);
}

std::optional<CLIClientScript> PostgreSQLClientProgram::script(const Run &run) const
{
    // The user's own statements are described first, so their results carry the engine's column types (a
    // number exported as a number); the driver's own reads know their columns already.
    auto script = CLIClientScript::forPostgreSQL(
        run.sql, run.readOnlyTransaction,
        run.canonicalForms ? CLIClientScript::Forms::canonical : CLIClientScript::Forms::session, !run.canonicalForms);
    return script.statementCount == 0 ? std::nullopt : std::optional(std::move(script));
}

ClientProgram::Invocation PostgreSQLClientProgram::invocationFor(const Run &run, const std::filesystem::path &) const
{
    return invocation(run.endpoint, run.readOnlyTransaction);
}

QueryResult PostgreSQLClientProgram::readOutput(vorn::VornProcessResult &output, const CLIClientScript &script,
                                                const std::string &sql) const
{
    // As the bytes came: a SQL_ASCII database's text is its bytes, which a repair would turn into another
    // value (possibly another row's key). Every other database is converted to valid UTF-8 by the server.
    return parseOutput(output.stdout, script, sql);
}

std::string PostgreSQLClientProgram::listingStatement() const
{
    // The fourth column is the catalogue's estimate of a table's rows, read with the listing: counting
    // each table would cost a scan apiece. reltuples is -1 for a table never analysed: no estimate then.
    return "SELECT t.table_schema, t.table_name, t.table_type,\n"
           "    CASE WHEN c.reltuples >= 0 THEN c.reltuples::bigint END AS estimated_rows\n"
           "FROM information_schema.tables t\n"
           "LEFT JOIN pg_catalog.pg_namespace n ON n.nspname = t.table_schema\n"
           "LEFT JOIN pg_catalog.pg_class c\n"
           "  ON c.relnamespace = n.oid AND c.relname = t.table_name AND c.relkind IN ('r', 'p')\n"
           "WHERE t.table_schema NOT IN ('pg_catalog', 'information_schema')\n"
           "ORDER BY t.table_schema, t.table_type, t.table_name;";
}

// A name with a backslash goes as an escape string with the backslash doubled: a plain literal would
// read otherwise under standard_conforming_strings = off, and psql's reading with it.
std::string PostgreSQLClientProgram::literal(std::string_view name)
{
    if (name.find('\\') != std::string_view::npos) {
        return "E'" + CLISchemaStatements::literalBody(name, true) + "'";
    }
    return "'" + CLISchemaStatements::literalBody(name, false) + "'";
}

std::string PostgreSQLClientProgram::columnsStatement(std::string_view schema, std::string_view table)
{
    return std::string("SELECT\n"
                       "    c.column_name,\n"
                       "    c.data_type,\n"
                       "    c.is_nullable,\n"
                       "    c.column_default,\n") +
           CLISchemaStatements::primaryKeyFlag +
           "FROM information_schema.columns c\n"
           "WHERE c.table_schema = " +
           literal(schema) + " AND c.table_name = " + literal(table) +
           "\n"
           "ORDER BY c.ordinal_position;";
}

// From the catalogue itself: the information schema pairs the columns of a key of several columns as a
// cross product, while conkey and confkey list them position by position.
std::string PostgreSQLClientProgram::foreignKeysStatement(std::string_view schema, std::string_view table)
{
    return "SELECT\n"
           "    a.attname AS column_name,\n"
           "    rt.relname AS ref_table,\n"
           "    ra.attname AS ref_column,\n"
           "    CASE con.confupdtype WHEN 'r' THEN 'RESTRICT' WHEN 'c' THEN 'CASCADE' WHEN 'n' THEN 'SET NULL'\n"
           "        WHEN 'd' THEN 'SET DEFAULT' ELSE 'NO ACTION' END AS update_rule,\n"
           "    CASE con.confdeltype WHEN 'r' THEN 'RESTRICT' WHEN 'c' THEN 'CASCADE' WHEN 'n' THEN 'SET NULL'\n"
           "        WHEN 'd' THEN 'SET DEFAULT' ELSE 'NO ACTION' END AS delete_rule\n"
           "FROM pg_constraint con\n"
           "JOIN pg_class t ON t.oid = con.conrelid\n"
           "JOIN pg_namespace n ON n.oid = t.relnamespace\n"
           "JOIN pg_class rt ON rt.oid = con.confrelid\n"
           "CROSS JOIN LATERAL unnest(con.conkey, con.confkey) WITH ORDINALITY AS k(attnum, refattnum, position)\n"
           "JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = k.attnum\n"
           "JOIN pg_attribute ra ON ra.attrelid = con.confrelid AND ra.attnum = k.refattnum\n"
           "WHERE con.contype = 'f'\n"
           "  AND n.nspname = " +
           literal(schema) +
           "\n"
           "  AND t.relname = " +
           literal(table) +
           "\n"
           "ORDER BY con.conname, k.position;";
}

std::string PostgreSQLClientProgram::indexesStatement(std::string_view schema, std::string_view table)
{
    return "SELECT indexname, indexdef\n"
           "FROM pg_indexes\n"
           "WHERE schemaname = " +
           literal(schema) + " AND tablename = " + literal(table) + ";";
}

TableSchema PostgreSQLClientProgram::describeTable(const StatementRunner &runner, const DatabaseConnectionProfile &,
                                                   const std::optional<std::string> &given,
                                                   const std::string &tableName) const
{
    const auto runStatement = [&](const std::string &sql) { return runner(sql, false); };
    TableSchema table;
    table.name = tableName;
    table.kind = SchemaObjectKind::table;
    const std::string schema = given.value_or("public");
    table.schema = schema;
    table.columns = parseInfoSchemaColumns(runStatement(columnsStatement(schema, tableName)));
    table.foreignKeys =
        parseForeignKeys(optionalRun([&] { return runStatement(foreignKeysStatement(schema, tableName)); }));
    table.indexes = parseIndexes(optionalRun([&] { return runStatement(indexesStatement(schema, tableName)); }));
    return table;
}

QueryResult PostgreSQLClientProgram::fetchPage(const StatementRunner &runner, const TablePageRequest &request,
                                               std::int64_t limit, std::int64_t offset) const
{
    // The version tells a row written again by another client, even with the very bytes it had.
    QueryResult page;
    try {
        page = runner(pageStatement(request, engine(), ", xmin", limit, offset), true);
        takeRowVersions(page);
        nameColumns(page, request.knownColumns);
    } catch (const DatabaseDriverError &) {
        // A view or a foreign table has no version to read.
        page = ClientProgram::fetchPage(runner, request, limit, offset);
    }
    // Bytes by the catalogue's type, never by the look of a text: a text column may hold "\x41" too.
    decodeColumns(page, columnsOfType(page, isByteaType), byteaBytes);
    return page;
}

std::vector<ClientProgram::CheckedLine>
PostgreSQLClientProgram::stagedCheckedStatement(const StagedStatement &statement, const std::string &mark,
                                                const std::string &nonce) const
{
    // Columns win over the block's variable, whatever a table's columns are called. A row still there as
    // it was read after no row changed was kept by the server (a BEFORE trigger, a row-level policy).
    const std::string quote = "$vorndb_" + nonce + "$";
    const StagedRowTarget &target = *statement.target;
    const std::string table = quotedQualifiedName(target.schema, target.tableName, sqlDialectFor(engine()));
    return {{"DO " + quote + "\n#variable_conflict use_column\nDECLARE vorndb_changed bigint;\nBEGIN\n" +
                 statement.sql +
                 "\nGET DIAGNOSTICS vorndb_changed = ROW_COUNT;\nIF vorndb_changed = 0 THEN PERFORM 1 FROM " + table +
                 " WHERE " + target.condition(engine()) +
                 ";\nIF FOUND THEN vorndb_changed = " + std::to_string(StagedRowTarget::keptByServer) +
                 "; END IF;\nEND IF;\nIF vorndb_changed <> 1 THEN RAISE EXCEPTION '" + mark +
                 "%', vorndb_changed; END IF;\nEND " + quote + ";",
             std::nullopt}};
}

void PostgreSQLClientProgram::admitReadOnly(const MessagesRunner &inspect, const StatementRunner &runner,
                                            std::string_view sql) const
{
    PostgreSQLReadOnlyCheck::admit(inspect, runner, sql);
}

void PostgreSQLClientProgram::admitReadOnlyPage(const MessagesRunner &inspect, const StatementRunner &runner,
                                                const TablePageRequest &request) const
{
    PostgreSQLReadOnlyCheck::admit(inspect, runner,
                                   "SELECT * FROM " + pageSource(request, DatabaseEngine::postgresql) +
                                       pageOrderClause(request, request.knownColumns, SQLDialect::postgresql));
}

} // namespace vorndb
