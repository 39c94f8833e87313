#include "VornDBCore/ClientPrograms/MySQLClientProgram.h"

#include "VornDBCore/ClientPrograms/CLIClientScript.h"
#include "VornDBCore/ClientPrograms/CLIClientTextGuard.h"
#include "VornDBCore/ClientPrograms/CLISchemaStatements.h"
#include "VornDBCore/ClientPrograms/MySQLViewCheck.h"
#include "VornDBCore/SQLTools/EngineSQL.h"
#include "VornDBCore/SQLTools/SQLIdentifierQuoting.h"
#include "VornDBCore/SQLTools/StagedKeyPart.h"
#include "VornKit/Text/ASCIICase.h"
#include "VornKit/Text/Hex.h"
#include "VornKit/Text/UnicodeText.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace vorndb {
namespace {

// Debian installs MariaDB's client under the name mysql too, as a link to mariadb.
bool isMariaDBClient(const std::filesystem::path &executable)
{
    std::error_code error;
    const auto resolved = std::filesystem::canonical(executable, error);
    const std::string name = (error ? executable : resolved).filename().string();
    if (name.starts_with("mariadb")) {
        return true;
    }
    try {
        const auto version = vorn::VornProcessRunner::run(executable, {"--version"});
        return version.stdoutString().find("MariaDB") != std::string::npos;
    } catch (const std::exception &) {
        return false;
    }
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

// The name of a column's type ("float" of "float(7,4) unsigned").
std::string typeName(std::string_view dataType)
{
    const std::string type = vorn::ascii::lowercased(vorn::UnicodeText::trimmed(dataType));
    return type.substr(0, type.find_first_of("( "));
}

// Cells read a second time after the table's own columns. Text columns as their UTF-8 bytes: in XML the
// client prints a NUL as a blank. A key must name its row exactly, so keys are read as bytes (which the
// client prints as hex) always; the other text columns only where a cell holds a NUL, so that an ordinary
// page grows by one empty cell a row. FLOAT columns as the double they widen to: the client prints six
// digits, so 1 and 1.0000001 would show alike. INVISIBLE columns, which "*" leaves out, are named first.
// Columns of a character set other than UTF-8 or ASCII, whose texts two stored byte sequences can read
// as (or that stand in for codes with no character), and ENUM and SET columns, whose error value reads as a
// member: each read once more as its stored form, by which a staged change names it.
struct MySQLStoredForm {
    std::string column;
    std::string form; // the StagedKeyPart type
};

struct MySQLExactTexts {
    std::vector<std::string> invisible;
    std::vector<std::string> keys;
    std::vector<std::string> floats;
    std::vector<std::string> others;
    std::vector<MySQLStoredForm> stored;

    std::size_t extraColumns() const { return keys.size() + floats.size() + (others.empty() ? 0 : 1) + stored.size(); }
};

bool readsAsItsBytes(std::string_view characterSet)
{
    const std::string set = vorn::ascii::lowercased(characterSet);
    // latin1 maps each of its bytes to a character of its own (0x81 to U+0081 and so on).
    return set.empty() || set == "utf8mb4" || set == "utf8mb3" || set == "utf8" || set == "ascii" || set == "latin1";
}

MySQLExactTexts mySQLExactTexts(const std::vector<TableColumnInfo> &known)
{
    MySQLExactTexts texts;
    for (const TableColumnInfo &column : known) {
        if (column.isInvisible) {
            texts.invisible.push_back(column.name);
        }
        if (isMySQLTextType(column.dataType)) {
            (column.isPrimaryKey ? texts.keys : texts.others).push_back(column.name);
        } else if (typeName(column.dataType) == "float") {
            texts.floats.push_back(column.name);
        }
        const std::string type = typeName(column.dataType);
        if (type == "enum" || type == "set") {
            texts.stored.push_back({column.name, std::string(memberNumberType)});
        } else if (isMySQLTextType(column.dataType) && !readsAsItsBytes(column.characterSet)) {
            texts.stored.push_back(
                {column.name, std::string(storedBytesType) + column.characterSet + (type == "char" ? " of char" : "")});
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
    for (const std::string &column : texts.invisible) {
        selected += ", " + quotedName(column, SQLDialect::mysql);
    }
    for (const std::string &key : texts.keys) {
        selected += ", " + mySQLUTF8Bytes(key) + name();
    }
    for (const std::string &column : texts.floats) {
        selected += ", CAST(" + quotedName(column, SQLDialect::mysql) + " AS DOUBLE)" + name();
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
    for (const MySQLStoredForm &stored : texts.stored) {
        const std::string column = quotedName(stored.column, SQLDialect::mysql);
        selected += (stored.form == memberNumberType ? ", " + column + " + 0" : ", HEX(" + column + ")") + name();
    }
    return selected;
}

// Hex the mysql client printed for a binary value ("0x…"), as its bytes.
std::optional<DBCellValue> bytesOfHex(const DBCellValue &cell)
{
    const auto text = cell.textValue();
    return text && text->starts_with("0x") ? DBCellValue::blobFromHex(*text) : std::nullopt;
}

// The float a widened double stands for, in the shortest digits that read back as that float.
std::optional<DBCellValue> floatOfDouble(const DBCellValue &cell)
{
    const auto text = cell.textValue();
    double widened = 0;
    if (!text || std::from_chars(text->data(), text->data() + text->size(), widened).ec != std::errc()) {
        return std::nullopt;
    }
    std::array<char, 32> digits{};
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), static_cast<float>(widened));
    return DBCellValue::text(std::string(digits.data(), written.ptr));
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
    std::vector<std::pair<std::size_t, std::size_t>> keys;   // (column, its bytes' column)
    std::vector<std::pair<std::size_t, std::size_t>> floats; // (column, its double's column)
    std::vector<std::optional<std::size_t>> others;          // the columns listed in the last extra cell
    if (extraRead) {
        for (std::size_t k = 0; k < texts.keys.size(); ++k) {
            if (const auto column = ownColumn(page, own, texts.keys[k])) {
                keys.emplace_back(*column, own + k);
            }
        }
        for (std::size_t f = 0; f < texts.floats.size(); ++f) {
            if (const auto column = ownColumn(page, own, texts.floats[f])) {
                floats.emplace_back(*column, own + texts.keys.size() + f);
            }
        }
        for (const std::string &name : texts.others) {
            others.push_back(ownColumn(page, own, name));
        }
        // The stored forms go to the page's side, by row id.
        const std::size_t firstStored = own + texts.keys.size() + texts.floats.size() + (texts.others.empty() ? 0 : 1);
        for (std::size_t s = 0; s < texts.stored.size(); ++s) {
            StoredValueForms forms{texts.stored[s].column, texts.stored[s].form, {}};
            for (const QueryRowRef row : page.rows) {
                if (firstStored + s < row.values.size()) {
                    forms.values.emplace(row.id, row.values[firstStored + s]);
                }
            }
            page.storedForms.push_back(std::move(forms));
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
        for (const auto &[column, doubleColumn] : floats) {
            if (doubleColumn < views.size() && !cells[doubleColumn].isNull()) {
                if (auto exact = floatOfDouble(cells[doubleColumn])) {
                    replace(column, std::move(*exact));
                }
            }
        }
        if (const std::size_t listed = own + texts.keys.size() + texts.floats.size();
            !others.empty() && listed < views.size()) {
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

ClientProgram::Invocation MySQLClientProgram::invocation(const ClientEndpoint &endpoint, bool mariaDBClient,
                                                         bool readOnlyTransaction)
{
    const DatabaseConnectionProfile &profile = endpoint.profile;
    const ServerEndpoint server = endpoint.resolvedServer();
    // XML: the batch form prints NULL and the text 'NULL' alike and column names unescaped. Binary mode
    // turns the client's own commands off for a text read from standard input. Without local-infile the
    // client never reads a file of this machine when a LOAD DATA LOCAL asks for one. Binary values as hex:
    // printed raw, a NUL would read as a blank and bytes that are not UTF-8 as repaired text.
    Invocation invocation;
    invocation.arguments = {"--batch",
                            "--xml",
                            "--binary-mode",
                            "--binary-as-hex",
                            "--local-infile=0",
                            "--default-character-set=utf8mb4",
                            "--connect-timeout=10",
                            "-h",
                            server.host,
                            "-P",
                            std::to_string(server.port)};
    if (!profile.username.empty()) {
        invocation.arguments.insert(invocation.arguments.end(), {"-u", profile.username});
    }
    if (profile.useSSL) {
        // MariaDB's client has no --ssl-mode; its --ssl asks for an encrypted link the same way.
        invocation.arguments.emplace_back(mariaDBClient ? "--ssl" : "--ssl-mode=REQUIRED");
    }
    // One argument, so a name starting with "-" cannot read as an option.
    if (!profile.database.empty()) {
        invocation.arguments.push_back("--database=" + profile.database);
    }
    // For the session, not one transaction, so a COMMIT in the text does not end it.
    if (readOnlyTransaction) {
        invocation.arguments.emplace_back("--init-command=SET SESSION TRANSACTION READ ONLY");
    }
    invocation.environment = vorn::VornProcessRunner::Environment{};
    if (endpoint.password && !endpoint.password->empty()) {
        (*invocation.environment)["MYSQL_PWD"] = *endpoint.password;
    }
    return invocation;
}

void MySQLClientProgram::refuseClientCommands(std::string_view sql) const
{
    CLIClientTextGuard::refuseUnreadableBytes(sql);
    CLIClientTextGuard::refuseMySQLCharacterSetSwitch(sql);
    CLIClientTextGuard::refuseMySQLClientCommands(sql);
}

std::optional<CLIClientScript> MySQLClientProgram::script(const Run &run) const
{
    return CLIClientScript::forMySQL(run.sql);
}

ClientProgram::Invocation MySQLClientProgram::invocationFor(const Run &run,
                                                            const std::filesystem::path &executable) const
{
    const bool mariaDB = run.endpoint.profile.useSSL && isMariaDBClient(executable);
    return invocation(run.endpoint, mariaDB, run.readOnlyTransaction);
}

QueryResult MySQLClientProgram::readOutput(vorn::VornProcessResult &output, const CLIClientScript &script,
                                           const std::string &sql) const
{
    return parseOutput(textOf(output), script, sql);
}

std::string MySQLClientProgram::listingStatement() const
{
    // The fourth column is the catalogue's estimate of a table's rows, read with the listing: counting
    // each table would cost a scan apiece.
    return "SELECT TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE,\n"
           "    CASE WHEN TABLE_TYPE = 'BASE TABLE' THEN TABLE_ROWS END AS estimated_rows\n"
           "FROM information_schema.TABLES\n"
           "WHERE TABLE_SCHEMA = DATABASE()\n"
           "ORDER BY TABLE_TYPE, TABLE_NAME;";
}

std::string MySQLClientProgram::literal(std::string_view name)
{
    return "'" + CLISchemaStatements::literalBody(name, true) + "'";
}

namespace {

// The schema a catalogue row must belong to.
std::string schemaOf(const std::optional<std::string> &schema)
{
    return schema ? MySQLClientProgram::literal(*schema) : "DATABASE()";
}

} // namespace

std::string MySQLClientProgram::columnsStatement(const std::optional<std::string> &schema, std::string_view table)
{
    const std::string where = "TABLE_SCHEMA = " + schemaOf(schema) + " AND TABLE_NAME = " + literal(table);
    return "SELECT COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, COLUMN_DEFAULT,\n"
           "       CASE WHEN COLUMN_KEY = 'PRI' THEN 1 ELSE 0 END AS is_pk,\n"
           "       CASE WHEN EXTRA LIKE '%INVISIBLE%' THEN 1 ELSE 0 END AS is_invisible,\n"
           "       (SELECT e.TRANSACTIONS FROM information_schema.TABLES t JOIN information_schema.ENGINES e\n"
           "        ON e.ENGINE = t.ENGINE WHERE t." +
           where +
           ") AS rolls_back,\n"
           "       CHARACTER_SET_NAME\n"
           "FROM information_schema.COLUMNS\n"
           "WHERE " +
           where +
           "\n"
           "ORDER BY ORDINAL_POSITION;";
}

std::vector<TableColumnInfo> MySQLClientProgram::parseColumns(const QueryResult &result)
{
    std::vector<TableColumnInfo> columns = parseInfoSchemaColumns(result);
    if (result.columns.size() > 5) {
        for (std::size_t i = 0; i < columns.size() && i < result.rows.size(); ++i) {
            columns[i].isInvisible = result.rows[i].values[5].displayString() == "1";
            if (result.columns.size() > 7 && !result.rows[i].values[7].isNull()) {
                columns[i].characterSet = result.rows[i].values[7].displayString();
            }
        }
    }
    return columns;
}

std::string MySQLClientProgram::foreignKeysStatement(const std::optional<std::string> &schema, std::string_view table)
{
    return "SELECT COLUMN_NAME, REFERENCED_TABLE_NAME, REFERENCED_COLUMN_NAME, 'NO ACTION', 'NO ACTION'\n"
           "FROM information_schema.KEY_COLUMN_USAGE\n"
           "WHERE TABLE_SCHEMA = " +
           schemaOf(schema) +
           "\n"
           "  AND TABLE_NAME = " +
           literal(table) +
           "\n"
           "  AND REFERENCED_TABLE_NAME IS NOT NULL;";
}

TableSchema MySQLClientProgram::describeTable(const StatementRunner &runner, const DatabaseConnectionProfile &profile,
                                              const std::optional<std::string> &given,
                                              const std::string &tableName) const
{
    const auto runStatement = [&](const std::string &sql) { return runner(sql, false); };
    TableSchema table;
    table.name = tableName;
    table.kind = SchemaObjectKind::table;
    table.schema = given.value_or(profile.database);
    const QueryResult columns = runStatement(columnsStatement(given, tableName));
    table.columns = parseColumns(columns);
    if (columns.columns.size() > 6 && !columns.rows.empty()) {
        // A table of MyISAM, Aria, MEMORY and the like keeps each statement as it runs.
        const DBCellValue &rollsBack = columns.rows[0].values[6];
        table.rollsBack = rollsBack.isNull() ? std::nullopt : std::optional(rollsBack.displayString() == "YES");
    }
    table.foreignKeys =
        parseForeignKeys(optionalRun([&] { return runStatement(foreignKeysStatement(given, tableName)); }));
    return table;
}

QueryResult MySQLClientProgram::fetchPage(const StatementRunner &runner, const TablePageRequest &request,
                                          std::int64_t limit, std::int64_t offset) const
{
    MySQLExactTexts exactTexts = mySQLExactTexts(request.knownColumns);
    QueryResult page;
    std::string pageSQL = pageStatement(request, engine(), mySQLExactSelection(exactTexts), limit, offset);
    try {
        page = runner(pinned(pageSQL), true);
    } catch (const DatabaseDriverError &) {
        // A column the description names may have gone since: the page is still read, its other text
        // columns as the client prints them (a staged check of a NUL cell then refuses, never misses).
        if (exactTexts.others.empty()) {
            throw;
        }
        exactTexts.others.clear();
        pageSQL = pageStatement(request, engine(), mySQLExactSelection(exactTexts), limit, offset);
        page = runner(pinned(pageSQL), true);
    }
    page.executedSQL = pageSQL;
    const bool readExtraKeys = !page.columns.empty(); // the client names no columns for a page without rows
    std::vector<TableColumnInfo> known = request.knownColumns;
    if (page.columns.empty() && known.empty()) {
        // The mysql client names no columns for a result without rows; the catalogue does.
        const auto schema = request.schema && !request.schema->empty() ? request.schema : std::nullopt;
        const auto described = optionalRun([&] { return runner(columnsStatement(schema, request.table), true); });
        if (described) {
            known = parseColumns(*described);
        }
    }
    nameColumns(page, known);
    readMySQLExactCells(page, readExtraKeys ? exactTexts : MySQLExactTexts{});
    return page;
}

std::vector<ClientProgram::CheckedLine> MySQLClientProgram::stagedCheckedStatement(const StagedStatement &statement,
                                                                                   const std::string &mark,
                                                                                   const std::string &) const
{
    // The locking count keeps the row from going away before the statement runs. MySQL reports an
    // UPDATE's changed rows, not its matched ones, so the count comes first.
    const StagedRowTarget &target = *statement.target;
    const std::string count = "(SELECT COUNT(*) FROM " +
                              quotedQualifiedName(target.schema, target.tableName, sqlDialectFor(engine())) +
                              " WHERE " + target.condition(engine()) + " FOR UPDATE)";
    std::vector<CheckedLine> lines;
    for (const auto &[condition, changed] : {std::pair{" = 0", 0}, std::pair{" > 1", 2}}) {
        lines.push_back({"SELECT '" + mark + std::to_string(changed) +
                             "' FROM DUAL WHERE (SELECT 1 UNION ALL SELECT 2 FROM DUAL WHERE " + count + condition +
                             ") = 0;",
                         changed});
    }
    lines.push_back({statement.sql, std::nullopt});
    if (statement.sql.starts_with("UPDATE ")) {
        // The server counts an UPDATE's changed rows: none, for a row there as read, means its values were
        // already stored or a BEFORE UPDATE trigger set them back. Only a table with such a trigger is
        // refused, as kept by the server.
        // Names as hex: the statement runs under the server's modes, NO_BACKSLASH_ESCAPES among them.
        const auto hexName = [](std::string_view name) {
            return "CONVERT(X'" + vorn::hexText(name) + "' USING utf8mb4)";
        };
        const std::string schema =
            target.schema && !target.schema->empty() ? hexName(*target.schema) : std::string("DATABASE()");
        lines.push_back({"SELECT 1 FROM DUAL WHERE (SELECT 1 UNION ALL SELECT 2 FROM DUAL WHERE ROW_COUNT() = 0 AND "
                         "EXISTS (SELECT 1 FROM information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA = " +
                             schema + " AND EVENT_OBJECT_TABLE = " + hexName(target.tableName) +
                             " AND EVENT_MANIPULATION = 'UPDATE' AND ACTION_TIMING = 'BEFORE')) = 0;",
                         StagedRowTarget::keptByServer});
    }
    return lines;
}

void MySQLClientProgram::admitReadOnly(const MessagesRunner &, const StatementRunner &runner,
                                       std::string_view sql) const
{
    MySQLViewCheck::admit(runner, sql);
}

// The table itself, or a view the filter reads, may be a view whose definition calls functions; the sort
// names only its columns.
void MySQLClientProgram::admitReadOnlyPage(const MessagesRunner &, const StatementRunner &runner,
                                           const TablePageRequest &request) const
{
    MySQLViewCheck::admit(runner, "SELECT * FROM " + pageSource(request, DatabaseEngine::mysql));
}

} // namespace vorndb
