/*
 * Runs SQL through an engine's command-line client and turns the output into a QueryResult. The
 * steps common to the engines are here, while the script, the command line and the reading of the
 * output are asked of the program that forEngine picks. Those program objects are constant and
 * shared, so what belongs to a single run travels in its Run argument. Around this stand helpers
 * for the engine programs: they write page statements, put names and types on a page, decode cells
 * and read catalogue results.
 */
#include "VornDBCore/ClientPrograms/ClientProgram.h"

#include "VornDBCore/ClientPrograms/CLIClientTextGuard.h"
#include "VornDBCore/ClientPrograms/DuckDBClientProgram.h"
#include "VornDBCore/ClientPrograms/MySQLClientProgram.h"
#include "VornDBCore/ClientPrograms/PostgreSQLClientProgram.h"
#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/SQLTools/SQLIdentifierQuoting.h"
#include "VornKit/Text/ASCIICase.h"
#include "VornKit/Text/UnicodeText.h"
#include "VornKit/Text/Utf8.h"

namespace vorndb {
namespace {

// The mysql client repeats a failing statement between two rules of dashes before its error: the
// statement is the user's own text (secrets included), and the error says enough without it.
std::string withoutEchoedStatement(const std::string &message)
{
    static constexpr std::string_view rule = "--------------\n";
    std::string_view text = message;
    if (text.starts_with(rule)) {
        // The search starts at the opening rule's own line break, so a closing rule directly after
        // it is found too. Without a closing rule the message stays whole.
        if (const auto close = text.find("\n" + std::string(rule), rule.size() - 1); close != std::string_view::npos) {
            text.remove_prefix(close + 1 + rule.size());
        }
    }
    // psql's verbose errors end with the place in the server's source: of no use to the user.
    std::string kept;
    for (std::size_t pos = 0; pos < text.size();) {
        // A last line without a break ends at the text's end; `pos` then passes the size and the
        // loop stops. The extra break this adds is trimmed off below.
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        const std::string_view line = text.substr(pos, end - pos);
        if (!line.starts_with("LOCATION:  ")) {
            kept.append(line);
            kept.push_back('\n');
        }
        pos = end + 1;
    }
    return std::string(vorn::UnicodeText::trimmed(kept));
}

// The index is not checked: both parsers below first make sure that the result has five columns.
std::string cellText(QueryRowRef row, std::size_t index)
{
    return row.values[index].displayString();
}

} // namespace

const ClientProgram *ClientProgram::forEngine(DatabaseEngine engine)
{
    // Built at the first call and kept until the process ends, so callers may hold the pointer and
    // must not delete it.
    static const PostgreSQLClientProgram postgreSQL;
    static const MySQLClientProgram mySQL;
    static const DuckDBClientProgram duckDB;
    switch (engine) {
    case DatabaseEngine::postgresql: return &postgreSQL;
    case DatabaseEngine::mysql: return &mySQL;
    case DatabaseEngine::duckdb: return &duckDB;
    // These engines have no client program, so callers must be ready for null.
    case DatabaseEngine::sqlite:
    case DatabaseEngine::redis: break;
    }
    return nullptr;
}

QueryResult ClientProgram::run(const Run &run) const
{
    const auto framed = script(run);
    if (!framed) {
        QueryResult nothing; // only blanks and comments, as the SQLite session runs them
        nothing.executedSQL = run.sql;
        nothing.valuesAreText = true;
        return nothing;
    }
    // Asked for only once there is something to run: a text of blanks and comments needs no
    // installed client.
    const auto executable = run.executable();
    const Invocation given = invocationFor(run, executable);
    // The client reads the script from a view of `framed->input`, so `framed` must live until the
    // run has ended. More of the standard error is kept when the caller wants the server's
    // messages.
    auto output = vorn::VornProcessRunner::run(
        executable, given.arguments,
        {.environment = given.environment,
         .captureFullStdout = true,
         .cancellation = run.cancellation,
         .stdoutLimit = outputLimit,
         .stderrTail = run.serverMessages != nullptr ? messagesLimit : vorn::VornProcessRunner::tailLimit,
         .standardInput = std::string_view(framed->input)});
    if (output.exitCode != 0) {
        std::string message = clientMessage(output);
        // Read while `message` still has its text, which is moved away in the next statement.
        auto fields = fieldsLineOfFailedExit(message);
        throw DatabaseDriverError::queryFailed(std::move(message), std::move(fields));
    }
    // Read first: a client that stops at a failed statement by itself says so in its output, and its
    // messages are then the error's.
    QueryResult result = readOutput(output, *framed, run.sql);
    // Reached only when the output was read without an error; otherwise the caller's string is
    // left untouched.
    if (run.serverMessages != nullptr) {
        *run.serverMessages = std::move(output.stderr);
    }
    // Counted from the caller's start time, so the client's launch and the reading of its output
    // are included.
    result.executionMs = std::chrono::duration<double, std::milli>(Clock::now() - run.startTime).count();
    result.valuesAreText = true;
    return result;
}

std::string ClientProgram::clientMessage(const vorn::VornProcessResult &output)
{
    return withoutEchoedStatement(output.stderrString());
}

std::string ClientProgram::textOf(vorn::VornProcessResult &output)
{
    // Valid text is moved out to spare a copy of what may be a large output, so `output.stdout`
    // must not be read after this call.
    return vorn::utf8::isValid(output.stdout) ? std::move(output.stdout) : output.stdoutString();
}

std::string ClientProgram::pageSource(const TablePageRequest &request, DatabaseEngine engine)
{
    // An empty schema counts as none; otherwise the table would be qualified with an empty name.
    const auto schema = request.schema && !request.schema->empty() ? request.schema : std::nullopt;
    std::string filter;
    if (request.filter) {
        // An engine served in process is held to the strictest reading.
        const ClientProgram *client = forEngine(engine);
        filter = client ? client->whereClause(*request.filter)
                        : CLIClientTextGuard::whereClause(*request.filter, sqlDialectFor(engine), true);
    }
    return quotedQualifiedName(schema, request.table, sqlDialectFor(engine)) + filter;
}

std::string ClientProgram::pinned(const std::string &sql) const
{
    const std::string_view settings = canonicalSessionSettings();
    // The settings take lines of their own ahead of the statement, so line numbers in a client's
    // error are shifted by them.
    return settings.empty() ? sql : std::string(settings) + "\n" + sql;
}

std::string ClientProgram::whereClause(std::string_view filter) const
{
    return CLIClientTextGuard::whereClause(filter, sqlDialectFor(engine()), readsBackslashCommands());
}

std::string ClientProgram::pageStatement(const TablePageRequest &request, DatabaseEngine engine,
                                         std::string_view extraSelection, std::int64_t limit, std::int64_t offset)
{
    const std::string source = pageSource(request, engine);
    const std::string order = pageOrderClause(request, request.knownColumns, sqlDialectFor(engine));
    // `extraSelection` follows the star directly and must bring its own comma. A limit of 100 and
    // an offset of 200 end the statement with "LIMIT 100 OFFSET 200;".
    return "SELECT *" + std::string(extraSelection) + " FROM " + source + order + " LIMIT " + std::to_string(limit) +
           " OFFSET " + std::to_string(offset) + ";";
}

void ClientProgram::nameColumns(QueryResult &page, const std::vector<TableColumnInfo> &known)
{
    // A result may arrive without any columns; the known ones then stand in, numbered from 0, so
    // that the page still has a header.
    if (page.columns.empty()) {
        for (const auto &column : known) {
            page.columns.push_back(QueryColumn{static_cast<int>(page.columns.size()), column.name, "", false});
        }
    }
    applyKnownColumns(page, known);
}

void ClientProgram::decodeColumns(QueryResult &page, const std::vector<std::size_t> &columns, const CellDecoder &decode)
{
    if (columns.empty() || page.rows.empty()) {
        return;
    }
    // Rows are added anew from views of their cells; a replacement lives in `replaced`, reserved so that
    // no view of it moves.
    QueryRows rows;
    std::vector<DBCellView> views;
    std::vector<DBCellValue> replaced;
    replaced.reserve(columns.size());
    for (const QueryRowRef row : page.rows) {
        const QueryCells cells = row.values;
        // The views point into the old rows, so `page.rows` is replaced only after the loop.
        views.assign(cells.begin(), cells.end());
        replaced.clear();
        for (const std::size_t column : columns) {
            // NULL stays NULL, and a column beyond the row's end is skipped. Where the decoder
            // returns none, the cell keeps its original text.
            if (column < cells.size() && !cells[column].isNull()) {
                if (auto decoded = decode(cells[column])) {
                    replaced.push_back(std::move(*decoded));
                    views[column] = replaced.back();
                }
            }
        }
        rows.append(row.id, views, row.rowID);
    }
    page.rows = std::move(rows);
}

std::vector<std::size_t> ClientProgram::columnsOfType(const QueryResult &page,
                                                      const std::function<bool(std::string_view dataType)> &isType)
{
    // Judges the type names the page holds now; where they come from known columns, nameColumns
    // has to run first. The positions returned suit decodeColumns.
    std::vector<std::size_t> columns;
    for (std::size_t i = 0; i < page.columns.size(); ++i) {
        if (isType(page.columns[i].dataType)) {
            columns.push_back(i);
        }
    }
    return columns;
}

std::vector<TableColumnInfo> ClientProgram::parseInfoSchemaColumns(const QueryResult &result)
{
    std::vector<TableColumnInfo> columns;
    // Cells are read by position: name, type, nullability, default, key flag. A narrower result
    // gives an empty list instead of a read past the row's end.
    if (result.columns.size() < 5) {
        return columns;
    }
    for (const QueryRowRef row : result.rows) {
        TableColumnInfo column;
        column.name = cellText(row, 0);
        column.dataType = cellText(row, 1);
        const std::string nullable = vorn::ascii::uppercased(cellText(row, 2));
        column.isNullable = nullable == "YES" || nullable == "TRUE" || nullable == "1";
        // Tested for NULL first, so that a column without a default differs from one whose default
        // is an empty text.
        if (!row.values[3].isNull()) {
            column.defaultValue = cellText(row, 3);
        }
        column.isPrimaryKey = cellText(row, 4) == "1";
        // A default such as nextval('items_id_seq') draws from a sequence, which is what marks the
        // column here; the case of the word does not matter.
        column.isAutoIncrement =
            column.defaultValue &&
            vorn::UnicodeText::lowercased(*column.defaultValue).find("nextval") != std::string::npos;
        columns.push_back(std::move(column));
    }
    return columns;
}

std::vector<ForeignKeyInfo> ClientProgram::parseForeignKeys(const std::optional<QueryResult> &result)
{
    std::vector<ForeignKeyInfo> keys;
    // Takes the outcome of optionalRun as it is: a failed read gives no keys, just like a table
    // without them.
    if (!result || result->columns.size() < 5) {
        return keys;
    }
    for (const QueryRowRef row : result->rows) {
        keys.push_back(
            ForeignKeyInfo{cellText(row, 0), cellText(row, 1), cellText(row, 2), cellText(row, 3), cellText(row, 4)});
    }
    return keys;
}

std::optional<QueryResult> ClientProgram::optionalRun(const std::function<QueryResult()> &run)
{
    // Only the driver's own errors become none. A cancelled run or one over the output limit
    // throws another type and still reaches the caller.
    try {
        return run();
    } catch (const DatabaseDriverError &) {
        return std::nullopt;
    }
}

QueryResult ClientProgram::fetchPage(const StatementRunner &runner, const TablePageRequest &request, std::int64_t limit,
                                     std::int64_t offset) const
{
    QueryResult page = runner(pageStatement(request, engine(), "", limit, offset), true);
    // Done after the run, because it is the returned page that shows whether the header has to be
    // supplied.
    nameColumns(page, request.knownColumns);
    return page;
}

} // namespace vorndb
