// Literals and formatted SQL checked against real engines: SQLite in process, PostgreSQL and MariaDB
// through their command-line clients (the test services).

#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornDBCore/SQLTools/StagedChangeEngine.h"
#include "VornDBCore/SQLTools/StagedChangeSet.h"
#include "VornKit/Foundation/VornProcessRunner.h"
#include "support/TestSupport.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace vorndb {
namespace {

using V = DBCellValue;

// Writes awkward values into a real engine through generated SQL scripts and checks that they come
// back the same, then does the like for a formatted query. One fixed set of values, keyed by row
// id, is both the input to the scripts and the expected result, so writer and checker cannot drift
// apart. The scripts must run in order: create the table, insert, then edit. SQLite results are
// read through its C API, while the command-line clients print rows in a small text encoding that
// is decoded into the same map shape, so a single comparison serves the three engines.
const char *const table = "vorn_roundtrip";

// One row per value, the value in the column of its kind; every other column NULL.
std::map<std::int64_t, V> values()
{
    const std::vector<V> list = {
        V::text("it's"),
        V::text("back\\slash"),
        V::text("trailing\\"),
        V::text("a\\'b"),
        V::text("''"),
        V::text("line\nfeed\r\nand return"),
        V::text("tab\there"),
        V::text("emoji 🙂 👩‍💻 naïve"),
        V::text(""),
        V::text("-- not a comment; /* nor this */ $$ $x$"),
        V::blob({0x00}),
        V::blob({0x00, 0x27, 0x5C, 0x22, 0x0A, 0xFF}),
        V::blob({}),
        V::real(0.1),
        V::real(-0.0),
        V::real(1e16),
        V::real(-2.5e-7),
        V::real(1.7976931348623157e308),
        V::integer(std::numeric_limits<std::int64_t>::min()),
        V::integer(std::numeric_limits<std::int64_t>::max()),
        V::integer(0),
    };
    // Ids start at 1 and follow the list order, so the first text is row 1 and a failure message
    // naming row 11 points at the first blob. The ids must stay below 999, which the scripts use
    // for an extra row.
    std::map<std::int64_t, V> rows;
    for (std::size_t i = 0; i < list.size(); ++i) {
        rows.emplace(static_cast<std::int64_t>(i + 1), list[i]);
    }
    return rows;
}

// The insert and the comparison both pick the column through this function, so they must agree on
// it. Integers take the default branch, as would a null value.
std::string columnFor(const V &value)
{
    switch (value.kind()) {
    case V::Kind::text: return "t";
    case V::Kind::blob: return "b";
    case V::Kind::real: return "d";
    default: return "i";
    }
}

// Texts go in as a placeholder and reach their value through an UPDATE; one extra row is deleted by a
// key that is itself a text needing escapes.
std::vector<std::string> writingScripts(DatabaseEngine engine)
{
    // Two sets give two scripts. The edits match on rows that the inserts create, so the insert
    // script has to run first.
    StagedChangeSet inserts;
    StagedChangeSet edits;
    for (const auto &[id, value] : values()) {
        const bool text = value.kind() == V::Kind::text;
        // A text row starts as 'x' and gets its real value from the staged update below, which
        // names 'x' as the old value. Other kinds are inserted with their final value and need no
        // edit.
        inserts.stageInsert(StagedRowInsert(UUID::random(), table, {"id", columnFor(value)},
                                            {{"id", V::integer(id)}, {columnFor(value), text ? V::text("x") : value}}));
        if (text) {
            EXPECT_TRUE(edits.stageUpdate({table, "id", V::integer(id), "t", V::text("x"), value, 0}));
        }
    }
    // This row exists only to be deleted. If the delete by id 999 had no effect, the row count in
    // expectValuesReadBack would be one too high.
    inserts.stageInsert(StagedRowInsert(UUID::random(), table, {}, {{"id", V::integer(999)}, {"t", V::text("gone")}}));
    EXPECT_TRUE(edits.toggleDelete({table, "id", V::integer(999), 0}));
    // No row holds this text, so the delete should change nothing. If its quote or backslash were
    // escaped wrongly, the embedded DELETE could run as a statement and empty the table, which the
    // row count would show.
    EXPECT_TRUE(edits.toggleDelete({table, "t", V::text("a\\'b'; DELETE FROM vorn_roundtrip; --"), 0}));
    return {StagedChangeEngine::generateTransactionScript(inserts, engine),
            StagedChangeEngine::generateTransactionScript(edits, engine)};
}

void expectValuesReadBack(const std::map<std::int64_t, std::map<std::string, V>> &rows)
{
    const auto expected = values();
    // An exact count catches rows that should have been deleted as well as rows lost on the way,
    // including output lines that decodeRows skipped. Without it, a surviving row 999 would pass,
    // since the loop only looks up expected ids.
    ASSERT_EQ(rows.size(), expected.size());
    for (const auto &[id, value] : expected) {
        const auto row = rows.find(id);
        ASSERT_NE(row, rows.end()) << id;
        // Only the column of the value's kind is compared. Both readers fill all four value
        // columns, so at() finds its key even where the cell is NULL.
        EXPECT_EQ(row->second.at(columnFor(value)), value) << "row " << id << ": " << value.displayString();
    }
}

// Turns each pair of digits into one byte, so "275C" becomes a quote and a backslash. Upper and
// lower case both work, which matters because PostgreSQL's encode writes lower case and MariaDB's
// hex writes upper case. Empty input gives an empty string, and an odd last digit is ignored.
std::string hexDecoded(std::string_view hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

// "n" for NULL, else "v" + the value in a form that is exact for its kind.
V decodeField(const std::string &field, V::Kind kind)
{
    // The prefix keeps NULL apart from an empty value: "n" is NULL, while "v" alone is an empty
    // text or blob. An empty field has neither and makes substr(1) throw.
    if (field == "n") {
        return V::null();
    }
    const std::string_view body = std::string_view(field).substr(1);
    switch (kind) {
    case V::Kind::text: return V::text(hexDecoded(body));
    case V::Kind::blob: {
        const std::string bytes = hexDecoded(body);
        return V::blob(V::Bytes(bytes.begin(), bytes.end()));
    }
    case V::Kind::real: {
        double number = 0;
        // from_chars ignores the locale, so the decimal point is read the same everywhere. If
        // nothing can be parsed, number stays 0.
        std::from_chars(body.data(), body.data() + body.size(), number);
        return V::real(number);
    }
    default: {
        std::int64_t number = 0;
        std::from_chars(body.data(), body.data() + body.size(), number);
        return V::integer(number);
    }
    }
}

// Rows of tab-separated fields: id, t, b, d, i.
std::map<std::int64_t, std::map<std::string, V>> decodeRows(const std::string &output)
{
    std::map<std::int64_t, std::map<std::string, V>> rows;
    std::size_t lineBegin = 0;
    while (lineBegin < output.size()) {
        std::size_t lineEnd = output.find('\n', lineBegin);
        // The last line may lack a newline; it then ends at the end of the output.
        lineEnd = lineEnd == std::string::npos ? output.size() : lineEnd;
        std::vector<std::string> fields;
        std::size_t fieldBegin = lineBegin;
        // The "<=" lets an empty field at the end of a line be stored too. A tab found beyond this
        // line is cut back to lineEnd, after which fieldBegin passes lineEnd and the loop ends.
        while (fieldBegin <= lineEnd) {
            const std::size_t tab = std::min(output.find('\t', fieldBegin), lineEnd);
            fields.push_back(output.substr(fieldBegin, tab - fieldBegin));
            fieldBegin = tab + 1;
        }
        // Lines with another number of fields are skipped, not reported here; the row count check
        // later reveals a missing row.
        if (fields.size() == 5) {
            rows[std::stoll(fields[0])] = {{"t", decodeField(fields[1], V::Kind::text)},
                                           {"b", decodeField(fields[2], V::Kind::blob)},
                                           {"d", decodeField(fields[3], V::Kind::real)},
                                           {"i", decodeField(fields[4], V::Kind::integer)}};
        }
        lineBegin = lineEnd + 1;
    }
    return rows;
}

std::string environmentValue(const char *name)
{
    const char *value = std::getenv(name);
    // A std::string must not be built from a null pointer, so an unset variable becomes an empty
    // string.
    return value == nullptr ? "" : value;
}

vorn::VornProcessResult runPsql(const std::vector<std::string> &extra)
{
    // -X ignores the user's psqlrc, and ON_ERROR_STOP makes a failed statement in a script end
    // psql with a non-zero exit code; otherwise the exit code checks would miss it. -A, -t and -F
    // leave bare rows separated by tabs, as decodeRows expects.
    std::vector<std::string> arguments = {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-A", "-t", "-F", "\t"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return vorn::VornProcessRunner::run(
        "/usr/bin/psql", arguments,
        {.environment = vorn::VornProcessRunner::Environment{{"PGPASSWORD", environmentValue("PGPASSWORD")}},
         .captureFullStdout = true});
}

vorn::VornProcessResult runMariadb(const std::string &sql)
{
    // TCP is forced because the client would otherwise use a local socket for localhost and ignore
    // the port. Batch mode without column names gives the tab-separated rows decodeRows reads, and
    // utf8mb4 is needed for the four-byte emoji. The password travels in the environment, not on
    // the command line.
    return vorn::VornProcessRunner::run(
        "/usr/bin/mariadb",
        {"--protocol=TCP", "--host=" + environmentValue("MYSQL_HOST"), "--port=" + environmentValue("MYSQL_TCP_PORT"),
         "--user=" + environmentValue("MYSQL_USER"), "--default-character-set=utf8mb4", "--batch",
         "--skip-column-names", "--raw", environmentValue("MYSQL_DATABASE"), "-e", sql},
        {.environment = vorn::VornProcessRunner::Environment{{"MYSQL_PWD", environmentValue("MYSQL_PWD")}},
         .captureFullStdout = true});
}

TEST(EngineRoundTripTest, LiteralsReadBackUnchangedFromSQLite)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    const std::string create =
        std::string("CREATE TABLE ") + table + " (id INTEGER PRIMARY KEY, t TEXT, b BLOB, d REAL, i INTEGER);";
    ASSERT_EQ(sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    for (const std::string &script : writingScripts(DatabaseEngine::sqlite)) {
        char *error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, script.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        // The message is freed only after the expectation has printed it; freeing null does
        // nothing.
        sqlite3_free(error);
    }

    std::map<std::int64_t, std::map<std::string, V>> rows;
    sqlite3_stmt *statement = nullptr;
    const std::string select = std::string("SELECT id, t, b, d, i FROM ") + table;
    ASSERT_EQ(sqlite3_prepare_v2(db, select.c_str(), -1, &statement, nullptr), SQLITE_OK);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        auto cell = [&](int column) {
            // The switch uses the type SQLite actually stored, not the declared column type, so a
            // literal stored as another type is read back as that type.
            switch (sqlite3_column_type(statement, column)) {
            case SQLITE_INTEGER: return V::integer(sqlite3_column_int64(statement, column));
            case SQLITE_FLOAT: return V::real(sqlite3_column_double(statement, column));
            case SQLITE_TEXT:
                return V::text(std::string(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                                           static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
            case SQLITE_BLOB: {
                // For a zero-length blob SQLite returns a null pointer with a size of 0, which
                // still forms an empty range and gives an empty blob.
                const auto *bytes = static_cast<const std::uint8_t *>(sqlite3_column_blob(statement, column));
                return V::blob(V::Bytes(bytes, bytes + sqlite3_column_bytes(statement, column)));
            }
            default: return V::null();
            }
        };
        rows[sqlite3_column_int64(statement, 0)] = {{"t", cell(1)}, {"b", cell(2)}, {"d", cell(3)}, {"i", cell(4)}};
    }
    // The statement has to be finalized first, since sqlite3_close refuses to close a connection
    // that still has one open.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    expectValuesReadBack(rows);
}

TEST(EngineRoundTripTest, LiteralsReadBackUnchangedFromPostgreSQL)
{
    VORN_REQUIRE_SERVICE(std::getenv("PGPORT") != nullptr, "PostgreSQL 15 (PGHOST, PGPORT, ...)");
    vorn::test::TempDir dir;
    // The server keeps the table between runs, so it is dropped and created anew before the
    // generated scripts.
    std::vector<std::string> scripts = {std::string("DROP TABLE IF EXISTS ") + table + "; CREATE TABLE " + table +
                                        " (id bigint PRIMARY KEY, t text, b bytea, d double precision, i bigint);"};
    for (const std::string &script : writingScripts(DatabaseEngine::postgresql)) {
        scripts.push_back(script);
    }
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        const auto path = dir / ("script" + std::to_string(i) + ".sql");
        vorn::test::writeFile(path, scripts[i]);
        const auto result = runPsql({"-f", path.string()});
        ASSERT_EQ(result.exitCode, 0) << result.stderr << scripts[i];
    }
    // Joining 'v' to NULL yields NULL, which coalesce turns into "n"; an empty text or blob stays
    // "v". convert_to gives the UTF-8 bytes of the text before they are written as hex.
    const auto read =
        runPsql({"-c", std::string("SELECT id, coalesce('v' || encode(convert_to(t, 'UTF8'), 'hex'), 'n'), "
                                   "coalesce('v' || encode(b, 'hex'), 'n'), coalesce('v' || d::text, 'n'), "
                                   "coalesce('v' || i::text, 'n') FROM ") +
                           table});
    ASSERT_EQ(read.exitCode, 0) << read.stderr;
    expectValuesReadBack(decodeRows(read.stdout));
}

TEST(EngineRoundTripTest, LiteralsReadBackUnchangedFromMariaDB)
{
    VORN_REQUIRE_SERVICE(std::getenv("MYSQL_TCP_PORT") != nullptr, "MariaDB 10.11 (MYSQL_HOST, MYSQL_TCP_PORT, ...)");
    // The binary collation makes text comparisons exact, so a staged edit or delete matching on t
    // cannot hit a row that differs only in case or accents.
    std::vector<std::string> scripts = {std::string("DROP TABLE IF EXISTS ") + table + "; CREATE TABLE " + table +
                                        " (id BIGINT PRIMARY KEY, t LONGTEXT, b LONGBLOB, d DOUBLE, i BIGINT) "
                                        "CHARACTER SET utf8mb4 COLLATE utf8mb4_bin;"};
    for (const std::string &script : writingScripts(DatabaseEngine::mysql)) {
        scripts.push_back(script);
    }
    for (const std::string &script : scripts) {
        const auto result = runMariadb(script);
        ASSERT_EQ(result.exitCode, 0) << result.stderr << script;
    }
    // concat returns NULL when an argument is NULL, so coalesce yields "n" here just as in the
    // PostgreSQL query.
    const auto read = runMariadb(std::string("SELECT id, coalesce(concat('v', hex(t)), 'n'), coalesce(concat('v', "
                                             "hex(b)), 'n'), coalesce(concat('v', d), 'n'), coalesce(concat('v', i), "
                                             "'n') FROM ") +
                                 table);
    ASSERT_EQ(read.exitCode, 0) << read.stderr;
    expectValuesReadBack(decodeRows(read.stdout));
}

// The formatter lays out a query with a multi-line literal and a function call; both engines must
// accept the result and return the same rows as for the typed text.
const std::string typedQuery = "SELECT MIN(x) FROM t WHERE a IN (1,2) AND b = 'x  \n  y'";
// Only the first two rows match, so the minimum is 3. Each other row has a smaller x and exposes
// one mistake: 1 if the filter on a is lost, 0 if the blanks on both sides of the line break
// shrink to one, and -1 if only those before it do.
const std::string tableSetup = "DROP TABLE IF EXISTS t; CREATE TABLE t (x INT, a INT, b TEXT); "
                               "INSERT INTO t VALUES (5, 1, 'x  \n  y'), (3, 2, 'x  \n  y'), (1, 3, 'x  \n  y'), "
                               "(0, 1, 'x \n y'), (-1, 2, 'x \n  y');";

TEST(EngineRoundTripTest, FormattedQueryKeepsItsRowsOnSQLite)
{
    const std::string formatted = SQLAnalyzerAndFormatter::formatSQL(typedQuery);
    EXPECT_EQ(formatted, "SELECT MIN(x)\nFROM t\nWHERE a IN (1, 2)\n  AND b = 'x  \n  y'");
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, tableSetup.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    auto minimum = [&](const std::string &sql) {
        sqlite3_stmt *statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
        // -100 is no x in the table, so a query that fails to prepare or gives no row cannot pass
        // for the expected 3.
        std::int64_t value = -100;
        if (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
            value = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
        return value;
    };
    EXPECT_EQ(minimum(typedQuery), 3);
    EXPECT_EQ(minimum(formatted), 3);
    sqlite3_close(db);
}

TEST(EngineRoundTripTest, FormattedQueryKeepsItsRowsOnMariaDB)
{
    VORN_REQUIRE_SERVICE(std::getenv("MYSQL_TCP_PORT") != nullptr, "MariaDB 10.11 (MYSQL_HOST, MYSQL_TCP_PORT, ...)");
    const auto setup = runMariadb(tableSetup);
    ASSERT_EQ(setup.exitCode, 0) << setup.stderr;
    const auto typed = runMariadb(typedQuery);
    const auto formatted = runMariadb(SQLAnalyzerAndFormatter::formatSQL(typedQuery));
    ASSERT_EQ(typed.exitCode, 0) << typed.stderr;
    ASSERT_EQ(formatted.exitCode, 0) << formatted.stderr;
    // With column names switched off the output is just the value and a newline. Checking the
    // typed query against 3 first keeps two equally wrong results from passing as equal.
    EXPECT_EQ(typed.stdout, "3\n");
    EXPECT_EQ(formatted.stdout, typed.stdout);
    // Why the formatter puts no blank between a function name and "(": MariaDB rejects it.
    EXPECT_NE(runMariadb("SELECT MIN (x) FROM t").exitCode, 0);
}

} // namespace
} // namespace vorndb
