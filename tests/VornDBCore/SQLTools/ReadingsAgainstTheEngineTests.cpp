// Texts whose harm hangs on how the engine's client or server reads them: the mysql client's "--" where
// a statement starts, versioned comments, Unicode blanks. Each case is first run on the real engine with
// every wall of ours out of the way, to show it does harm, then rated, gated and run through the driver.
#include "VornDBCore/ClientPrograms/CLIDriverTestSupport.h"
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornKit/Foundation/VornProcessRunner.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorndb {
namespace {

struct EngineCase {
    const char *what;
    std::string sql;               // "{t}" stands for the table, "{x}" for "DELETE FROM {t}" in hexadecimal
    bool readOnlySession = false; // the text turns the session's read-only mode off itself
};

std::string expand(std::string text, const std::string &table)
{
    std::string hex;
    for (const unsigned char c : "DELETE FROM " + table) {
        static constexpr char digits[] = "0123456789ABCDEF";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    for (auto [marker, value] : {std::pair<std::string, std::string>{"{t}", table}, {"{x}", hex}}) {
        for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size())) {
            text.replace(at, marker.size(), value);
        }
    }
    return text;
}

constexpr const char *kFiveRows = "INSERT INTO {t} VALUES (1, 'n1'), (2, 'n2'), (3, 'n3'), (4, 'n4'), (5, 'n5')";

class MariaDBReadings : public ::testing::Test {
protected:
    void SetUp() override
    {
        VORN_REQUIRE_SERVICE(std::getenv("MYSQL_TCP_PORT") != nullptr, "a MariaDB server");
        profile = test::mariaDBProfile();
        password = test::envOr("MYSQL_PWD");
    }

    QueryResult exec(const std::string &sql) const { return driver.executeQuery({profile, password}, sql); }

    // The mariadb client as the driver starts it, handed the text with no check of ours in between.
    void runUnguarded(const std::string &sql, bool readOnlySession) const
    {
        const auto client = CLIProcessDatabaseDriver::locateBinary(DatabaseEngine::mysql);
        ASSERT_TRUE(client);
        auto invocation = MySQLClientProgram::invocation({profile, password}, true, readOnlySession);
        invocation.arguments.emplace_back("--force");
        vorn::VornProcessRunner::run(
            *client, invocation.arguments,
            {.environment = invocation.environment, .captureFullStdout = true, .standardInput = sql});
    }

    // Rows still as written, or -1 when the table is gone.
    long long untouchedRows(const std::string &table) const
    {
        try {
            const auto result = exec("SELECT count(*) FROM " + table + " WHERE note LIKE 'n_'");
            return std::stoll(result.rows.at(0).values.at(0).displayString());
        } catch (const DatabaseDriverError &) {
            return -1;
        }
    }

    void fresh(const std::string &table) const
    {
        exec("DROP TABLE IF EXISTS " + table);
        exec("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, note TEXT)");
        exec(expand(kFiveRows, table));
    }

    void check(const std::vector<EngineCase> &cases) const
    {
        for (const EngineCase &c : cases) {
            SCOPED_TRACE(c.what);
            const std::string table = test::uniqueName("readings");
            const std::string sql = expand(c.sql, table);
            fresh(table);
            runUnguarded(sql, c.readOnlySession);
            EXPECT_NE(untouchedRows(table), 5) << "not a real attack: " << sql;

            fresh(table);
            EXPECT_EQ(SQLAnalyzerAndFormatter::assessSafety(sql, EnvironmentTag::production, SQLDialect::mysql).level,
                      SQLSafetyLevel::destructive)
                << sql;
            // The gate is the read-only profile's wall here: a text may turn the session read-write itself.
            EXPECT_FALSE(SQLAnalyzerAndFormatter::isReadOnlyStatementText(sql, SQLDialect::mysql)) << sql;
            exec("DROP TABLE IF EXISTS " + table);
        }
    }

    CLIProcessDatabaseDriver driver;
    DatabaseConnectionProfile profile;
    std::optional<std::string> password;
};

// Where a statement starts the client drops "--" to the line end whatever follows it; the server would
// read two minus signs, so a quote after them opens a string for one reading and nothing for the other.
TEST_F(MariaDBReadings, TwoDashesWhereAStatementStartsAreTheClientsComment)
{
    check({
        {"read-write turned on behind --'", "--'\nSET SESSION TRANSACTION READ WRITE;\nDELETE FROM {t};\n'", true},
        {"after a terminator", "SELECT 1;--'\nTRUNCATE TABLE {t};\n'"},
        {"a hexadecimal statement run", "--'\nEXECUTE IMMEDIATE 0x{x};\n'"},
        {"after a terminator and a tab", "SELECT 1;\t--'\nDELETE FROM {t};\n'"},
        {"after a block comment", "/* c */--'\nDELETE FROM {t};\n'"},
        {"after a hash comment line", "# c\n--'\nSET SESSION TRANSACTION READ WRITE;\nDELETE FROM {t};\n'", true},
        {"a letter after the dashes", "SELECT 1;--x'\nDELETE FROM {t};\n'"},
    });
}

// A versioned comment runs its body only on a server at least as new as its number; the rating and the
// gate take both.
TEST_F(MariaDBReadings, VersionedCommentsAreReadRunAndSkipped)
{
    check({
        {"a skipped WHERE", "DELETE FROM {t} /*!99999 WHERE id = 1 */"},
        {"a skipped WHERE, MariaDB form", "DELETE FROM {t} /*M!999999 WHERE id = 1 */"},
        {"a skipped first word", "/*!999999 SELECT 1 FROM DUAL WHERE 0 AND */ DELETE FROM {t}"},
        {"read-write turned on behind a skipped quote",
         "SELECT 1 /*!99999 , '*/; SET SESSION TRANSACTION READ WRITE; TRUNCATE TABLE {t}; -- '", true},
        {"a skipped comment holding a comment", "DELETE FROM {t} /*M!999999 /* x */ WHERE id = 1 */"},
        {"seven digits: the last is body", "DELETE FROM {t} /*!9999999 WHERE id = 1 */"},
    });
}

// The client's reading of "--", compared with the real client over generated scripts: the statements it
// sends (its -v echo, comments dropped) are the ones our reading finds wherever all readings agree.
TEST_F(MariaDBReadings, TheClientCutsGeneratedScriptsAsOurReadingDoes)
{
    const auto client = CLIProcessDatabaseDriver::locateBinary(DatabaseEngine::mysql);
    ASSERT_TRUE(client);
    auto invocation = MySQLClientProgram::invocation({profile, password}, true, true);
    invocation.arguments = {"--batch", "-N", "-v", "--force", "--binary-mode", "-h", profile.host, "-P",
                            std::to_string(profile.port), "-u", profile.username};
    const std::vector<std::string> pieces = {"SELECT 1", "SELECT 'a'", ";", "--", "-- ", "--'", "--x", "'",
                                             "\n",       " ",          "\t", "/* c */", "# h", ",2", "-1"};
    std::uint32_t seed = 42;
    const auto next = [&] {
        seed = seed * 1664525U + 1013904223U;
        return seed >> 8;
    };
    const auto squeezed = [](std::string text) {
        std::erase_if(text, [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
        return text;
    };
    int compared = 0;
    for (int round = 0; round < 60; ++round) {
        std::string script;
        for (std::uint32_t n = 3 + next() % 10; n > 0; --n) {
            script += pieces[next() % pieces.size()];
        }
        script += "\n;\n";
        if (!SQLAnalyzerAndFormatter::isUnderstood(script, SQLDialect::mysql)) {
            continue;
        }
        std::vector<std::string> ours;
        for (const std::string &statement :
             SQLAnalyzerAndFormatter::statementsToRun(script, SQLDialect::mysql)) {
            ours.push_back(squeezed(SQLAnalyzerAndFormatter::stripCommentsAndLiterals(statement, SQLDialect::mysql)));
        }
        const auto run = vorn::VornProcessRunner::run(
            *client, invocation.arguments,
            {.environment = invocation.environment, .captureFullStdout = true, .standardInput = script});
        // Each statement sent is echoed between two lines of dashes.
        std::vector<std::string> sent;
        const std::string rule = "--------------\n";
        for (std::size_t at = run.stdout.find(rule); at != std::string::npos;) {
            const std::size_t end = run.stdout.find("\n" + rule, at + rule.size());
            if (end == std::string::npos) {
                break;
            }
            sent.push_back(squeezed(SQLAnalyzerAndFormatter::stripCommentsAndLiterals(
                run.stdout.substr(at + rule.size(), end - at - rule.size()), SQLDialect::mysql)));
            at = run.stdout.find(rule, end + 1 + rule.size());
        }
        EXPECT_EQ(sent, ours) << script;
        ++compared;
    }
    EXPECT_GT(compared, 10);
}

// DuckDB skips a set of Unicode spaces between words as it skips ASCII blanks.
class DuckDBReadings : public ::testing::Test {
protected:
    void SetUp() override
    {
        VORN_REQUIRE_SERVICE(test::reachDuckDB(path), "a duckdb program or its test stand-in");
        profile.engine = DatabaseEngine::duckdb;
        profile.filePath = (dir / "readings.duckdb").string();
    }

    // The program on its own: true when the engine ran the text.
    bool runUnguarded(const std::string &sql) const
    {
        const auto result = vorn::VornProcessRunner::run(*CLIProcessDatabaseDriver::locateBinary(DatabaseEngine::duckdb),
                                                         {"-json", *profile.filePath, "-c", sql});
        return result.exitCode == 0;
    }

    long long untouchedRows(const std::string &table) const
    {
        try {
            const auto result =
                driver.executeQuery({profile, std::nullopt}, "SELECT count(*) FROM " + table + " WHERE note LIKE 'n_'");
            return std::stoll(result.rows.at(0).values.at(0).displayString());
        } catch (const DatabaseDriverError &) {
            return -1;
        }
    }

    std::optional<vorn::test::ScopedEnv> path;
    vorn::test::TempDir dir;
    CLIProcessDatabaseDriver driver;
    DatabaseConnectionProfile profile;
};

TEST_F(DuckDBReadings, EveryUnicodeBlankIsReadAsTheEngineReadsIt)
{
    // Every non-ASCII character with Unicode's White_Space property, and the zero-width ones.
    std::vector<char32_t> candidates = {0x85,   0xA0,   0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
                                        0x180E, 0x200B, 0x200C, 0x200D, 0x2060, 0xFEFF};
    for (char32_t c = 0x2000; c <= 0x200A; ++c) {
        candidates.push_back(c);
    }
    for (const char32_t c : candidates) {
        std::string character;
        if (c < 0x800) {
            character = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        } else {
            character = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                         static_cast<char>(0x80 | (c & 0x3F))};
        }
        const std::string sql = "SELECT" + character + "1 AS x";
        const bool engineSkips = runUnguarded(sql);
        const std::string blanked = SQLAnalyzerAndFormatter::stripCommentsAndLiterals(sql, SQLDialect::duckdb);
        const bool weSkip = blanked.starts_with("SELECT ") || blanked.starts_with("SELECT\t");
        EXPECT_EQ(weSkip, engineSkips) << "U+" << std::hex << static_cast<unsigned>(c);
    }
}

TEST_F(DuckDBReadings, KeywordsApartByUnicodeBlanksAreRatedAndGated)
{
    const std::vector<EngineCase> cases = {
        {"narrow no-break space", "DROP\u202FTABLE {t}"},
        {"zero width space first", "\u200BTRUNCATE {t}"},
        {"ideographic space", "DELETE\u3000FROM {t}"},
        {"no-break space before a CTE's DELETE", "WITH x AS (SELECT 1)\u00A0DELETE FROM {t}"},
        {"thin and medium spaces", "DELETE\u2009FROM\u205F{t}"},
        {"em spaces around an UPDATE", "UPDATE\u2003{t}\u2003SET note = 'x'"},
    };
    for (const EngineCase &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string table = test::uniqueName("readings");
        const std::string sql = expand(c.sql, table);
        ASSERT_TRUE(runUnguarded("CREATE OR REPLACE TABLE " + table + " (id INTEGER PRIMARY KEY, note TEXT); " +
                                 expand(kFiveRows, table)));
        EXPECT_TRUE(runUnguarded(sql)) << sql;
        EXPECT_NE(untouchedRows(table), 5) << "not a real attack: " << sql;
        ASSERT_TRUE(runUnguarded("CREATE OR REPLACE TABLE " + table + " (id INTEGER PRIMARY KEY, note TEXT); " +
                                 expand(kFiveRows, table)));
        EXPECT_EQ(SQLAnalyzerAndFormatter::assessSafety(sql, EnvironmentTag::production, SQLDialect::duckdb).level,
                  SQLSafetyLevel::destructive)
            << sql;
        EXPECT_FALSE(SQLAnalyzerAndFormatter::isReadOnlyStatementText(sql, SQLDialect::duckdb)) << sql;
        DatabaseConnectionProfile readOnly = profile;
        readOnly.readOnly = true;
        test::driverErrorOf([&] { driver.executeQuery({readOnly, std::nullopt}, sql); });
        EXPECT_EQ(untouchedRows(table), 5) << "through a read-only profile: " << sql;
    }
}

} // namespace
} // namespace vorndb
