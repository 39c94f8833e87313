// The `vorndb` program as a user runs it: a child process with its own data folder.
#include "ProgramRunner.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"
#include "VornKit/BuildInfo.h"
#include "VornKit/Foundation/VornKeychainStore.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>
#include <regex>
#include <sys/stat.h>

using ::testing::HasSubstr;
using ::testing::StartsWith;
using vorn::test::TempDir;
using vorndb::test::ProgramRun;

namespace {

// Every help form is compared with this text byte for byte, so a changed space or line end here or
// in the program breaks the test. It says <sqlite-path>, while the messages for missing operands
// say <sqlite-file-path>; the two are checked separately.
constexpr const char *kUsage = "VornDB CLI (vorndb) \u2014 Headless SQLite & Saved Connections CLI\n"
                               "\n"
                               "USAGE:\n"
                               "  vorndb connections [--json]\n"
                               "  vorndb tables <sqlite-path> [--json]\n"
                               "  vorndb query <sqlite-path> <sql> [--read-only] [--json]\n"
                               "  vorndb --version\n";

// GoogleTest builds a new fixture object for each test, so every test starts with three new
// folders and sees no store or database of another.
class VornDBProgram : public ::testing::Test {
protected:
    // Points the child's data home and home at the fixture's folders, so a run depends on what the
    // test put there. Tests that must also set TMPDIR, loader variables or an output file call
    // runProgram themselves with the same two folders where they need them.
    ProgramRun vorndb(const std::vector<std::string> &arguments,
                      std::optional<std::chrono::milliseconds> timeLimit = std::nullopt)
    {
        return vorndb::test::runProgram(vorndb::test::vorndbProgram(), arguments,
                                        {{"XDG_DATA_HOME", data_.path().string()}, {"HOME", home_.path().string()}},
                                        std::nullopt, timeLimit);
    }

    // Runs SQL that must succeed and gives its standard output.
    std::string query(const std::vector<std::string> &arguments)
    {
        // The command word goes in front and the rest is passed unchanged, so a caller may put a
        // flag before the path, as in {"--json", db, ...}.
        std::vector<std::string> line{"query"};
        line.insert(line.end(), arguments.begin(), arguments.end());
        const ProgramRun run = vorndb(line);
        // EXPECT rather than ASSERT: an ASSERT cannot return from a function that gives a value,
        // and this way the caller's comparison of the output is reported as well.
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        return run.out;
    }

    // The folder lies below XDG_DATA_HOME and does not exist at first, so a test that writes a
    // store file must create it beforehand.
    std::filesystem::path storeFolder() const { return data_.path() / "HalvanOn" / "VornDB"; }

    TempDir data_;
    TempDir home_;
    // Databases live here, apart from data_ and home_, so the tests that scan those two folders
    // for leftovers do not meet the database file itself.
    TempDir files_;
};

// The JSON line with its timing replaced, so whole lines can be compared.
std::string withoutTiming(std::string line)
{
    // Two places carry the time: "executionMs":0.42 becomes "executionMs":T, and "in 0.4 ms."
    // becomes "in T ms.". The second pattern takes exactly one decimal, so a summary with "0.42
    // ms." stays as it is and fails the comparison.
    line = std::regex_replace(line, std::regex(R"("executionMs":[-0-9.e+]+)"), R"("executionMs":T)");
    return std::regex_replace(line, std::regex(R"(in [0-9]+\.[0-9] ms\.)"), "in T ms.");
}

TEST_F(VornDBProgram, PrintsUsageForNoArgumentAndTheHelpWords)
{
    // The first element names its type because the braced ones after it cannot tell the loop what
    // the list holds. The cases show that help ignores letter case, ignores the words after it and
    // stays plain text with --json.
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{}, {"-h"}, {"--help"}, {"HELP"}, {"help", "--json"}, {"Help", "tables", "x"}}) {
        const ProgramRun run = vorndb(arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, kUsage);
        EXPECT_EQ(run.err, "");
    }
}

TEST_F(VornDBProgram, PrintsTheCompiledInVersionLine)
{
    // Built from the constants compiled into the test, so the test and the program must come from
    // the same build information.
    const std::string expected = std::string("vorndb v") + vorn::buildinfo::shortVersion + " (" +
                                 vorn::buildinfo::buildNumber + ") (HalvanOn Headless Database CLI)\n";
    for (const std::string word : {"-v", "--version", "VERSION"}) {
        const ProgramRun run = vorndb({word, "--json"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, expected);
    }
}

TEST_F(VornDBProgram, RefusesUnknownCommandsWithStatusTwo)
{
    // A command is echoed in lower case (Frobnicate becomes frobnicate). The first word is always
    // taken as the command, so a leading --read-only is itself the unknown one and x.db is not
    // reached. A lone --json is both: it is reported as unknown and still turns on JSON output.
    const struct {
        std::vector<std::string> arguments;
        std::string out;
        // In JSON mode the error object goes to standard output and this stream stays empty; in
        // text mode it is the other way round.
        std::string err;
    } cases[] = {
        {{"Frobnicate"}, "", "Error: Unknown command 'frobnicate'. Run `vorndb --help`.\n"},
        {{"--read-only", "query", "x.db", "SELECT 1"},
         "",
         "Error: Unknown command '--read-only'. Run `vorndb --help`.\n"},
        {{"--json"},
         R"({"error":"Unknown command '--json'. Run `vorndb --help`.","ok":false,)"
         R"("summary":"Unknown command '--json'. Run `vorndb --help`."})"
         "\n",
         ""},
    };
    for (const auto &c : cases) {
        const ProgramRun run = vorndb(c.arguments);
        // Status 2 means the command line was wrong; a command that was understood but failed
        // gives 1.
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

TEST_F(VornDBProgram, CreatesListsAndQueriesAFile)
{
    const auto db = files_ / "new.db";
    // Without --read-only the file is created on opening. Statements that have no columns print
    // nothing, not even an empty line.
    EXPECT_EQ(query({db.string(), "CREATE TABLE t(a INTEGER PRIMARY KEY, b TEXT, c REAL); "
                                  "INSERT INTO t(b,c) VALUES ('x', 3), (NULL, 1.5)"}),
              "");
    ASSERT_TRUE(std::filesystem::exists(db));

    const ProgramRun tables = vorndb({"tables", db.string(), "--json"});
    EXPECT_EQ(tables.status, 0);
    // The whole line is compared, so the alphabetical order of the keys is part of what is
    // checked. The summary names the file without its folder.
    EXPECT_EQ(tables.out, R"({"count":1,"objects":[{"kind":"table","name":"t"}],"ok":true,)"
                          R"("summary":"1 schema object(s) in new.db."})"
                          "\n");
    EXPECT_EQ(vorndb({"tables", db.string()}).out, "table\tt\n");

    // Cells are strings in JSON as well: the integer key gives "1", the 3 stored in a REAL column
    // gives "3.0" and a null gives "NULL". For a query affectedRows equals the number of rows.
    const std::string line = query({db.string(), "SELECT * FROM t", "--json"});
    EXPECT_EQ(withoutTiming(line), R"({"affectedRows":2,"columns":["a","b","c"],"executionMs":T,"ok":true,)"
                                   R"("rowCount":2,"rows":[["1","x","3.0"],["2","NULL","1.5"]],)"
                                   R"("summary":"Query returned 2 row(s) in T ms."})"
                                   "\n");
    // The pattern in withoutTiming would also swallow a malformed value such as 1.2.3, so the
    // untouched line is parsed to show that the time is a real JSON number.
    const auto parsed = nlohmann::json::parse(line);
    EXPECT_TRUE(parsed["executionMs"].is_number());
    EXPECT_EQ(query({db.string(), "SELECT * FROM t"}), "a\tb\tc\n1\tx\t3.0\n2\tNULL\t1.5\n");
}

// Statements whose secret is written in another form than the value the server builds, named in another
// language, or passed in a command line or to a key function: the program keeps no trace of them in its
// home, XDG or temporary folders (the database file holds only what a statement stored).
TEST_F(VornDBProgram, LeavesNoSecretOfAStatementInItsFolders)
{
    const auto db = files_ / "app.db";
    query({db.string(), "CREATE TABLE acct (id INTEGER PRIMARY KEY, parola TEXT, pw TEXT)"});
    const std::string url = "postgres://app:cliV1-char-s3cret@db/app";
    std::string codes;
    // Spells the address as decimal byte values, 112,111,115 for "pos", so the first statement
    // contains no readable part of the secret and only its result does.
    for (const unsigned char c : url) {
        codes += (codes.empty() ? "" : ",") + std::to_string(c);
    }
    // Each pair holds a statement and the secret to look for afterwards. In the second the secret
    // is cut into pieces that only SQLite's || joins, so the whole value appears in the result but
    // not in the statement.
    const std::pair<std::string, std::string> cases[] = {
        {"SELECT char(" + codes + ") AS dsn", "cliV1-char-s3cret"},
        {"SELECT 'sk_live_' || 'cliV2Rk7' || 'pX2mQ9vL' || 's4TnB8wY' AS k", "cliV2Rk7pX2mQ9vLs4TnB8wY"},
        {"SELECT id FROM acct WHERE parola = 'cliW1-parola-s3cret' OR pw = 'cliW2-pw-s3cret'", "cliW1-parola-s3cret"},
        {"SELECT 'scott/cliX1-oracle-s3cret@//db:1521/svc', 'mysql -u app -pcliX2-note-s3cret'", "cliX1-oracle-s3cret"},
        {"SELECT 'db.internal:5432:app:app:cliX3-pgpass-s3cret' AS line", "cliX3-pgpass-s3cret"},
        {"SELECT no_such_function('cliY1-error-s3cret')", "cliY1-error-s3cret"},
    };
    TempDir tmp;
    for (const auto &[sql, secret] : cases) {
        // Calls runProgram directly because TMPDIR must also point at a folder that can be
        // searched. The result is ignored: the last statement fails on its unknown function, and
        // only what is left in the folders counts.
        vorndb::test::runProgram(vorndb::test::vorndbProgram(), {"query", db.string(), sql},
                                 {{"XDG_DATA_HOME", data_.path().string()},
                                  {"HOME", home_.path().string()},
                                  {"TMPDIR", tmp.path().string()}});
    }
    std::vector<std::filesystem::path> roots = {data_.path(), home_.path(), tmp.path()};
    // The runs set XDG_DATA_HOME alone of the XDG variables, so folders that the test's own
    // environment names for the others are searched too.
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        if (const char *value = std::getenv(variable)) {
            roots.emplace_back(value);
        }
    }
    std::string written;
    for (const auto &root : roots) {
        // With an error code in place of exceptions, a root that does not exist is passed over
        // instead of ending the test. The same code is checked after each step, so an error also
        // ends the walk of that root.
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(root, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (it->is_regular_file()) {
                // The line break keeps the end of one file and the start of the next from joining
                // into a match that neither contains.
                written += vorn::test::readFile(it->path()) + "\n";
            }
        }
    }
    for (const auto &[sql, secret] : cases) {
        // Twelve characters are enough to find a trace that was cut short. For the second case
        // they are "cliV2Rk7pX2m", which crosses the first join and so finds the assembled value.
        EXPECT_EQ(written.find(secret.substr(0, 12)), std::string::npos) << sql;
    }
}

TEST_F(VornDBProgram, ReadOnlyOpeningOfAMissingFileFailsAndCreatesNothing)
{
    const auto missing = files_ / "missing.db";
    // Uses vorndb() because query() expects status 0. Code 14 is SQLite's "cannot open"; only the
    // start of the message is compared, since the wording after it comes from SQLite.
    ProgramRun run = vorndb({"query", missing.string(), "select 1", "--read-only"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, StartsWith("Error: SQLite (14): "));
    EXPECT_FALSE(std::filesystem::exists(missing));

    // The tables command needs no flag for this: it does not create a missing file either.
    run = vorndb({"tables", missing.string(), "--json"});
    EXPECT_EQ(run.status, 1);
    const auto err = nlohmann::json::parse(run.out);
    EXPECT_EQ(err["ok"], false);
    EXPECT_THAT(err["error"].get<std::string>(), StartsWith("SQLite (14): "));
    // On failure the summary repeats the error, so a reader of either key gets the message.
    EXPECT_EQ(err["summary"], err["error"]);
    EXPECT_FALSE(std::filesystem::exists(missing));

    // Without --read-only a missing file becomes an empty database.
    EXPECT_EQ(query({missing.string(), "select 1"}), "1\n1\n");
    EXPECT_TRUE(std::filesystem::exists(missing));
}

TEST_F(VornDBProgram, ReadOnlySessionRefusesWrites)
{
    const auto db = files_ / "ro.db";
    query({db.string(), "CREATE TABLE t(a)"});
    // The file's bytes are kept to compare at the end, which would show a change that no query
    // reveals.
    const std::string before = vorn::test::readFile(db);
    const auto copy = files_ / "copy.db";
    // The refusal covers more than changes to the opened database: VACUUM INTO and ATTACH would
    // create other files, and a temporary table lives outside the main file. The third case puts a
    // harmless SELECT first, and its row must not be printed either.
    for (const std::string &sql :
         std::vector<std::string>{"INSERT INTO t VALUES (1)", "VACUUM INTO '" + copy.string() + "'",
                                  "SELECT 1; VACUUM INTO '" + copy.string() + "'", "PRAGMA user_version = 5",
                                  "ATTACH '" + (files_ / "other.db").string() + "' AS o", "CREATE TEMP TABLE x(a)"}) {
        const ProgramRun run = vorndb({"query", "--read-only", db.string(), sql});
        EXPECT_EQ(run.status, 1) << sql;
        EXPECT_EQ(run.out, "") << sql;
        EXPECT_EQ(run.err, "Error: This connection is set to Read-Only mode.\n") << sql;
    }
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_FALSE(std::filesystem::exists(files_ / "other.db"));
    EXPECT_EQ(vorn::test::readFile(db), before);
    EXPECT_EQ(query({db.string(), "PRAGMA user_version", "--read-only"}), "user_version\n0\n");
}

TEST_F(VornDBProgram, APathThatIsNoRegularFileFailsAtOnce)
{
    // Opening a named pipe for reading normally waits until somebody opens it for writing, and
    // nobody does here, so a program that simply opened the path would hang.
    const auto fifo = files_ / "pipe.db";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::vector<std::string> arguments;
        std::string kind;
    } cases[] = {
        {{"tables", fifo.string()}, "a named pipe (FIFO)"},
        {{"query", fifo.string(), "SELECT 1", "--read-only"}, "a named pipe (FIFO)"},
        {{"query", fifo.string(), "SELECT 1"}, "a named pipe (FIFO)"},
        {{"query", files_.path().string(), "SELECT 1"}, "a directory"},
        {{"tables", "/dev/zero"}, "a device"},
        {{"query", "/dev/zero", "SELECT 1", "--read-only"}, "a device"},
    };
    for (const auto &c : cases) {
        // The limit turns a hang into a failed check. /dev/zero needs it as well, because reading
        // it never reaches an end.
        const ProgramRun run = vorndb(c.arguments, std::chrono::seconds(10));
        // ASSERT, because the status and output of a run that was stopped say nothing about how
        // the program answers.
        ASSERT_FALSE(run.timedOut) << c.arguments[1] << " blocked the program";
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        // In each case arguments[1] is the path, for tables as well as query, so the message must
        // repeat the path just as it was given.
        EXPECT_EQ(run.err, "Error: Cannot open " + c.arguments[1] + ": it is " + c.kind + ", not a regular file.\n");
    }
}

TEST_F(VornDBProgram, ReportsMissingOperandsWithStatusTwo)
{
    // A flag does not count as an operand, so "tables --read-only" still lacks its path. The word
    // sql is another name for query, and with only.db alone it has a path but no statement.
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"tables"}, "Usage: vorndb tables <sqlite-file-path> [--json]"},
        {{"tables", "--read-only"}, "Usage: vorndb tables <sqlite-file-path> [--json]"},
        {{"query"}, "Usage: vorndb query <sqlite-file-path> <sql> [--read-only] [--json]"},
        {{"sql", "only.db", "--read-only"}, "Usage: vorndb query <sqlite-file-path> <sql> [--read-only] [--json]"},
    };
    for (const auto &c : cases) {
        ProgramRun run = vorndb(c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "Error: " + c.message + "\n");

        // The same command line with --json must keep status 2 and move the message from standard
        // error to standard output.
        auto json = c.arguments;
        json.push_back("--json");
        run = vorndb(json);
        EXPECT_EQ(run.status, 2);
        // nlohmann sorts object keys, which gives the program's order of error, ok, summary. The
        // dump can be compared directly because these messages contain no slash: the program
        // writes a slash as \/ and the dump does not.
        EXPECT_EQ(run.out, nlohmann::json({{"error", c.message}, {"ok", false}, {"summary", c.message}}).dump() + "\n");
        EXPECT_EQ(run.err, "");
    }
    // The name is relative, so this looks in the working directory. The operands are checked
    // before a file is opened, and so none is created.
    EXPECT_FALSE(std::filesystem::exists("only.db"));
}

TEST_F(VornDBProgram, KeepsSQLWordsThatBeginWithADash)
{
    const auto db = files_ / "dash.db";
    // The words after the path are joined with spaces into "SELECT -1 AS n". If -1 were taken for
    // an option, the statement would lose its value.
    EXPECT_EQ(query({db.string(), "SELECT", "-1", "AS", "n"}), "n\n-1\n");
    // The two dashes do not end the options here; they become part of the SQL, where "-- comment"
    // is a comment that SQLite skips.
    EXPECT_EQ(query({db.string(), "SELECT 5 AS n", "--", "comment"}), "n\n5\n");
    // A --json in front of the path is not mistaken for the path, while -1 in the middle of the
    // statement stays in the SQL.
    EXPECT_EQ(withoutTiming(query({"--json", db.string(), "SELECT", "-1", "AS", "n", "--read-only"})),
              R"({"affectedRows":1,"columns":["n"],"executionMs":T,"ok":true,"rowCount":1,"rows":[["-1"]],)"
              R"("summary":"Query returned 1 row(s) in T ms."})"
              "\n");
}

TEST_F(VornDBProgram, PrintsResultsWithoutRowsOrColumns)
{
    const auto db = files_ / "shapes.db";
    query({db.string(), "CREATE TABLE t(a INTEGER, b TEXT); INSERT INTO t VALUES (1, 'x'), (2, 'y')"});

    // A script with only separators runs no statement and still succeeds, with an empty list of
    // columns and therefore no header line.
    EXPECT_EQ(query({db.string(), " ; ;  "}), "");
    EXPECT_EQ(withoutTiming(query({db.string(), " ; ; ", "--json"})),
              R"({"affectedRows":0,"columns":[],"executionMs":T,"ok":true,"rowCount":0,"rows":[],)"
              R"("summary":"Query returned 0 row(s) in T ms."})"
              "\n");

    // A query without matches does have columns, so the text output keeps its header. This is what
    // tells it apart from a statement that returns no result.
    EXPECT_EQ(query({db.string(), "SELECT * FROM t WHERE a > 5"}), "a\tb\n");
    EXPECT_EQ(withoutTiming(query({db.string(), "SELECT * FROM t WHERE a > 5", "--json"})),
              R"({"affectedRows":0,"columns":["a","b"],"executionMs":T,"ok":true,"rowCount":0,"rows":[],)"
              R"("summary":"Query returned 0 row(s) in T ms."})"
              "\n");

    EXPECT_EQ(query({db.string(), "UPDATE t SET b = 'z'"}), "");
    // Here affectedRows and rowCount differ: the update changed both rows of t and returned none.
    EXPECT_EQ(withoutTiming(query({db.string(), "UPDATE t SET b = 'z'", "--json"})),
              R"({"affectedRows":2,"columns":[],"executionMs":T,"ok":true,"rowCount":0,"rows":[],)"
              R"("summary":"Query returned 0 row(s) in T ms."})"
              "\n");
}

TEST_F(VornDBProgram, WritesCellsRawInTextAndEscapedInJSON)
{
    const auto db = files_ / "cells.db";
    // One cell for each kind of value that needs care: a tab, a line break, quote and backslash,
    // numbers, a short and a long blob, a null, and text whose middle byte ff is not UTF-8.
    const std::string sql = "SELECT 'a\tb' AS t, 'line\nbreak' AS n, '/x\"y\\' AS s, 3.0 AS r, 1e20 AS big, "
                            "x'00ff' AS blob, zeroblob(17) AS wide, NULL AS z, CAST(x'61ff62' AS TEXT) AS bad";
    // Text output shortens a long blob: zeroblob(17) shows 32 hex digits, which is 16 bytes, then
    // an ellipsis and the full size. Tabs and line breaks inside cells are written raw, so this
    // form cannot always be split back into cells. The stray byte becomes U+FFFD.
    EXPECT_EQ(query({db.string(), sql}), "t\tn\ts\tr\tbig\tblob\twide\tz\tbad\n"
                                         "a\tb\tline\nbreak\t/x\"y\\\t3.0\t1e+20\t0x00ff\t0x" +
                                             std::string(32, '0') + "\u2026 (17 B)\tNULL\ta\uFFFDb\n");
    const std::string line = query({db.string(), sql, "--json"});
    // JSON is read by programs: a blob there has all its bytes.
    EXPECT_THAT(line, HasSubstr(R"([["a\tb","line\nbreak","\/x\"y\\","3.0","1e+20","0x00ff","0x)" +
                                std::string(34, '0') + "\",\"NULL\",\"a\\udcffb\"]]"));

    // The stray byte is escaped, never repaired into the text of the row beside it; NULs stay.
    const std::string twins = query({db.string(),
                                     "SELECT CAST(x'61ff' AS TEXT), 'a' || char(65533), 'a' || char(0) || 'b', "
                                     "CAST(x'61ff0062' AS TEXT)",
                                     "--json"});
    EXPECT_THAT(twins, HasSubstr(R"("rows":[["a\udcff","a)"
                                 "\uFFFD"
                                 R"(","a\u0000b","a\udcff\u0000b"]])"));
    const std::string plain = query({db.string(), "SELECT 'a' || char(65533), 'a' || char(0) || 'b'", "--json"});
    EXPECT_TRUE(nlohmann::json::accept(plain)) << plain;

    // A column name that is not UTF-8 still gives valid JSON, with a replacement character.
    const std::string badName = query({db.string(), "SELECT 1 AS \"x\xffy\"", "--json"});
    // Names are treated differently from cells: the bad byte is replaced instead of escaped, so
    // the parser accepts the line.
    EXPECT_TRUE(nlohmann::json::accept(badName)) << badName;
    EXPECT_THAT(badName, HasSubstr("\"columns\":[\"x\uFFFDy\"]"));
}

// Plain text writes a NUL as it writes the other control bytes, raw, and never drops what follows it,
// whether or not the rest of the text is UTF-8.
TEST_F(VornDBProgram, PrintsTheWholeTextPastANul)
{
    const auto db = files_ / "nul.db";
    const struct {
        std::string expression;
        // The lengths are given because a string built from a plain literal would end at its first
        // NUL. U+FFFD takes three bytes in UTF-8, so "a", U+FFFD, NUL and "b" make 6.
        std::string printed;
    } cases[] = {
        {"'a' || char(0) || 'b'", std::string("a\0b", 3)},
        {"CAST(x'61ff0062' AS TEXT)", std::string("a\uFFFD\0b", 6)},
        {"CAST(x'0061ff' AS TEXT)", std::string("\0a\uFFFD", 5)},
        {"CAST(x'00ff00' AS TEXT)", std::string("\0\uFFFD\0", 5)},
        {"char(0)", std::string("\0", 1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expression);
        // The second column shows that writing goes on after the cell, even when the cell is a
        // single NUL or ends with one.
        EXPECT_EQ(query({db.string(), "SELECT " + c.expression + " AS v, 'end' AS e"}),
                  "v\te\n" + c.printed + "\tend\n");
    }
}

TEST_F(VornDBProgram, FailedStatementsReportTheSQLiteError)
{
    const auto db = files_ / "errors.db";
    ProgramRun run = vorndb({"query", db.string(), "SELEC 1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Error: SQLite (1): near \"SELEC\": syntax error\n");

    // The same kind of failure in JSON mode: status 1 again, but the message is now on standard
    // output, in both error and summary.
    run = vorndb({"query", db.string(), "SELECT * FROM nowhere", "--json"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, R"({"error":"SQLite (1): no such table: nowhere","ok":false,)"
                       R"("summary":"SQLite (1): no such table: nowhere"})"
                       "\n");
}

TEST_F(VornDBProgram, AFileThatIsNoDatabaseFailsWithStatusOne)
{
    const auto junk = files_ / "junk.db";
    // The file is full of x and so lacks the header that SQLite expects, which gives code 26. Its
    // bytes are compared again at the end, because a refused file must not be changed.
    vorn::test::writeFile(junk, std::string(4096, 'x'));
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"tables", junk.string()}, {"query", junk.string(), "SELECT * FROM sqlite_master"}}) {
        const ProgramRun run = vorndb(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "Error: SQLite (26): file is not a database\n");
    }
    EXPECT_EQ(vorn::test::readFile(junk), std::string(4096, 'x'));
}

TEST_F(VornDBProgram, AScriptPrintsItsLastResultOrNothingWhenAStatementFails)
{
    const auto db = files_ / "script.db";
    query({db.string(), "CREATE TABLE t(a INTEGER); INSERT INTO t VALUES (1), (2), (3)"});

    // The last statement that has columns decides the output: the UPDATE after it does not clear
    // the result. With a > 1 only 2 and 3 remain, giving 20 and 30.
    EXPECT_EQ(query({db.string(), "SELECT a FROM t; SELECT a * 10 AS b FROM t WHERE a > 1; UPDATE t SET a = a"}),
              "b\n20\n30\n");
    // The DELETE matches nothing and has no columns, so the line describes the SELECT before it,
    // and affectedRows is the 1 row of that result.
    EXPECT_EQ(withoutTiming(query({db.string(), "SELECT a FROM t; SELECT 'x' AS c; DELETE FROM t WHERE 0", "--json"})),
              R"({"affectedRows":1,"columns":["c"],"executionMs":T,"ok":true,"rowCount":1,"rows":[["x"]],)"
              R"("summary":"Query returned 1 row(s) in T ms."})"
              "\n");

    // Rows already stepped are never printed when the statement or a later one fails.
    const std::vector<std::pair<std::string, std::string>> failures = {
        {"SELECT a FROM t; SELECT * FROM nowhere", "SQLite (1): no such table: nowhere"},
        {"SELECT a FROM t ORDER BY a; SELECT CASE WHEN a = 3 THEN abs(-9223372036854775807 - 1) ELSE a END FROM t",
         "SQLite (1): integer overflow"},
    };
    // The second script fails in the middle of a result: the rows for 1 and 2 are computed, then
    // abs() gets the smallest 64-bit integer, which has no positive counterpart. Standard output
    // must be empty all the same, so rows cannot be written as they arrive.
    for (const auto &[sql, message] : failures) {
        ProgramRun run = vorndb({"query", db.string(), sql});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "Error: " + message + "\n");
        run = vorndb({"query", db.string(), sql, "--json"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, R"({"error":")" + message + R"(","ok":false,"summary":")" + message + "\"}\n");
        EXPECT_EQ(run.err, "");
    }
}

TEST_F(VornDBProgram, ListsSchemaObjectsInOrder)
{
    const auto db = files_ / "schema.db";
    // Table b is created before A, and the view before the index, so the expected list shows an
    // order by kind and then by name, not by creation.
    query({db.string(),
           "CREATE TABLE b(x); CREATE TABLE A(y); CREATE VIEW v AS SELECT * FROM b; CREATE INDEX i ON b(x)"});
    {
        // A trigger body holds semicolons, which the script splitter cuts at; one statement is run whole.
        vorndb::SQLiteSession session(db.string(), false);
        // The block ends the session, so the test no longer has the file open when the program
        // reads it.
        session.execute("CREATE TRIGGER tr AFTER INSERT ON b BEGIN SELECT 1; END");
    }
    // Words after the path are ignored by tables, even ones that look like unknown flags.
    EXPECT_EQ(vorndb({"tables", db.string(), "ignored", "--whatever"}).out,
              "table\tA\ntable\tb\nview\tv\nindex\ti\ntrigger\ttr\n");

    const auto empty = files_ / "empty.db";
    // The lone separator runs nothing, but it makes the file exist. The tables command would fail
    // on a missing one.
    query({empty.string(), ";"});
    EXPECT_EQ(vorndb({"tables", empty.string()}).out, "");
    EXPECT_EQ(vorndb({"tables", empty.string(), "--json"}).out,
              R"({"count":0,"objects":[],"ok":true,"summary":"0 schema object(s) in empty.db."})"
              "\n");
}

TEST_F(VornDBProgram, ExpandsALeadingTildeInThePath)
{
    // No shell stands between the test and the program, so the tilde arrives as written and the
    // program itself must replace it with HOME, here home_.
    EXPECT_EQ(query({"~/home.db", "SELECT 2"}), "2\n2\n");
    EXPECT_TRUE(std::filesystem::exists(home_ / "home.db"));
    EXPECT_EQ(vorndb({"tables", "~/home.db", "--json"}).out,
              R"({"count":0,"objects":[],"ok":true,"summary":"0 schema object(s) in home.db."})"
              "\n");
}

TEST_F(VornDBProgram, ReportsAFailedWriteOfTheOutput)
{
    const auto db = files_ / "full.db";
    // On Linux every write to /dev/full fails as if the disk were full. The query itself succeeds,
    // so status 1 can only come from noticing the failed write.
    const ProgramRun run =
        vorndb::test::runProgram(vorndb::test::vorndbProgram(), {"query", db.string(), "SELECT 1", "--json"},
                                 {{"XDG_DATA_HOME", data_.path().string()}}, "/dev/full");
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, StartsWith("Error: Cannot write the output: "));
}

// Its commands reach no Unicode or digest code on their usual paths, so the program starts without loading
// those libraries (see DeferredLibraries.cpp; the loader lists every object it loads when asked), nor the
// HTTP library with the dozen it brings.
TEST_F(VornDBProgram, StartsWithoutLoadingTheUnicodeOrCryptoLibrary)
{
#ifndef VORNDB_DEFERRED_LIBRARIES
    GTEST_SKIP() << "this build links the library directly";
#else
    const auto db = files_ / "start.db";
    // The table name has letters outside ASCII, so the listing below shows that printing such text
    // does not bring in the Unicode library either.
    query({db.string(), "CREATE TABLE tällä(x)"});
    const auto trace = files_ / "loader";
    // Only this run is traced. The glibc loader writes its trace to the given name with the
    // process id added, which is why the loop below looks for a prefix.
    const ProgramRun run = vorndb::test::runProgram(
        vorndb::test::vorndbProgram(), {"tables", db.string()},
        {{"XDG_DATA_HOME", data_.path().string()}, {"LD_DEBUG", "libs"}, {"LD_DEBUG_OUTPUT", trace.string()}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "table\ttällä\n");
    std::string loaded;
    for (const auto &entry : std::filesystem::directory_iterator(files_.path())) {
        if (entry.path().filename().string().rfind("loader", 0) == 0) {
            loaded += vorn::test::readFile(entry.path());
        }
    }
    // This must come first: with an empty trace the three checks for absent libraries would pass
    // without showing anything.
    EXPECT_THAT(loaded, HasSubstr("libsqlite3")) << "the loader's trace was written";
    EXPECT_THAT(loaded, ::testing::Not(HasSubstr("libicu")));
    EXPECT_THAT(loaded, ::testing::Not(HasSubstr("libcrypto")));
    EXPECT_THAT(loaded, ::testing::Not(HasSubstr("libcurl")));
#endif
}

TEST_F(VornDBProgram, ListsNoConnectionsWithoutAStore)
{
    ProgramRun run = vorndb({"connections"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "No saved database connections in VornDB.\n");
    // LS, ls and list are other names for connections, and letter case does not matter.
    run = vorndb({"LS", "--json"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, R"({"connections":[],"count":0,"ok":true,"summary":"0 saved database connection(s) in VornDB."})"
                       "\n");
    EXPECT_FALSE(std::filesystem::exists(storeFolder())) << "listing writes nothing";

    std::filesystem::create_directories(storeFolder());
    // An entry with nothing but a numeric id is not a usable connection. The command then reports
    // an empty list with status 0 instead of an error.
    vorn::test::writeFile(storeFolder() / "connections.json", "[{\"id\": 1}]");
    run = vorndb({"list"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "No saved database connections in VornDB.\n");
}

// Gives a complete saved record that a test then adjusts. It has no filePath, so a test for a file
// database adds one. The passwordKeyID is the account under which NeverPrintsASavedPassword stores
// its secret, so the two must stay equal.
nlohmann::json profile(const std::string &id, const std::string &name, const std::string &engine)
{
    return {{"id", id},
            {"name", name},
            {"engine", engine},
            {"environment", "local"},
            {"host", "db.example"},
            {"port", 5432},
            {"database", "shop"},
            {"username", "app"},
            {"passwordKeyID", "conn-custom"},
            {"useSSL", false},
            {"redisDBIndex", 0},
            {"readOnly", false},
            {"sshTunnel", {{"isEnabled", false}, {"sshHost", ""}, {"sshPort", 22}, {"sshUser", ""}}},
            {"createdAt", "2026-03-01T09:41:07Z"}};
}

TEST_F(VornDBProgram, ListsSavedConnectionsInStoreOrder)
{
    auto server = profile("6F1C9E2A-0B4D-4C6E-9A1B-2C3D4E5F6A7B", "Shop / prod", "postgresql");
    auto file = profile("00000000-0000-4000-8000-000000000001", "Notes", "sqlite");
    file["filePath"] = "/data/notes.sqlite";
    auto emptyPath = profile("00000000-0000-4000-8000-000000000002", "Blank path", "sqlite");
    // An empty path is not the same as a missing one: the text list falls back to host/database,
    // while the JSON keeps "filePath":"".
    emptyPath["filePath"] = "";
    auto demo = profile("00000000-0000-4000-8000-000000000003", "Demo", "sqlite");
    // The entry with this path appears in neither list, and the count is 3 for four stored
    // records. It stands before the last record to show that the ones after it are still listed.
    demo["filePath"] = "/x/demo-saas-store.sqlite";
    std::filesystem::create_directories(storeFolder());
    vorn::test::writeFile(storeFolder() / "connections.json",
                          nlohmann::json::array({server, file, demo, emptyPath}).dump(2));

    ProgramRun run = vorndb({"connections"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "[postgresql] Shop / prod \u2014 db.example/shop\n"
                       "[sqlite] Notes \u2014 /data/notes.sqlite\n"
                       "[sqlite] Blank path \u2014 db.example/shop\n");

    run = vorndb({"ls", "--json"});
    EXPECT_EQ(run.status, 0);
    // filePath appears only for records that have it, so the server entry lacks the key. User
    // name, port and passwordKeyID are left out of the output, and slashes are written as \/.
    EXPECT_EQ(
        run.out,
        R"({"connections":[)"
        R"({"database":"shop","engine":"postgresql","host":"db.example","id":"6F1C9E2A-0B4D-4C6E-9A1B-2C3D4E5F6A7B","name":"Shop \/ prod"},)"
        R"({"database":"shop","engine":"sqlite","filePath":"\/data\/notes.sqlite","host":"db.example","id":"00000000-0000-4000-8000-000000000001","name":"Notes"},)"
        R"({"database":"shop","engine":"sqlite","filePath":"","host":"db.example","id":"00000000-0000-4000-8000-000000000002","name":"Blank path"}],)"
        R"("count":3,"ok":true,"summary":"3 saved database connection(s) in VornDB."})"
        "\n");
}

TEST_F(VornDBProgram, NeverPrintsASavedPassword)
{
    bool keychain = true;
    try {
        // Stored under the profile's own key, so the program could find this password if it
        // looked. Without a reachable service the save throws, and the requirement below deals
        // with that before a store is written.
        vorn::VornKeychainStore::save("hunter2-in-keychain", "com.halvanon.vorndb", "conn-custom");
    } catch (const vorn::VornKeychainError &) {
        keychain = false;
    }
    VORN_REQUIRE_SERVICE(keychain, "a Secret Service (scripts/services session)");
    std::filesystem::create_directories(storeFolder());
    vorn::test::writeFile(
        storeFolder() / "connections.json",
        nlohmann::json::array({profile("6F1C9E2A-0B4D-4C6E-9A1B-2C3D4E5F6A7B", "P", "mysql")}).dump());
    for (const std::string flag : {"--json", "--text"}) {
        const ProgramRun run = vorndb({"connections", flag});
        EXPECT_EQ(run.status, 0);
        // Shows that the connection really was listed; otherwise the missing password would prove
        // nothing.
        EXPECT_THAT(run.out, HasSubstr("db.example"));
        EXPECT_THAT(run.out, ::testing::Not(HasSubstr("hunter2")));
    }
    // The entry lives in the user's keychain, not in a temporary folder, so it must be removed by
    // hand. The checks above are EXPECTs, so a failed one still gets here.
    vorn::VornKeychainStore::remove("com.halvanon.vorndb", "conn-custom");
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with a macro and Clang through __has_feature. The second test is
// nested because a compiler without __has_feature could not read it in the same condition.
#define VORNDB_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORNDB_TEST_ASAN 1
#endif
#endif

// A million rows print about a hundred megabytes; the program holds a bounded part of them in memory and
// the rest in a private temporary file until the query has succeeded. With nowhere to put that file it
// stops with a clear error and prints nothing.
TEST_F(VornDBProgram, ALargeResultSpillsPastTheBudgetOrStopsClearly)
{
    const auto db = files_ / "big.db";
    query({db.string(), "CREATE TABLE t(a)"});
    // The rows are generated by recursion, from 1 to 1000000, so the large result needs no large
    // database.
    const std::string sql = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000000) "
                            "SELECT x, 'row ' || x || ' of a million, with text to widen it' AS label FROM c";
    const auto outPath = files_ / "out.json";
    const ProgramRun run = vorndb::test::runProgram(
        vorndb::test::vorndbProgram(), {"query", db.string(), sql, "--json"},
        {{"XDG_DATA_HOME", data_.path().string()}, {"HOME", home_.path().string()}, {"TMPDIR", files_.path().string()}},
        outPath);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto size = std::filesystem::file_size(outPath);
    // A row with a six-digit number takes 60 bytes with its brackets, quotes and commas, so all
    // the rows come to about 59.8 million bytes, a little above this bound of 58,720,256. A
    // shorter label could fall below it.
    EXPECT_GT(size, std::uintmax_t{56} << 20);
    const std::string text = vorn::test::readFile(outPath);
    EXPECT_THAT(text, HasSubstr(R"(["1","row 1 of a million, with text to widen it"])"));
    // The closing brackets after the last row show that the array was finished and not cut off.
    EXPECT_THAT(text, HasSubstr(R"(["1000000","row 1000000 of a million, with text to widen it"]],)"));
    // The temporary folder does not exist, so the output has nowhere to go once it passes the
    // budget. The part already produced must not be printed, since a reader could take it for a
    // whole result.
    const ProgramRun nowhere = vorndb::test::runProgram(vorndb::test::vorndbProgram(), {"query", db.string(), sql},
                                                        {{"XDG_DATA_HOME", data_.path().string()},
                                                         {"HOME", home_.path().string()},
                                                         {"TMPDIR", (files_ / "missing").string()}});
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_EQ(nowhere.out, "");
    EXPECT_THAT(nowhere.err, StartsWith("Error: The output passed 2 MiB and could not be kept in a temporary file"));

#ifndef VORNDB_TEST_ASAN
    // Held whole, the output alone would pass this limit on the program's data; spilled, the program
    // stays far below it.
    const std::filesystem::path prlimit = "/usr/bin/prlimit";
    if (!std::filesystem::exists(prlimit)) {
        GTEST_SKIP() << "no prlimit to bound the program's data";
    }
    // prlimit sets the limit and then runs the program given after it. The limit is 41,943,040
    // bytes, less than the output's size. AddressSanitizer builds leave this run out because they
    // reserve a great deal of memory for their own use.
    const ProgramRun bounded = vorndb::test::runProgram(
        prlimit,
        {"--data=" + std::to_string(40 << 20), vorndb::test::vorndbProgram().string(), "query", db.string(), sql,
         "--json"},
        {{"XDG_DATA_HOME", data_.path().string()}, {"HOME", home_.path().string()}, {"TMPDIR", files_.path().string()}},
        outPath);
    EXPECT_EQ(bounded.status, 0) << bounded.err;
    EXPECT_GT(std::filesystem::file_size(outPath), std::uintmax_t{56} << 20);
#endif
}

// A read-only query of a WAL database leaves no -wal or -shm file it made, and the files of a connection
// still open beside it stay with their rows.
TEST_F(VornDBProgram, AReadOnlyQueryOfAWALDatabaseLeavesNoFileBehind)
{
    const auto db = files_ / "wal.db";
    // The journal mode is stored in the file, so later connections use WAL too. When the last
    // connection closes, SQLite normally moves the log into the database and deletes both side
    // files, which is the state asserted next.
    query({db.string(), "PRAGMA journal_mode = WAL; CREATE TABLE t(a); INSERT INTO t VALUES (1), (2);"});
    const auto wal = std::filesystem::path(db.string() + "-wal");
    const auto shm = std::filesystem::path(db.string() + "-shm");
    ASSERT_FALSE(std::filesystem::exists(wal));
    ASSERT_FALSE(std::filesystem::exists(shm));
    EXPECT_EQ(query({db.string(), "SELECT count(*) FROM t", "--read-only"}), "count(*)\n2\n");
    EXPECT_FALSE(std::filesystem::exists(wal));
    EXPECT_FALSE(std::filesystem::exists(shm));

    vorndb::SQLiteSession open(db.string(), false);
    // While this session stays open, the new row is still in the -wal file. The count of 3 below
    // therefore shows that the read-only query reads the log and not only the main file.
    open.execute("INSERT INTO t VALUES (3)");
    ASSERT_TRUE(std::filesystem::exists(wal));
    EXPECT_EQ(query({db.string(), "SELECT count(*) FROM t", "--read-only"}), "count(*)\n3\n");
    EXPECT_TRUE(std::filesystem::exists(wal));
    // The open session must still work after the other process has gone; a deleted or replaced log
    // could cost it the new row.
    EXPECT_EQ(open.execute("SELECT count(*) FROM t").rows.front().values.front().integerValue(), 3);
}

// Reached through symbolic links (a link to a link), the read-only query and the table list leave no -wal
// or -shm beside the real file, where SQLite puts them.
TEST_F(VornDBProgram, AWALDatabaseReachedThroughALinkKeepsNoFileBesideItsRealPath)
{
    const auto real = files_ / "real.db";
    query({real.string(), "PRAGMA journal_mode = WAL; CREATE TABLE t(a); INSERT INTO t VALUES (1), (2);"});
    const auto link = files_ / "link.db";
    const auto linkToLink = files_ / "link-to-link.db";
    std::filesystem::create_symlink(real, link);
    std::filesystem::create_symlink(link, linkToLink);
    for (const auto &path : {link, linkToLink}) {
        SCOPED_TRACE(path.string());
        EXPECT_EQ(query({path.string(), "SELECT count(*) FROM t", "--read-only"}), "count(*)\n2\n");
        EXPECT_EQ(vorndb({"tables", path.string()}).out, "table\tt\n");
        // Looks beside the real file and beside the link, since side files named after either path
        // would be leftovers.
        for (const auto &beside : {real, path}) {
            EXPECT_FALSE(std::filesystem::exists(beside.string() + "-wal"));
            EXPECT_FALSE(std::filesystem::exists(beside.string() + "-shm"));
        }
    }
}

// The program shows a failing statement's whole message and keeps nothing of it: no file under its
// home, data or temporary folder holds the data the message quoted.
TEST_F(VornDBProgram, AServerMessageIsShownWholeAndKeptNowhere)
{
    const auto db = files_ / "app.sqlite";
    {
        vorndb::SQLiteSession setup(db.string(), false);
        // Neither secret stands in the statements run later: one is a stored value that
        // json_extract rejects as a path and quotes, the other is the text a trigger raises. They
        // can only reach the user through SQLite's error message.
        setup.executeMultiStatement("CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('clipath_S3cretPath_1');"
                                    "CREATE TABLE g (v); CREATE TRIGGER g_insert BEFORE INSERT ON g BEGIN SELECT "
                                    "RAISE(ABORT, 'password rejected cliraise_S3cretText_2'); END;");
    }
    const TempDir tmp;
    for (const auto &[sql, secret] :
         {std::pair<std::string, std::string>{"SELECT json_extract('{}', v) FROM t", "clipath_S3cretPath_1"},
          {"INSERT INTO g VALUES (1)", "cliraise_S3cretText_2"}}) {
        const ProgramRun run = vorndb::test::runProgram(vorndb::test::vorndbProgram(), {"query", db.string(), sql},
                                                        {{"XDG_DATA_HOME", data_.path().string()},
                                                         {"HOME", home_.path().string()},
                                                         {"TMPDIR", tmp.path().string()}});
        EXPECT_NE(run.status, 0);
        // The user must see the message unshortened, so a program that hid the secret here as well
        // would fail.
        EXPECT_THAT(run.err, HasSubstr(secret));
    }
    // The database holds both secrets by design, and it lies in files_, which is not searched.
    for (const auto &root : {data_.path(), home_.path(), tmp.path()}) {
        for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
            if (entry.is_regular_file()) {
                const std::string text = vorn::test::readFile(entry.path());
                // Both secrets contain "S3cret", so one search covers them, including a copy of
                // which only the middle was kept.
                EXPECT_EQ(text.find("S3cret"), std::string::npos) << entry.path();
            }
        }
    }
}
