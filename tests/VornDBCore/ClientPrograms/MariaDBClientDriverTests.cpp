// The driver against the test MariaDB server through its real client.
#include "CLIDriverTestSupport.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vorndb {
namespace {

using test::driverErrorOf;
using test::messageOf;

// Drives CLIProcessDatabaseDriver end to end: statements go out through exec or a driver call, and
// the checks read the rows, schema details or error that come back. SetUp looks for the server's
// port variable, then fills the profile and password that the driver calls take as a pair. Tests
// that need a table make it under a unique name, so runs sharing one server do not collide, and
// drop it as their last step. Two tests guard the client's own commands: one through the driver,
// one by feeding the client process directly.
class MariaDBClientDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        VORN_REQUIRE_SERVICE(std::getenv("MYSQL_TCP_PORT") != nullptr, "a MariaDB server");
        profile = test::mariaDBProfile();
        password = test::envOr("MYSQL_PWD");
    }

    // Reads the fixture's profile at the moment of the call, so a test that changes a field first,
    // as the SSL test does, changes how its later statements connect.
    QueryResult exec(const std::string &sql) const { return driver.executeQuery({profile, password}, sql); }

    CLIProcessDatabaseDriver driver;
    DatabaseConnectionProfile profile;
    std::optional<std::string> password;
};

TEST_F(MariaDBClientDriver, TestsTheConnectionWithTheServerVersion)
{
    // Looks for the vendor word alone, so a server upgrade does not break the test.
    EXPECT_NE(driver.testConnection({profile, password}).find("MariaDB"), std::string::npos);
}

TEST_F(MariaDBClientDriver, RunsStatementsAndReadsEscapedCells)
{
    const std::string table = test::uniqueName("my_exec");
    exec("CREATE TABLE " + table + " (id int, note text)");
    // C++ halves the backslashes first: the server gets tab\there and back\\slash, and stores a
    // real tab and a single backslash. The cells expected below are those stored values, so
    // escapes in the client's output have to be undone on the way back.
    const auto insert = exec("INSERT INTO " + table + " VALUES (1, 'tab\\there'), (2, NULL), (3, 'back\\\\slash')");
    EXPECT_TRUE(insert.columns.empty());
    const auto rows = exec("SELECT id, note FROM " + table + " ORDER BY id");
    ASSERT_EQ(rows.rows.size(), 3U);
    EXPECT_EQ(rows.rows[0].values, (std::vector<DBCellValue>{DBCellValue::text("1"), DBCellValue::text("tab\there")}));
    // A NULL must arrive as a null cell, distinct from a text cell spelling the word.
    EXPECT_EQ(rows.rows[1].values[1], DBCellValue::null());
    EXPECT_EQ(rows.rows[2].values[1], DBCellValue::text("back\\slash"));
    exec("DROP TABLE " + table);
}

TEST_F(MariaDBClientDriver, ServerErrorsReachTheCallerUnchanged)
{
    const auto error = driverErrorOf([&] { exec("SELECT * FROM no_such_table_here"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), DatabaseDriverError::Kind::queryFailed);
    // The server puts the database before the table name, so this text holds only while the test
    // profile connects to citest.
    EXPECT_NE(messageOf(*error).find("Table 'citest.no_such_table_here' doesn't exist"), std::string::npos)
        << messageOf(*error);
}

TEST_F(MariaDBClientDriver, ListsTablesAndViews)
{
    const std::string table = test::uniqueName("my_list");
    // Both statements travel in one call, the table first because the view selects from it.
    exec("CREATE TABLE " + table + " (id int); CREATE VIEW " + table + "_v AS SELECT * FROM " + table);
    const auto objects = driver.listSchemaObjects({profile, password});
    const auto find = [&](const std::string &name) {
        return std::find_if(objects.begin(), objects.end(), [&](const SchemaObject &o) { return o.name == name; });
    };
    // This has to be an ASSERT: the next lines dereference the iterator, which must not be the
    // end.
    ASSERT_NE(find(table), objects.end());
    EXPECT_EQ(find(table)->schema, profile.database);
    EXPECT_EQ(find(table)->kind, SchemaObjectKind::table);
    ASSERT_NE(find(table + "_v"), objects.end());
    EXPECT_EQ(find(table + "_v")->kind, SchemaObjectKind::view);
    exec("DROP VIEW " + table + "_v; DROP TABLE " + table);
}

TEST_F(MariaDBClientDriver, DescribesColumnsKeysAndForeignKeys)
{
    const std::string parent = test::uniqueName("my_parent");
    const std::string child = test::uniqueName("my_child");
    // The parent comes first because the child's foreign key refers to it. That key spans two
    // columns, to show how a composite key is reported.
    exec("CREATE TABLE " + parent +
         " (a int, b int, PRIMARY KEY (a, b));"
         "CREATE TABLE " +
         child +
         " (id int AUTO_INCREMENT PRIMARY KEY, x int, y int, label varchar(20) DEFAULT 'n', "
         "FOREIGN KEY (x, y) REFERENCES " +
         parent + " (a, b))");
    const auto described = driver.describeTable({profile, password}, profile.database, child);
    EXPECT_EQ(described.schema, profile.database);
    ASSERT_EQ(described.columns.size(), 4U);
    EXPECT_TRUE(described.columns[0].isPrimaryKey);
    EXPECT_FALSE(described.columns[0].isAutoIncrement); // no nextval default
    EXPECT_EQ(described.columns[3].dataType, "varchar(20)");
    // The default comes back as SQL text with its quotes, not as the bare value n.
    EXPECT_EQ(described.columns[3].defaultValue, "'n'");
    EXPECT_TRUE(described.columns[3].isNullable);
    // A composite key gives one entry per column, paired by position: x with a, y with b.
    EXPECT_EQ(described.foreignKeys, (std::vector<ForeignKeyInfo>{{"x", parent, "a", "NO ACTION", "NO ACTION"},
                                                                  {"y", parent, "b", "NO ACTION", "NO ACTION"}}));
    // The list is empty although the table has a primary key, so for this engine the key shows in
    // isPrimaryKey only.
    EXPECT_TRUE(described.indexes.empty());
    // The child goes first, since the server refuses to drop a table that a foreign key still
    // refers to.
    exec("DROP TABLE " + child + "; DROP TABLE " + parent);
}

TEST_F(MariaDBClientDriver, DescribesATableWhoseNameHoldsABackslashAndAQuote)
{
    // Between backticks a backslash and an apostrophe are plain characters, but in a string
    // literal both are special. A lookup that puts the name in a literal must therefore escape the
    // two.
    const std::string table = test::uniqueName("we\\ird'");
    exec("CREATE TABLE `" + table + "` (id int PRIMARY KEY)");
    const auto described = driver.describeTable({profile, password}, std::nullopt, table);
    ASSERT_EQ(described.columns.size(), 1U);
    EXPECT_EQ(described.columns[0].name, "id");
    exec("DROP TABLE `" + table + "`");
}

TEST_F(MariaDBClientDriver, PagesWithFilterSortAndTotalCount)
{
    const std::string table = test::uniqueName("my_page");
    // seq_1_to_50 is a virtual table of MariaDB's sequence engine. Multiples of 3 from 3 to 48
    // land in bucket 0, which makes 16 rows.
    exec("CREATE TABLE " + table + " (id int, bucket int); INSERT INTO " + table +
         " SELECT seq, seq % 3 FROM seq_1_to_50");
    const auto page = driver.fetchTablePage({profile, password}, std::nullopt, table, 5, 2, "id", false, "bucket = 0");
    // The total counts the rows that pass the filter, not the five on the page.
    EXPECT_EQ(page.totalRowCount, 16);
    ASSERT_EQ(page.rows.size(), 5U);
    // Descending, bucket 0 runs 48, 45, 42; an offset of 2 skips the first two.
    EXPECT_EQ(page.rows[0].values[0], DBCellValue::text("42"));
    EXPECT_EQ(page.executedSQL,
              "SELECT * FROM `" + table + "` WHERE (bucket = 0) ORDER BY `id` DESC LIMIT 5 OFFSET 2;");

    // The client names no columns for a page without rows; the catalogue does.
    const auto empty =
        driver.fetchTablePage({profile, password}, profile.database, table, 5, 0, std::nullopt, true, "bucket = 7");
    // seq % 3 gives 0, 1 or 2, so bucket 7 matches nothing.
    EXPECT_TRUE(empty.rows.empty());
    ASSERT_EQ(empty.columns.size(), 2U);
    EXPECT_EQ(empty.columns[1].name, "bucket");
    EXPECT_EQ(empty.totalRowCount, 0);
    exec("DROP TABLE " + table);
}

TEST_F(MariaDBClientDriver, AFilterIsOneExpressionAndTheTableSurvives)
{
    const std::string table = test::uniqueName("my_guard");
    exec("CREATE TABLE " + table + " (id int)");
    // Each filter hides a live semicolon differently. In the second, MariaDB reads \' as an
    // escaped quote, so the string ends before the semicolon, while a reader without backslash
    // escapes would take the rest as string text. In the third, --x is no comment, because MariaDB
    // wants white space after the dashes.
    for (const std::string &filter :
         {"1=1; DROP TABLE " + table, "id = 'a\\''; DROP TABLE " + table + "; -- '", "1 --x ; DROP TABLE " + table}) {
        const auto error = driverErrorOf([&] {
            driver.fetchTablePage({profile, password}, std::nullopt, table, 10, 0, std::nullopt, true, filter);
        });
        ASSERT_TRUE(error) << filter;
        EXPECT_EQ(error->kind(), DatabaseDriverError::Kind::queryFailed);
    }
    // Had one of the filters dropped the table, this count would fail with a server error instead
    // of giving its one row.
    EXPECT_EQ(exec("SELECT COUNT(*) FROM " + table).rows.size(), 1U);
    exec("DROP TABLE " + table);
}

TEST_F(MariaDBClientDriver, ClientCommandsNeverReachTheClient)
{
    vorn::test::TempDir dir;
    const auto marker = dir / "ran";
    const std::string touch = "touch " + marker.string();
    // The client skips any white space before a command's name.
    for (const std::string &sql : {"system " + touch, "SELECT 1 \\! " + touch, "SELECT 1;\nsystem " + touch,
                                   "SELECT 1;\n\vsystem " + touch, "SELECT 1;\n\f\tsystem " + touch,
                                   std::string("delimiter //\nSELECT 1 //"), "SELECT 1;\ntee " + marker.string()}) {
        // The delimiter case never touches the marker, so the refusal is its only evidence; the
        // others would also leave the file behind if the client obeyed them.
        const auto error = driverErrorOf([&] { exec(sql); });
        ASSERT_TRUE(error) << sql;
        EXPECT_EQ(error->kind(), DatabaseDriverError::Kind::queryFailed);
    }
    EXPECT_FALSE(std::filesystem::exists(marker));
}

// The first wall on its own: the client as the driver starts it runs none of its commands from its
// standard input, even with the text check out of the way.
TEST_F(MariaDBClientDriver, TheClientAloneRunsNoCommandOfItsOwn)
{
    vorn::test::TempDir dir;
    const auto marker = dir / "ran";
    const auto client = CLIProcessDatabaseDriver::locateBinary(DatabaseEngine::mysql);
    ASSERT_TRUE(client);
    // The test takes the arguments and environment from the driver's own builder but starts the
    // process itself, so the input skips executeQuery.
    const auto invocation = MySQLClientProgram::invocation({profile, password}, false, false);
    for (const std::string &input :
         {"SELECT 1;\nsystem touch " + marker.string() + "\n", "SELECT 1;\n\v\\! touch " + marker.string() + "\n",
          "SELECT 1;\ntee " + marker.string() + "\nSELECT 2;\n"}) {
        vorn::VornProcessRunner::run(
            *client, invocation.arguments,
            {.environment = invocation.environment, .captureFullStdout = true, .standardInput = input});
        // The marker is shared by the three inputs: once one creates it, the later ones fail too,
        // so the first failure names the culprit.
        EXPECT_FALSE(std::filesystem::exists(marker)) << input;
    }
}

TEST_F(MariaDBClientDriver, AMissingClientNamesTheDebianPackage)
{
    // The constructor takes the function that finds a client; this one finds none for every
    // engine.
    const CLIProcessDatabaseDriver without([](DatabaseEngine) { return std::optional<std::filesystem::path>(); });
    const auto error = driverErrorOf([&] { without.testConnection({profile, password}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(messageOf(*error),
              "MySQL / MariaDB CLI 'mysql' was not found. Install via: sudo apt install mariadb-client");
}

TEST_F(MariaDBClientDriver, TheSslSwitchSuitsTheClientFound)
{
    // MariaDB's client refuses "--ssl-mode=REQUIRED" as an unknown variable; its "--ssl" is accepted.
    // (Against this server without TLS it falls back to a plain link.)
    profile.useSSL = true;
    // A client that refused the switch would exit before running the statement, so one row back
    // shows it was accepted.
    EXPECT_EQ(exec("SELECT 1 AS one").rows.size(), 1U);
}

} // namespace
} // namespace vorndb
