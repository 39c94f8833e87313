#include "VornDBCore/ClientPrograms/CLIClientScript.h"

#include "VornDBCore/ClientPrograms/CLIClientTextGuard.h"
#include "VornDBCore/ClientPrograms/MySQLClientProgram.h"
#include "VornDBCore/ClientPrograms/PostgreSQLClientProgram.h"
#include "VornDBCore/Models/UUID.h"
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornDBCore/SQLTools/SQLLexing.h"
#include "VornDBCore/SQLTools/SQLWords.h"

#include <algorithm>
#include <array>

namespace vorndb {
namespace {

// Letters and digits only: psql prints it unquoted, and it means the same inside any quote.
std::string randomMarker()
{
    std::string text = UUID::random().lowercasedUUIDString();
    std::erase(text, '-');
    return "vorndb" + text;
}

// Run between two statements: the client reads the next one only while the session still reads text
// as UTF-8. A statement can change that (a function calling set_config, a prepared SET NAMES) where no
// text check sees it, and under SJIS, BIG5 or GBK a backslash or backtick after another byte is half of
// a character, so the quotes we read would not be the client's. Both lines are ASCII, read alike under
// every character set, and name the session's setting through the catalogue alone.
// A SQL_ASCII database holds bytes no other encoding need accept, and is read in its own: its text is
// ASCII or bytes the lexer never takes for a quote or a backslash, like UTF-8's.
constexpr std::string_view psqlEncodingCheck =
    "DO $vorndb$BEGIN IF pg_catalog.current_setting('client_encoding') OPERATOR(pg_catalog.<>) 'UTF8' AND NOT "
    "(pg_catalog.current_setting('client_encoding') OPERATOR(pg_catalog.=) 'SQL_ASCII' AND "
    "pg_catalog.current_setting('server_encoding') OPERATOR(pg_catalog.=) 'SQL_ASCII') THEN "
    "RAISE EXCEPTION 'vorndb: the client encoding is no longer UTF8; the statements after this one were not "
    "run'; END IF; END$vorndb$;\n";

// Before the text. The server validates every byte it sends a UTF8 client from a SQL_ASCII database, and
// refuses the whole result at the first stray one.
constexpr std::string_view psqlSessionOpening =
    "DO $vorndb_open$BEGIN IF pg_catalog.current_setting('server_encoding') OPERATOR(pg_catalog.=) 'SQL_ASCII' "
    "THEN PERFORM pg_catalog.set_config('client_encoding', 'SQL_ASCII', false); END IF;";
// Output style only: the order a date is read in (DMY, MDY) stays the session's, for a filter typed by the
// user; ISO text is read alike under every order. The zone stays the user's too: ISO writes its offset
// in numbers, never an abbreviation that another zone's reading takes for another instant.
constexpr std::string_view psqlCanonicalForms = " PERFORM pg_catalog.set_config('DateStyle', 'ISO', false);"
                                                " PERFORM pg_catalog.set_config('IntervalStyle', 'postgres', false);";
// An unknown character set fails the statement, which stops the mysql client. A set that reads the text
// alike (SET NAMES utf8, latin1) is kept.
const std::string &mySQLCharacterSetCheck()
{
    static const std::string check = [] {
        std::string sets;
        for (const std::string_view set : CLIClientTextGuard::mySQLSetsReadAlike()) {
            sets += (sets.empty() ? "'" : ", '") + std::string(set) + "'";
        }
        return "SET character_set_client = IF(@@character_set_client IN (" + sets +
               "), @@character_set_client, 'vorndb: the client character set is no longer utf8mb4; the statements "
               "after this one were not run');";
    }();
    return check;
}

// MySQL statements that cannot change the session's character set for the statements after them: stored
// routines and triggers get it back when they return. Any other first word (SET, EXECUTE, a compound
// statement) is followed by the check; a check resets ROW_COUNT(), which these keep.
bool keepsCharacterSet(std::string_view firstWord)
{
    static constexpr std::array<std::string_view, 30> words = {
        "SELECT",   "INSERT",  "UPDATE",  "DELETE", "REPLACE",  "WITH",      "VALUES",   "TABLE",  "SHOW", "DESC",
        "DESCRIBE", "EXPLAIN", "ANALYZE", "CREATE", "ALTER",    "DROP",      "TRUNCATE", "RENAME", "CALL", "DO",
        "LOAD",     "HANDLER", "START",   "COMMIT", "ROLLBACK", "SAVEPOINT", "RELEASE",  "USE",    "LOCK", "UNLOCK"};
    const std::string upper = SQLLexing::asciiUpper(firstWord);
    return std::find(words.begin(), words.end(), upper) != words.end();
}

// Whether every reading of MySQL starts the statement [begin, end) with a word that keeps the set.
bool statementKeepsCharacterSet(std::string_view sql, const SQLStatementRange &range)
{
    for (const SQLLexicalRules &rules : SQLLexing::readingsFor(sql, SQLDialect::mysql)) {
        const std::string blanked = SQLLexing::blankedInPlace(sql.substr(range.begin, range.end - range.begin), rules);
        const auto words = SQLWords::cut(blanked, true);
        if (words.empty() || !keepsCharacterSet(words.front().upper)) {
            return false;
        }
    }
    return true;
}

} // namespace

std::vector<std::string> CLIClientScript::statementsOf(std::string_view sql, DatabaseEngine engine)
{
    return SQLAnalyzerAndFormatter::statementsToRun(sql, sqlDialectFor(engine));
}

CLIClientScript CLIClientScript::forPostgreSQL(std::string_view sql, bool readOnly, Forms forms, bool describe)
{
    return forPostgreSQL(sql, randomMarker(), randomMarker(), readOnly, forms, describe ? randomMarker() : "",
                         randomMarker());
}

CLIClientScript CLIClientScript::forPostgreSQL(std::string_view sql, std::string marker, std::string nullMarker,
                                               bool readOnly, Forms forms, std::string describeMarker,
                                               std::string errorMarker)
{
    PostgreSQLClientProgram{}.refuseClientCommands(sql);
    const auto statements = SQLAnalyzerAndFormatter::statementsToRun(sql, SQLDialect::postgresql);
    CLIClientTextGuard::refuseUnevenCuts(statements, sql, SQLDialect::postgresql);

    CLIClientScript script;
    script.statementCount = statements.size();
    script.marker = std::move(marker);
    script.nullMarker = std::move(nullMarker);
    script.describeMarker = std::move(describeMarker);
    script.errorMarker = errorMarker.empty() ? randomMarker() : std::move(errorMarker);
    // After every request: psql stops at a failed one here, as ON_ERROR_STOP would, and first writes the
    // error's code and message from its own variables to standard output. On standard error a notice
    // before the error could hold any line, an error's among them.
    const std::string stopOnError = "\\if :ERROR\n\\echo " + script.errorMarker +
                                    " :LAST_ERROR_SQLSTATE\n\\echo :LAST_ERROR_MESSAGE\n\\q\n\\endif\n";
    std::size_t size = 64 + script.nullMarker.size() + psqlSessionOpening.size() + psqlCanonicalForms.size();
    for (const auto &statement : statements) {
        size += 2 * statement.size() + script.marker.size() + 2 * script.describeMarker.size() + 48 +
                psqlEncodingCheck.size() + 4 * stopOnError.size();
    }
    script.input.reserve(size);
    script.input += "\\pset null " + script.nullMarker + "\n";
    // Read-only runs sit in one read-only transaction that is rolled back at the end (or when psql stops at
    // an error and the connection drops): whatever a reading statement still did that a transaction can
    // undo (a large object unlinked, a notification queued) is undone. Its BEGIN and the session's opening
    // go to the server as one request ("\;"), so a page costs no round trip more.
    if (readOnly) {
        script.input += "BEGIN TRANSACTION READ ONLY\\; ";
    }
    script.input += psqlSessionOpening;
    if (forms == Forms::canonical) {
        script.input += psqlCanonicalForms;
    }
    script.input += " END$vorndb_open$;\n";
    script.input += stopOnError;
    // The line end closes a trailing line comment before the terminator; psql runs each statement before
    // it reads the \echo line after it, so the marker line follows the statement's output.
    for (std::size_t index = 0; index < statements.size(); ++index) {
        if (readOnly && index > 0) {
            // Before the statement, so :ROW_COUNT stays the statement's own.
            script.input += "SET default_transaction_read_only = on;\n";
            script.input += stopOnError;
        }
        // \gdesc has the server parse the statement and name its columns' types without running it; the
        // statement then runs as it always does. A statement the server cannot parse fails here instead,
        // with the error its run would have given.
        if (!script.describeMarker.empty() && index + describedStatements >= statements.size() &&
            statements[index].size() <= describedStatementLimit) {
            script.input += "\\echo " + script.describeMarker + "\n";
            script.input += statements[index];
            script.input += "\n\\gdesc\n";
            script.input += stopOnError;
            script.input += "\\echo " + script.describeMarker + "\n";
        }
        script.input += statements[index];
        script.input += "\n;\n";
        script.input += stopOnError;
        script.input += "\\echo ";
        script.input += script.marker;
        script.input += " :ROW_COUNT\n";
        if (index + 1 < statements.size()) {
            script.input += psqlEncodingCheck;
            script.input += stopOnError;
        }
    }
    if (readOnly) {
        script.input += "ROLLBACK;\n";
        script.input += stopOnError;
    }
    return script;
}

CLIClientScript CLIClientScript::forMySQL(std::string_view sql)
{
    return forMySQL(sql, randomMarker());
}

CLIClientScript CLIClientScript::forMySQL(std::string_view sql, std::string marker)
{
    MySQLClientProgram{}.refuseClientCommands(sql);
    // The client cuts the text itself: it must cut it alike under every setting of the server.
    CLIClientTextGuard::refuseUnevenCuts(SQLAnalyzerAndFormatter::statementsToRun(sql, SQLDialect::mysql), sql,
                                         SQLDialect::mysql);
    CLIClientScript script;
    script.statementCount = 1;
    script.marker = std::move(marker);
    // No marker between the statements: the client's XML form keeps result sets apart by itself, and a
    // statement in between would change what ROW_COUNT() and FOUND_ROWS() give the next one. The last
    // one reads the row count of the text's last statement; an empty statement before it is skipped.
    // The text stays as written but for the character-set check after a statement that could change it.
    const SQLLexicalRules &rules = primaryReadingOf(SQLDialect::mysql);
    const auto ranges = SQLLexing::cut(sql, rules);
    const auto ends = SQLLexing::statementEnds(sql, rules);
    script.input.reserve(sql.size() + script.marker.size() + 80);
    std::size_t copied = 0;
    for (std::size_t index = 0; index + 1 < ranges.size(); ++index) {
        const auto end = std::lower_bound(ends.begin(), ends.end(), ranges[index].end);
        if (end == ends.end() || statementKeepsCharacterSet(sql, ranges[index])) {
            continue;
        }
        // On the statement's own line, so the lines the client names in its errors stay the text's.
        script.input.append(sql.substr(copied, *end + 1 - copied));
        script.input += " ";
        script.input += mySQLCharacterSetCheck();
        copied = *end + 1;
    }
    script.input.append(sql.substr(copied));
    script.input += "\n;\nSELECT '";
    script.input += script.marker;
    script.input += "' AS vorndb_marker, ROW_COUNT() AS vorndb_changes;\n";
    return script;
}

} // namespace vorndb
