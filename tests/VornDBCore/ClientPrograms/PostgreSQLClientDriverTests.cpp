// The driver against the test PostgreSQL server through the real psql.
#include "CLIDriverTestSupport.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace vorndb {
namespace {

using test::driverErrorOf;
using test::messageOf;

// Drives CLIProcessDatabaseDriver through psql and checks rows, affected counts, schema details,
// paging, error texts and cancellation. SetUp fills a profile and password, and exec sends both
// with a statement. Several tests alter the profile in place, for its database, engine or
// read-only flag; GoogleTest builds a new fixture for each test, so such changes reach only later
// calls in the same test. The failed-exit cases need no server and call PostgreSQLClientProgram
// directly. Tables get unique names and are dropped by the test that made them.
class PostgreSQLClientDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        VORN_REQUIRE_SERVICE(std::getenv("PGPORT") != nullptr, "a PostgreSQL server");
        profile = test::postgreSQLProfile();
        password = test::envOr("PGPASSWORD");
    }

    // Passes the profile as it stands at the call, which is how the tests that switch readOnly,
    // database or engine take effect.
    QueryResult exec(const std::string &sql) const { return driver.executeQuery({profile, password}, sql); }

    CLIProcessDatabaseDriver driver;
    DatabaseConnectionProfile profile;
    std::optional<std::string> password;
};

TEST_F(PostgreSQLClientDriver, TestsTheConnectionWithTheServerVersion)
{
    // Pins the server's major version, so moving the test server to another release means changing
    // this line.
    EXPECT_TRUE(driver.testConnection({profile, password}).starts_with("PostgreSQL 15"));
}

TEST_F(PostgreSQLClientDriver, RunsStatementsAndReadsNullsCountsAndEmptyResults)
{
    const std::string table = test::uniqueName("pg_exec");
    exec("CREATE TABLE " + table + " (id int, note text)");
    // An INSERT returns no rows; its count of 3 has to come through affectedRows.
    EXPECT_EQ(exec("INSERT INTO " + table + " VALUES (1, 'a'), (2, NULL), (3, 'NULL')").affectedRows, 3);

    const auto rows = exec("SELECT id, note FROM " + table + " ORDER BY id");
    ASSERT_EQ(rows.rows.size(), 3U);
    EXPECT_EQ(rows.rows[0].values, (std::vector<DBCellValue>{DBCellValue::text("1"), DBCellValue::text("a")}));
    // Row 2 holds a real NULL and row 3 the four letters NULL. The two must stay apart, so the
    // plain word cannot serve as the mark for a null cell.
    EXPECT_EQ(rows.rows[1].values[1], DBCellValue::null());
    EXPECT_EQ(rows.rows[2].values[1], DBCellValue::text("NULL"));
    EXPECT_GT(rows.executionMs, 0.0);

    const auto none = exec("SELECT id, note FROM " + table + " WHERE id > 10");
    // A result without rows still names its two columns.
    EXPECT_EQ(none.columns.size(), 2U);
    EXPECT_TRUE(none.rows.empty());

    // The server turns \n in the E string into a real line break inside one cell. Reading the
    // output line by line would split it into two rows.
    const auto multiline = exec("SELECT E'two\\nlines' AS t");
    EXPECT_EQ(multiline.rows.at(0).values.at(0), DBCellValue::text("two\nlines"));
    // Ids 1 and 2 match, so two rows change.
    EXPECT_EQ(exec("UPDATE " + table + " SET note = 'b' WHERE id < 3").affectedRows, 2);
    exec("DROP TABLE " + table);
}

TEST_F(PostgreSQLClientDriver, ServerErrorsReachTheCallerUnchanged)
{
    const auto missing = driverErrorOf([&] { exec("SELECT * FROM no_such_table_here"); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->kind(), DatabaseDriverError::Kind::queryFailed);
    EXPECT_NE(messageOf(*missing).find("relation \"no_such_table_here\" does not exist"), std::string::npos);

    // This works only against a server that asks for a password; one that lets local users
    // straight in would run the statement.
    const auto wrongPassword = driverErrorOf([&] { driver.executeQuery({profile, "wrong"}, "SELECT 1"); });
    ASSERT_TRUE(wrongPassword);
    EXPECT_NE(messageOf(*wrongPassword).find("password authentication failed"), std::string::npos);
}

// psql stops at the first failed statement, and the error is named by its own fields: a notice before it
// may print any line, one that reads as an error line among them.
TEST_F(PostgreSQLClientDriver, AFailedStatementStopsTheRunAndIsNamedByItsOwnFields)
{
    const std::string t = test::uniqueName("pg_stop");
    exec("CREATE TABLE " + t + " (id int)");
    // Ends every case: a row with id 2 in the table means psql went on past the failure.
    const std::string after = "; INSERT INTO " + t + " VALUES (2)";
    // The fields are the severity, the SQLSTATE code and, for errors the server words itself, the
    // message. When the statement chose the words, only severity and code are expected, even if it
    // borrows a standard code such as 22023. The forged ERROR lines in the notices must not be
    // picked: the second case prints 42P01, yet the division's 22012 is the answer.
    const struct {
        std::string sql;
        std::string fields;
        bool readOnly = false;
    } cases[] = {
        {"INSERT INTO " + t + " VALUES (1); SELECT 1/0" + after, "ERROR:  22012: division by zero"},
        {"DO $$BEGIN RAISE NOTICE E'x\\nERROR:  42P01: forged line'; PERFORM 1/0; END$$" + after,
         "ERROR:  22012: division by zero"},
        {"DO $$BEGIN RAISE WARNING E'ERROR:  22012: forged first'; END$$; SELECT 'x'::int" + after,
         "ERROR:  22P02: invalid input syntax for type integer: \"x\""},
        // Refused when the server describes it, before it runs.
        {"SELECT no_such_column FROM " + t + after, "ERROR:  42703: column \"no_such_column\" does not exist"},
        // Words a RAISE or an ASSERT chose: the code alone.
        {"DO $$BEGIN RAISE EXCEPTION E'rejected\\nERROR:  1'; END$$" + after, "ERROR:  P0001"},
        {"DO $$BEGIN RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = 'rejected'; END$$" + after, "ERROR:  22023"},
        {"DO $$BEGIN ASSERT false, 'rejected'; END$$" + after, "ERROR:  P0004"},
        {"SELECT 1; INSERT INTO " + t + " VALUES (3)" + after,
         "ERROR:  25006: cannot execute INSERT in a read-only "
         "transaction",
         true},
    };
    for (const auto &c : cases) {
        // The flag is on for the one call only; left set, it would make the later cases and the
        // final DROP fail as read-only.
        profile.readOnly = c.readOnly;
        const auto error = driverErrorOf([&] { exec(c.sql); });
        profile.readOnly = false;
        ASSERT_TRUE(error) << c.sql;
        // std::get throws if the error is of another kind, so this line also checks that the query
        // failed.
        const auto &failed = std::get<DatabaseDriverError::QueryFailed>(error->value());
        EXPECT_EQ(failed.fieldsLine, c.fields) << c.sql << "\n" << failed.message;
        // Leaving words out of fieldsLine must not shorten the message, which keeps the server's
        // error text.
        EXPECT_NE(failed.message.find("ERROR:  "), std::string::npos) << "shown whole: " << failed.message;
    }
    // Id 1 comes from the first case, before its division fails, and is left out so that the check
    // does not depend on whether that insert was kept. A 2 would mean a statement ran after a
    // failure, a 3 that a read-only session wrote.
    EXPECT_EQ(exec("SELECT count(*) FROM " + t + " WHERE id <> 1").rows.at(0).values.at(0), DBCellValue::text("0"));
    exec("DROP TABLE " + t);
}

// Feeds canned output to failedExitLine, so it needs neither psql nor a server.
TEST(PostgreSQLFailedExit, KeepsPsqlsOwnLineOrTheLastServerKindAndCode)
{
    // A line from psql itself is kept whole, up to the line break. Otherwise the last server error
    // gives severity and code without its words: FATAL with 57P01. An ERROR line lacking a code
    // gives the bare ERROR, as does output with no server line at all, and a NOTICE's 00000 is
    // never used.
    const std::pair<std::string, std::string> cases[] = {
        {"psql: error: connection to server at \"h\", port 1 failed: FATAL:  password authentication failed\nmore",
         "psql: error: connection to server at \"h\", port 1 failed: FATAL:  password authentication failed"},
        {"NOTICE:  00000: x\nFATAL:  57P01: terminating connection due to administrator command\nserver closed the "
         "connection unexpectedly",
         "FATAL:  57P01"},
        {"NOTICE:  00000: x\nERROR:  forged words\nconnection to server was lost", "ERROR"},
        {"could not send data to server", "ERROR"},
    };
    for (const auto &[message, kept] : cases) {
        EXPECT_EQ(PostgreSQLClientProgram::failedExitLine(message), kept) << message;
    }
}

TEST_F(PostgreSQLClientDriver, ADatabaseNameIsNeverReadAsAConnectionString)
{
    // libpq expands a database name that contains an equals sign into connection settings, which
    // here would send the client to another host. The expected error quotes the whole string as a
    // name, which shows that the configured server received it literally.
    profile.database = "dbname=postgres host=192.0.2.1";
    const auto error = driverErrorOf([&] { exec("SELECT 1"); });
    ASSERT_TRUE(error);
    EXPECT_NE(messageOf(*error).find("database \"dbname=postgres host=192.0.2.1\" does not exist"), std::string::npos)
        << messageOf(*error);
}

TEST_F(PostgreSQLClientDriver, ListsTablesAndViews)
{
    const std::string table = test::uniqueName("pg_list");
    exec("CREATE TABLE " + table + " (id int); CREATE VIEW " + table + "_v AS SELECT * FROM " + table);
    const auto objects = driver.listSchemaObjects({profile, password});
    const auto find = [&](const std::string &name) {
        return std::find_if(objects.begin(), objects.end(), [&](const SchemaObject &o) { return o.name == name; });
    };
    ASSERT_NE(find(table), objects.end());
    // With no schema given, the objects land in public; the database name is not used as the
    // schema here.
    EXPECT_EQ(find(table)->schema, "public");
    EXPECT_EQ(find(table)->kind, SchemaObjectKind::table);
    ASSERT_NE(find(table + "_v"), objects.end());
    EXPECT_EQ(find(table + "_v")->kind, SchemaObjectKind::view);
    // The view must go first: PostgreSQL refuses to drop a table that a view depends on.
    exec("DROP VIEW " + table + "_v; DROP TABLE " + table);
}

TEST_F(PostgreSQLClientDriver, DescribesColumnsKeysForeignKeysAndIndexes)
{
    const std::string parent = test::uniqueName("pg_parent");
    const std::string child = test::uniqueName("pg_child");
    // The serial column is kept out of the primary key, so the two flags can be told apart, and
    // code sits in two constraints, which could list it twice in a careless join.
    exec("CREATE TABLE " + parent +
         " (a int, b int, label text NOT NULL DEFAULT 'x', PRIMARY KEY (a, b));"
         "CREATE TABLE " +
         child +
         " (id serial, x int, y int, code text, z int, "
         "CONSTRAINT " +
         child +
         "_pk PRIMARY KEY (code), UNIQUE (code, z), "
         "FOREIGN KEY (x, y) REFERENCES " +
         parent + " (a, b) ON DELETE CASCADE)");

    // No schema is passed, and the answer must still name the one where the table was found.
    const auto described = driver.describeTable({profile, password}, std::nullopt, child);
    EXPECT_EQ(described.schema, "public");
    EXPECT_EQ(described.name, child);
    ASSERT_EQ(described.columns.size(), 5U);
    EXPECT_EQ(described.columns[0].name, "id");
    EXPECT_TRUE(described.columns[0].isAutoIncrement);
    EXPECT_FALSE(described.columns[0].isPrimaryKey);
    EXPECT_EQ(described.columns[3].name, "code"); // in the key and in a unique constraint: listed once
    EXPECT_TRUE(described.columns[3].isPrimaryKey);
    // The column was not declared NOT NULL; being in the primary key makes it so.
    EXPECT_FALSE(described.columns[3].isNullable);
    EXPECT_TRUE(described.columns[4].isNullable);
    // The last field is the delete rule, the only one set to CASCADE; the one before it is the
    // update rule and keeps its default.
    EXPECT_EQ(described.foreignKeys, (std::vector<ForeignKeyInfo>{{"x", parent, "a", "NO ACTION", "CASCADE"},
                                                                  {"y", parent, "b", "NO ACTION", "CASCADE"}}));
    // The primary key and the unique constraint each bring an index; PostgreSQL makes none for a
    // foreign key.
    ASSERT_EQ(described.indexes.size(), 2U);
    for (const auto &index : described.indexes) {
        EXPECT_TRUE(index.isUnique) << index.name;
        // The expected flag goes by the index name: child_pk gives false although it backs the
        // primary key, and only a name ending in _pkey, the server's default, gives true, as for
        // the parent below.
        EXPECT_EQ(index.isPrimary, index.name == child + "_pk" ? false : index.name.ends_with("_pkey"));
    }

    const auto keyed = driver.describeTable({profile, password}, "public", parent);
    ASSERT_EQ(keyed.columns.size(), 3U);
    EXPECT_TRUE(keyed.columns[0].isPrimaryKey);
    EXPECT_TRUE(keyed.columns[1].isPrimaryKey);
    // The server prints a default as an expression with its cast, not as the bare value.
    EXPECT_EQ(keyed.columns[2].defaultValue, "'x'::text");
    ASSERT_EQ(keyed.indexes.size(), 1U);
    EXPECT_TRUE(keyed.indexes[0].isPrimary);
    EXPECT_FALSE(keyed.ddl);
    exec("DROP TABLE " + child + "; DROP TABLE " + parent);
}

TEST_F(PostgreSQLClientDriver, DescribesATableWithAnApostropheInItsName)
{
    // The capitals and the apostrophe survive only inside double quotes, while a lookup through a
    // string literal must double the apostrophe.
    const std::string table = test::uniqueName("O'Brien");
    exec("CREATE TABLE \"" + table + "\" (id int PRIMARY KEY)");
    const auto described = driver.describeTable({profile, password}, std::nullopt, table);
    EXPECT_EQ(described.name, table);
    ASSERT_EQ(described.columns.size(), 1U);
    EXPECT_TRUE(described.columns[0].isPrimaryKey);
    exec("DROP TABLE \"" + table + "\"");
}

// Names with a backslash before a quote: a plain literal of them reads as another text once
// standard_conforming_strings is off, and psql's reading with it, so the driver's own catalogue statement
// was refused. Each is described, keys and indexes included, and read a page of.
TEST_F(PostgreSQLClientDriver, DescribesTablesWhoseNamesHoldBackslashesAndQuotes)
{
    for (const std::string &name : {std::string("a\\'b"), std::string("tail\\"), std::string("\\'); DROP TABLE x; --"),
                                    std::string("\\\\''\\")}) {
        SCOPED_TRACE(name);
        const std::string table = test::uniqueName("bs") + name;
        // Inside a quoted identifier only the double quote needs doubling; a backslash stands for
        // itself. The name goes to the driver raw, as table, and only the test's own SQL uses this
        // quoted form.
        std::string identifier = "\"";
        for (const char c : table) {
            identifier += c == '"' ? std::string("\"\"") : std::string(1, c);
        }
        identifier += "\"";
        // The index is given no name, so the server makes one up; with the primary key's that
        // makes the two indexes counted below.
        exec("CREATE TABLE " + identifier + " (id int PRIMARY KEY, v text); CREATE INDEX ON " + identifier +
             " (v); INSERT INTO " + identifier + " VALUES (1, 'x')");
        const auto described = driver.describeTable({profile, password}, std::nullopt, table);
        EXPECT_EQ(described.name, table);
        ASSERT_EQ(described.columns.size(), 2U);
        EXPECT_TRUE(described.columns[0].isPrimaryKey);
        EXPECT_EQ(described.indexes.size(), 2U);
        const auto page =
            driver.fetchTablePage({profile, password}, std::nullopt, table, 10, 0, std::nullopt, true, std::nullopt);
        EXPECT_EQ(page.rows.size(), 1U);
        exec("DROP TABLE " + identifier);
    }
}

TEST_F(PostgreSQLClientDriver, PagesWithFilterSortAndTotalCount)
{
    const std::string table = test::uniqueName("pg_page");
    exec("CREATE TABLE " + table + " AS SELECT g AS id, g % 3 AS bucket FROM generate_series(1, 50) g");
    // The filter has blanks at both ends on purpose; they must not get it refused.
    const auto page =
        driver.fetchTablePage({profile, password}, std::nullopt, table, 5, 2, "id", false, " bucket = 0 ");
    EXPECT_EQ(page.totalRowCount, 16);
    ASSERT_EQ(page.rows.size(), 5U);
    EXPECT_EQ(page.rows[0].values[0], DBCellValue::text("42"));
    // The page runs 42, 39, 36, 33, 30: five of the 16 multiples of 3, after 48 and 45 are
    // skipped.
    EXPECT_EQ(page.rows[4].values[0], DBCellValue::text("30"));

    // A limit of 0 is raised to 1, hence the single row. An offset of -10 has to be raised too,
    // since PostgreSQL refuses a negative one.
    const auto clamped =
        driver.fetchTablePage({profile, password}, std::nullopt, table, 0, -10, std::nullopt, true, std::nullopt);
    EXPECT_EQ(clamped.rows.size(), 1U);
    EXPECT_EQ(clamped.totalRowCount, 50);
    exec("DROP TABLE " + table);
}

TEST_F(PostgreSQLClientDriver, AFilterIsOneReadingExpression)
{
    // The sequence gives the second filter something to change without a second statement.
    const std::string table = test::uniqueName("pg_guard");
    exec("CREATE TABLE " + table + " (id int); INSERT INTO " + table + " VALUES (1); CREATE SEQUENCE " + table +
         "_seq");
    const auto injected = driverErrorOf([&] {
        driver.fetchTablePage({profile, password}, std::nullopt, table, 10, 0, std::nullopt, true,
                              "1=1; DROP TABLE " + table);
    });
    ASSERT_TRUE(injected);
    EXPECT_EQ(injected->kind(), DatabaseDriverError::Kind::queryFailed);
    EXPECT_EQ(exec("SELECT count(*) FROM " + table).rows.size(), 1U); // still there

    // nextval is a single valid expression, so checking the filter's shape cannot stop it. The
    // server does, because the page is read in a read-only transaction.
    const auto writes = driverErrorOf([&] {
        driver.fetchTablePage({profile, password}, std::nullopt, table, 10, 0, std::nullopt, true,
                              "nextval('" + table + "_seq') > 0");
    });
    ASSERT_TRUE(writes);
    EXPECT_NE(messageOf(*writes).find("read-only transaction"), std::string::npos) << messageOf(*writes);
    exec("DROP TABLE " + table + "; DROP SEQUENCE " + table + "_seq");
}

// psql reads the statements on its standard input, where a "\" outside quotes starts a command of its
// own on any line, after a carriage return ending a comment too.
TEST_F(PostgreSQLClientDriver, ClientCommandsNeverReachPsql)
{
    vorn::test::TempDir dir;
    const auto marker = dir / "ran";
    const std::string touch = "\\! touch " + marker.string();
    // In the last case the standard reading ends the string at 'a\', which leaves the command
    // outside quotes. A reader that takes \' as an escape would see one string running on to the
    // quote after the dashes and miss it.
    for (const std::string &sql : {touch, "SELECT 1;\n" + touch, "SELECT 1 " + touch, "SELECT 1 -- x\r" + touch,
                                   "SELECT 'a\\'; " + touch + "\n-- '"}) {
        const auto error = driverErrorOf([&] { exec(sql); });
        ASSERT_TRUE(error) << sql;
        EXPECT_EQ(error->kind(), DatabaseDriverError::Kind::queryFailed);
    }
    // psql nests comments as the server does: a command inside a nested one is comment text.
    EXPECT_EQ(exec("SELECT 1 /* /* */ " + touch + " */").rows.size(), 1U);
    // Covers the refused statements and the nested comment alike: a refusal that came after the
    // command had run would still leave the file.
    EXPECT_FALSE(std::filesystem::exists(marker));
    // Backslashes inside quotes are text.
    EXPECT_EQ(exec("SELECT E'a\\\\! b', $$\\!$$").rows.at(0).values.at(1), DBCellValue::text("\\!"));
}

// public."s.t" and s.t are two tables: each name is quoted whole.
TEST_F(PostgreSQLClientDriver, ASchemaAndANameHoldingADotNameOneTable)
{
    const std::string schema = test::uniqueName("sch");
    const std::string dotted = schema + ".t";
    // The two tables differ in column names and in row counts, two against one, so a mix-up shows
    // in either.
    exec("CREATE SCHEMA " + schema + "; CREATE TABLE " + schema + ".t (inner_id int); INSERT INTO " + schema +
         ".t VALUES (1), (2); CREATE TABLE public.\"" + dotted + "\" (outer_id int, note text); INSERT INTO public.\"" +
         dotted + "\" VALUES (10, 'x')");
    const auto inner = driver.fetchTablePage({profile, password}, schema, "t", 10, 0, "inner_id", true, std::nullopt);
    EXPECT_EQ(inner.rows.size(), 2U);
    EXPECT_EQ(inner.totalRowCount, 2);
    EXPECT_EQ(inner.columns.at(0).name, "inner_id");
    const auto outer =
        driver.fetchTablePage({profile, password}, "public", dotted, 10, 0, "outer_id", true, std::nullopt);
    ASSERT_EQ(outer.rows.size(), 1U);
    EXPECT_EQ(outer.rows[0].values[0], DBCellValue::text("10"));
    EXPECT_EQ(outer.totalRowCount, 1);
    // Without a schema the dotted name must not be split at its dot: one row means the public
    // table, two would mean the other.
    EXPECT_EQ(driver.fetchTablePage({profile, password}, std::nullopt, dotted, 10, 0, {}, true, {}).rows.size(), 1U);

    const auto innerColumns = driver.describeTable({profile, password}, schema, "t");
    ASSERT_EQ(innerColumns.columns.size(), 1U);
    EXPECT_EQ(innerColumns.columns[0].name, "inner_id");
    EXPECT_EQ(innerColumns.schema, schema);
    const auto outerColumns = driver.describeTable({profile, password}, "public", dotted);
    ASSERT_EQ(outerColumns.columns.size(), 2U);
    EXPECT_EQ(outerColumns.columns[1].name, "note");
    // CASCADE takes the inner table along with its schema; the dotted one lives in public and
    // needs its own DROP.
    exec("DROP SCHEMA " + schema + " CASCADE; DROP TABLE public.\"" + dotted + "\"");
}

TEST_F(PostgreSQLClientDriver, AMissingClientNamesTheDebianPackage)
{
    // The locator finds no client, so the error must come before a process is started.
    const CLIProcessDatabaseDriver without([](DatabaseEngine) { return std::optional<std::filesystem::path>(); });
    const auto error = driverErrorOf([&] { without.executeQuery({profile, password}, "SELECT 1"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), DatabaseDriverError::Kind::binaryNotInstalled);
    EXPECT_EQ(messageOf(*error),
              "PostgreSQL CLI 'psql' was not found. Install via: sudo apt install postgresql-client");
}

TEST_F(PostgreSQLClientDriver, CancellationStopsAStatement)
{
    auto cancellation = std::make_shared<vorn::VornProcessCancellation>();
    // executeQuery blocks this thread until the statement ends, so the cancel has to come from
    // another. The lambda copies the shared pointer, which keeps the object alive for both sides.
    // The 300 ms give psql time to start.
    std::thread canceller([cancellation] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancellation->cancel();
    });
    const auto started = std::chrono::steady_clock::now();
    // Cancelling surfaces as the process runner's own error, not as a DatabaseDriverError. EXPECT
    // rather than ASSERT makes sure the join below is reached, since destroying a joinable
    // std::thread ends the program.
    EXPECT_THROW(driver.executeQuery({profile, password}, "SELECT pg_sleep(20)", cancellation), vorn::VornProcessError);
    canceller.join();
    // The statement sleeps for 20 seconds, so returning within 10 shows it was cut short and not
    // waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST_F(PostgreSQLClientDriver, NativeEnginesAreRefusedOrEmpty)
{
    // Only the engine changes; the rest of the profile still describes the PostgreSQL server.
    profile.engine = DatabaseEngine::redis;
    const auto error = driverErrorOf([&] { driver.testConnection({profile, password}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(messageOf(*error), "Use native driver for Redis");
    profile.engine = DatabaseEngine::sqlite;
    EXPECT_EQ(messageOf(*driverErrorOf([&] { exec("SELECT 1"); })), "CLIProcessDatabaseDriver does not handle SQLite");
    // For SQLite, running a statement throws, but listing and describing give empty results, so
    // callers of those two get no error to catch.
    EXPECT_TRUE(driver.listSchemaObjects({profile, password}).empty());
    EXPECT_TRUE(driver.describeTable({profile, password}, "s", "t").columns.empty());
}

} // namespace
} // namespace vorndb
