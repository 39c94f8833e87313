// The driver against a duckdb program: a real one when installed, else the test stand-in that links the
// DuckDB engine (tests/tools/duckdb-standin).
#include "CLIDriverTestSupport.h"
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornKit/Foundation/VornProcessRunner.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vorndb {
namespace {

using test::driverErrorOf;
using test::messageOf;

class DuckDBClientDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        VORN_REQUIRE_SERVICE(test::reachDuckDB(path), "a duckdb program or its test stand-in");
        profile.engine = DatabaseEngine::duckdb;
        profile.filePath = (dir / "app.duckdb").string();
    }

    QueryResult exec(const std::string &sql) const { return driver.executeQuery({profile, std::nullopt}, sql); }

    // The program run on its own, as another caller would hand it the text: its standard error and
    // status.
    vorn::VornProcessResult runClientDirectly(const std::string &input, std::vector<std::string> arguments) const
    {
        arguments.push_back(*profile.filePath);
        return vorn::VornProcessRunner::run(*CLIProcessDatabaseDriver::locateBinary(DatabaseEngine::duckdb), arguments,
                                            {.standardInput = input});
    }

    bool usesStandIn() const { return path.has_value(); }

    std::optional<vorn::test::ScopedEnv> path;
    vorn::test::TempDir dir;
    CLIProcessDatabaseDriver driver;
    DatabaseConnectionProfile profile;
};

TEST_F(DuckDBClientDriver, TestsRunsAndKeepsTheSelectListOrder)
{
    EXPECT_TRUE(driver.testConnection({profile, std::nullopt}).starts_with("v1."));
    exec("CREATE TABLE items (id INTEGER PRIMARY KEY, price DOUBLE, name VARCHAR DEFAULT 'n', ok BOOLEAN)");
    exec("INSERT INTO items VALUES (1, 2.5, 'pen', true), (2, 3.0, NULL, false)");
    const auto result = exec("SELECT name, id, price, ok FROM items ORDER BY id");
    ASSERT_EQ(result.columns.size(), 4U);
    EXPECT_EQ(result.columns[0].name, "name");
    EXPECT_EQ(result.columns[3].name, "ok");
    ASSERT_EQ(result.rows.size(), 2U);
    EXPECT_EQ(result.rows[0].values, (std::vector<DBCellValue>{DBCellValue::text("pen"), DBCellValue::integer(1),
                                                               DBCellValue::real(2.5), DBCellValue::text("true")}));
    EXPECT_EQ(result.rows[1].values[0], DBCellValue::null());
    EXPECT_EQ(result.rows[1].values[2], DBCellValue::real(3.0)); // a DOUBLE, shown 3.0 as the engine shows it
    EXPECT_TRUE(exec("SELECT * FROM items WHERE id > 9").columns.empty());
}

TEST_F(DuckDBClientDriver, ListsDescribesAndPages)
{
    exec("CREATE TABLE nums AS SELECT range AS id, range % 3 AS bucket FROM range(1, 51); "
         "CREATE VIEW odd AS SELECT * FROM nums WHERE id % 2 = 1");
    const auto objects = driver.listSchemaObjects({profile, std::nullopt});
    ASSERT_EQ(objects.size(), 2U);
    // A table carries the engine's estimate of its rows, marked as one; a view none.
    EXPECT_EQ(objects[0], (SchemaObject{"main", "nums", SchemaObjectKind::table, 50, std::nullopt, true}));
    EXPECT_EQ(objects[1].name, "odd");
    EXPECT_EQ(objects[1].kind, SchemaObjectKind::view);
    EXPECT_EQ(objects[1].estimatedRowCount, std::nullopt);

    const auto described = driver.describeTable({profile, std::nullopt}, std::nullopt, "nums");
    EXPECT_EQ(described.schema, "main");
    ASSERT_EQ(described.columns.size(), 2U);
    EXPECT_EQ(described.columns[0].name, "id");
    EXPECT_EQ(described.columns[0].dataType, "BIGINT");
    EXPECT_TRUE(described.columns[0].isNullable);

    exec("CREATE TABLE keyed (a INTEGER, b INTEGER, c INTEGER UNIQUE, PRIMARY KEY (a, b))");
    const auto keyed = driver.describeTable({profile, std::nullopt}, std::nullopt, "keyed");
    ASSERT_EQ(keyed.columns.size(), 3U);
    EXPECT_TRUE(keyed.columns[0].isPrimaryKey);
    EXPECT_TRUE(keyed.columns[1].isPrimaryKey);
    EXPECT_FALSE(keyed.columns[2].isPrimaryKey);
    EXPECT_FALSE(keyed.columns[0].isNullable);

    const auto page =
        driver.fetchTablePage({profile, std::nullopt}, std::nullopt, "nums", 5, 2, "id", false, "bucket = 0");
    EXPECT_EQ(page.totalRowCount, 16);
    ASSERT_EQ(page.rows.size(), 5U);
    EXPECT_EQ(page.rows[0].values[0], DBCellValue::integer(42));
}

TEST_F(DuckDBClientDriver, RefusalsErrorsAndReadOnlyFiles)
{
    exec("CREATE TABLE t (id INTEGER)");
    const auto injected = driverErrorOf([&] {
        driver.fetchTablePage({profile, std::nullopt}, std::nullopt, "t", 10, 0, std::nullopt, true,
                              "1=1; DROP TABLE t");
    });
    ASSERT_TRUE(injected);
    EXPECT_EQ(exec("SELECT count(*) AS n FROM t").rows.size(), 1U);
    EXPECT_TRUE(driverErrorOf([&] { exec(".shell touch x"); }));

    const auto missing = driverErrorOf([&] { exec("SELECT * FROM nope"); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->kind(), DatabaseDriverError::Kind::queryFailed);
    EXPECT_NE(messageOf(*missing).find("Table with name nope does not exist"), std::string::npos);

    profile.readOnly = true;
    EXPECT_TRUE(driverErrorOf([&] { exec("INSERT INTO t VALUES (1)"); }));

    profile.filePath = "-dash.duckdb"; // relative to the working folder, never an option
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    profile.readOnly = false;
    exec("CREATE TABLE d (x INTEGER)");
    std::filesystem::current_path(previous);
    EXPECT_TRUE(std::filesystem::exists(dir / "-dash.duckdb"));
}

TEST_F(DuckDBClientDriver, AMissingProgramNamesItsOwnRelease)
{
    const CLIProcessDatabaseDriver without([](DatabaseEngine) { return std::optional<std::filesystem::path>(); });
    const auto error = driverErrorOf([&] { without.testConnection({profile, std::nullopt}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), DatabaseDriverError::Kind::binaryNotInstalled);
    EXPECT_EQ(messageOf(*error), "DuckDB CLI 'duckdb' was not found. Install via: download the duckdb command-line "
                                 "program from its own release page");
}

// DuckDB skips a byte-order mark wherever a blank may stand, even right after a name's bytes: each of
// these deletes every row, so each rates destructive and never passes the read-only gate.
TEST_F(DuckDBClientDriver, AByteOrderMarkIsABlankEverywhere)
{
    const std::string bom = "\xEF\xBB\xBF";
    for (const std::string &sql : {bom + "DELETE FROM t", "DELETE" + bom + "FROM t",
                                   "SELECT 1;" + bom + bom + "DELETE FROM t", "/* c */" + bom + "TRUNCATE t"}) {
        SCOPED_TRACE(sql);
        exec("CREATE OR REPLACE TABLE t (id INTEGER)");
        exec("INSERT INTO t VALUES (1), (2)");
        exec(sql);
        EXPECT_EQ(exec("SELECT count(*) AS n FROM t").rows.at(0).values.at(0), DBCellValue::integer(0));
        EXPECT_EQ(SQLAnalyzerAndFormatter::assessSafety(sql, EnvironmentTag::production, SQLDialect::duckdb).level,
                  SQLSafetyLevel::destructive);
        EXPECT_FALSE(SQLAnalyzerAndFormatter::isReadOnlyStatementText(sql, SQLDialect::duckdb));
    }
    // A NUL byte and bytes that are not UTF-8 never reach the program.
    for (const std::string &sql : {std::string("SELECT 1;\0DELETE FROM t", 23), std::string("SELECT '\xC3'")}) {
        const auto failure = driverErrorOf([&] { exec(sql); });
        EXPECT_TRUE(failure.has_value());
    }
}

// The statement reaches the program on standard input: its command line, which /proc/<pid>/cmdline shows
// every local user, holds the file name and options only.
TEST_F(DuckDBClientDriver, TheStatementIsNotInTheCommandLine)
{
    const auto program = CLIProcessDatabaseDriver::locateBinary(DatabaseEngine::duckdb);
    const std::filesystem::path wrapperDir = dir / "wrapper";
    std::filesystem::create_directories(wrapperDir);
    const std::filesystem::path seen = dir / "cmdline";
    {
        std::ofstream wrapper(wrapperDir / "duckdb");
        wrapper << "#!/bin/sh\ncat /proc/$$/cmdline > '" << seen.string() << "'\nexec '" << program->string()
                << "' \"$@\"\n";
    }
    std::filesystem::permissions(wrapperDir / "duckdb", std::filesystem::perms::owner_all);
    const vorn::test::ScopedEnv onPath("PATH", wrapperDir.string() + ":" + test::envOr("PATH"));

    const std::string secret = "k3y-only-on-stdin";
    const auto result = exec("SELECT '" + secret + "' AS v,\n  2 AS w");
    ASSERT_EQ(result.rows.size(), 1U);
    EXPECT_EQ(result.rows[0].values, (std::vector<DBCellValue>{DBCellValue::text(secret), DBCellValue::integer(2)}));
    const std::string cmdline = vorn::test::readFile(seen);
    EXPECT_NE(cmdline.find("app.duckdb"), std::string::npos) << "the wrapper saw the program's command line";
    EXPECT_EQ(cmdline.find(secret), std::string::npos);
    EXPECT_EQ(cmdline.find("SELECT"), std::string::npos);
}

// The program's line reader takes a line starting with "." between the chunks it sends as its own
// command (.shell runs one), and "#" as a comment. Outside quotes such lines are refused anywhere; inside
// a quoted run they are text.
TEST_F(DuckDBClientDriver, CommandLinesOfTheLineReaderAreRefused)
{
    const std::filesystem::path marker = dir / "shell-ran";
    const std::string shell = ".shell touch '" + marker.string() + "'";
    // Unguarded, the program reaches the command: the real one runs it, the stand-in says so.
    const auto unguarded = runClientDirectly("SELECT 1;\n" + shell + "\n", {"-json"});
    EXPECT_TRUE(std::filesystem::exists(marker) ||
                unguarded.stderrString().find("client command reached") != std::string::npos)
        << unguarded.stderrString();
    std::filesystem::remove(marker);

    const std::string bom = "\xEF\xBB\xBF";
    for (const std::string &sql : {"SELECT 1;\n" + shell, "SELECT 1;\n  \t" + shell, "SELECT 1;\r\n" + shell,
                                   "SELECT 1;\n" + bom + shell, "SELECT 1; /* a\n*/\n" + shell,
                                   std::string("SELECT 1;\n# note\nSELECT 2"), std::string("SELECT 1\n.5 AS x")}) {
        SCOPED_TRACE(sql);
        const auto refused = driverErrorOf([&] { exec(sql); });
        ASSERT_TRUE(refused);
        EXPECT_NE(messageOf(*refused).find("Client commands are not allowed"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(marker));
    }
    // Inside a string, a dollar-quoted text or a comment the line is text, as the engine reads it.
    EXPECT_EQ(exec("SELECT 'a\n.shell x' AS v").rows.at(0).values.at(0), DBCellValue::text("a\n.shell x"));
    EXPECT_EQ(exec("SELECT $$\n#x$$ AS v").rows.at(0).values.at(0), DBCellValue::text("\n#x"));
    EXPECT_EQ(exec("SELECT 3 AS v /*\n.shell x */").rows.at(0).values.at(0), DBCellValue::integer(3));
}

// A line reader that ends a chunk by SQLite's reading cuts "SELECT $$ ;" before the dollar-quoted text
// ends. The engine refuses that chunk; without -bail the next chunk, text of the string to the engine's
// reading, would run as a statement.
TEST_F(DuckDBClientDriver, AChunkCutInsideAQuotedRunIsTheLastOneRun)
{
    const std::string sql = "SELECT $$ ;\nDELETE FROM t; -- $$ AS v";
    EXPECT_TRUE(SQLAnalyzerAndFormatter::isReadOnlyStatementText(sql, SQLDialect::duckdb));
    const auto count = [&] { return exec("SELECT count(*) AS n FROM t").rows.at(0).values.at(0); };
    exec("CREATE OR REPLACE TABLE t (id INTEGER); INSERT INTO t VALUES (1), (2)");
    runClientDirectly(sql + "\n", {"-json"});
    if (usesStandIn()) {
        EXPECT_EQ(count(), DBCellValue::integer(0)) << "unguarded, the stand-in's line reader deleted the rows";
    }
    exec("CREATE OR REPLACE TABLE t (id INTEGER); INSERT INTO t VALUES (1), (2)");
    try {
        const auto result = exec(sql);
        EXPECT_EQ(result.rows.at(0).values.at(0), DBCellValue::text(" ;\nDELETE FROM t; -- ")); // one reading
    } catch (const DatabaseDriverError &) { // the program cut the text and stopped at the failing chunk
    }
    EXPECT_EQ(count(), DBCellValue::integer(2));
}

// Every type is printed as the program's JSON mode prints it: a number or a boolean bare, anything else
// as the engine's own text of the value (its cast to VARCHAR under the session's settings, such as the
// time zone), never an empty cell.
TEST_F(DuckDBClientDriver, EveryTypeIsPrintedInTheEnginesOwnText)
{
    struct Case {
        std::string expression;
        std::string printed; // the cell as the JSON text has it
    };
    const std::vector<Case> cases = {
        {"CAST('happy' AS mood)", R"("happy")"},
        {"TIMESTAMP_NS '2024-07-01 12:00:00.123456789'", R"("2024-07-01 12:00:00.123456789")"},
        {"TIMESTAMP_MS '2024-07-01 12:00:00.123'", R"("2024-07-01 12:00:00.123")"},
        {"TIMESTAMP_S '2024-07-01 12:00:00'", R"("2024-07-01 12:00:00")"},
        {"TIMESTAMP '2024-07-01 12:00:00.5'", R"("2024-07-01 12:00:00.5")"},
        {"TIMETZ '12:00:00-03:30'", R"("12:00:00-03:30")"},
        {"TIMESTAMPTZ '2024-07-01 12:00:00+00'", R"("2024-07-01 17:45:00+05:45")"},
        {"DATE '2024-07-01'", R"("2024-07-01")"},
        {"INTERVAL '1 month 2 days 03:04:05'", R"("1 month 2 days 03:04:05")"},
        {"CAST(union_value(num := 2) AS UNION(num INTEGER, str VARCHAR))", R"("2")"},
        {"CAST('0101' AS BIT)", R"("0101")"},
        {"UUID '12345678-1234-5678-1234-567812345678'", R"("12345678-1234-5678-1234-567812345678")"},
        {"CAST('123456789012345678901234567890' AS VARINT)", R"("123456789012345678901234567890")"},
        {"[1, 2]", R"("[1, 2]")"},
        {"CAST([1, 2] AS INTEGER[2])", R"("[1, 2]")"},
        {"{'a': INTERVAL 1 DAY, 'b': 'x'}", R"("{'a': 1 day, 'b': x}")"},
        {"MAP {'k': [1.5]}", R"("{k=[1.5]}")"},
        {R"(CAST('a\x00' AS BLOB))", R"("a\\x00")"},
        {"CAST('-0.0' AS DOUBLE)", "-0.0"},
        {"CAST('-nan' AS DOUBLE)", R"("-nan")"},
        {"CAST(1.50 AS DECIMAL(5, 2))", "1.50"},
        {"CAST(170141183460469231731687303715884105727 AS HUGEINT)", "170141183460469231731687303715884105727"},
        {"true", "true"},
        {"CAST(NULL AS TIMETZ)", "null"},
    };
    exec("CREATE TYPE mood AS ENUM ('sad', 'happy')");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expression);
        const auto run =
            runClientDirectly("SET TimeZone = 'Asia/Kathmandu';\nSELECT " + c.expression + " AS v;\n", {"-json"});
        EXPECT_EQ(run.exitCode, 0) << run.stderrString();
        EXPECT_EQ(run.stdoutString(), "[{\"v\":" + c.printed + "}]\n");
    }
}

} // namespace
} // namespace vorndb
