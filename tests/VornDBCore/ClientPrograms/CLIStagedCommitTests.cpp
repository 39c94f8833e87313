// Staged commits through the real clients: each keyed statement changes exactly its row, or nothing is
// committed and the error names the row.
#include "CLIDriverTestSupport.h"

#include "VornDBCore/Models/SchemaObject.h"
#include "VornDBCore/SQLTools/StagedChangeEngine.h"
#include "VornDBCore/SQLTools/StagedChangeSet.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vorndb {
namespace {

using test::driverErrorOf;
using test::messageOf;
using V = DBCellValue;

// Runs each test once per engine against a fresh table of three rows. The tests stage changes,
// send them through commit() and then read the table back with rows(), so they judge what the
// database holds and not only what the driver reports.
class StagedCommitThroughClient : public ::testing::TestWithParam<DatabaseEngine> {
protected:
    void SetUp() override
    {
        // Each branch fills in the profile and the schema name, and the two servers also a
        // password. All of this must be set before the first exec() below, which reads these
        // members.
        switch (GetParam()) {
        case DatabaseEngine::postgresql:
            VORN_REQUIRE_SERVICE(std::getenv("PGPORT") != nullptr, "a PostgreSQL server");
            profile = test::postgreSQLProfile();
            password = test::envOr("PGPASSWORD");
            schema = "public";
            break;
        case DatabaseEngine::mysql:
            VORN_REQUIRE_SERVICE(std::getenv("MYSQL_TCP_PORT") != nullptr, "a MariaDB server");
            profile = test::mariaDBProfile();
            password = test::envOr("MYSQL_PWD");
            // MariaDB treats schema and database as the same thing, so the profile's database name
            // serves as the schema.
            schema = profile.database;
            break;
        default:
            VORN_REQUIRE_SERVICE(test::reachDuckDB(path), "a duckdb program or its test stand-in");
            profile.engine = DatabaseEngine::duckdb;
            // The database file lies in the fixture's own temporary directory, so no table from
            // another test can be in it.
            profile.filePath = (dir / "staged.duckdb").string();
            schema = "main";
        }
        // The name is set only once the engine's setup is done. TearDown takes an empty name to
        // mean that no table was made.
        table = test::uniqueName("staged");
        exec("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, note VARCHAR(200))");
        exec("INSERT INTO " + table + " VALUES (1, 'one'), (2, 'two'), (3, 'three')");
    }

    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp was skipped or failed, hence the test for an
        // empty name. DuckDB needs no DROP because its tables live in the fixture's own file,
        // while the servers outlast the test.
        if (!table.empty() && GetParam() != DatabaseEngine::duckdb) {
            exec("DROP TABLE IF EXISTS " + table);
        }
    }

    QueryResult exec(const std::string &sql) const { return driver.executeQuery({profile, password}, sql); }

    // Takes the same path for every engine: the staged changes become statements for the profile's
    // engine, and the driver runs them as one commit. A failure leaves here as an exception, which
    // the tests catch with driverErrorOf.
    void commit(const StagedChangeSet &changes) const
    {
        driver.commitStagedStatements({profile, password},
                                      StagedChangeEngine::generateStagedStatements(changes, profile.engine));
    }

    // "id=note" for every row, in key order.
    std::vector<std::string> rows() const
    {
        std::vector<std::string> found;
        for (const QueryRowRef row : exec("SELECT id, note FROM " + table + " ORDER BY id").rows) {
            found.push_back(row.values.at(0).displayString() + "=" + row.values.at(1).displayString());
        }
        return found;
    }

    // An edit of the note the page showed as `shown`.
    StagedCellUpdate edit(const V &key, const std::string &shown, const std::string &note) const
    {
        // The shown value travels with the edit and becomes part of its row target, as the
        // expected target for key 7 below spells out.
        return {table, "id", key, "note", V::text(shown), V::text(note), 0, schema};
    }
    // A removal carries only the key, so its expected target has no shown values.
    StagedRowDelete removal(const V &key) const { return {table, "id", key, 0, schema}; }

    std::optional<vorn::test::ScopedEnv> path;
    vorn::test::TempDir dir;
    CLIProcessDatabaseDriver driver;
    DatabaseConnectionProfile profile;
    std::optional<std::string> password;
    std::string schema;
    std::string table;
    // What rows() returns for the rows inserted in SetUp. A commit that failed must leave exactly
    // this.
    const std::vector<std::string> untouched{"1=one", "2=two", "3=three"};
};

TEST_P(StagedCommitThroughClient, CommitsWhenEveryRowIsThere)
{
    // Values a different reader could take for the script's own text stay inside their literals.
    const std::string hostile = "it's $$ \\ END $vorndb_x$; COMMIT; --\nvorndb-staged-check 0 0 0";
    StagedChangeSet changes;
    // The key is given as text here and as an integer in the delete below; both forms have to find
    // their row in the INTEGER column.
    ASSERT_TRUE(changes.stageUpdate(edit(V::text("1"), "one", hostile)));
    changes.stageInsert(StagedRowInsert(UUID::random(), table, {"id", "note"},
                                        {{"id", V::integer(9)}, {"note", V::text("nine")}}, schema));
    ASSERT_TRUE(changes.toggleDelete(removal(V::integer(2))));
    commit(changes);
    // Row 1 holds the hostile text unchanged, row 2 is gone and row 9 is new. The text resembling
    // a check's mark did not make the commit count as failed.
    EXPECT_EQ(rows(), (std::vector<std::string>{"1=" + hostile, "3=three", "9=nine"}));
}

TEST_P(StagedCommitThroughClient, ARowThatIsGoneUndoesTheWholeCommit)
{
    // The missing row comes after a value spanning lines, so its statement is found past them.
    StagedChangeSet changes;
    ASSERT_TRUE(changes.stageUpdate(edit(V::text("1"), "one", "changed\nover\nlines")));
    changes.stageInsert(StagedRowInsert(UUID::random(), table, {"id"}, {{"id", V::integer(8)}}, schema));
    // Row 3 exists, so this delete would succeed alone. It shows below that valid changes are
    // undone together with the failing one.
    ASSERT_TRUE(changes.toggleDelete(removal(V::integer(3))));
    ASSERT_TRUE(changes.toggleDelete(removal(V::integer(42))));
    const auto error = driverErrorOf([&] { commit(changes); });
    ASSERT_TRUE(error);
    // The error must name the delete of key 42, with a count of 0, and none of the valid changes
    // staged with it.
    EXPECT_EQ(*error, StagedRowTarget({schema, table, "id", V::integer(42)}).mismatch(0, profile.engine));
    EXPECT_EQ(messageOf(*error),
              "Row not found: " + qualifiedName(schema, table) + " where id = 42. Nothing was committed.");
    // The error alone would not prove a rollback. Row 1 must keep its note, row 8 must be absent
    // and row 3 must still be there.
    EXPECT_EQ(rows(), untouched);

    // An edit of a row deleted meanwhile is no silent success either.
    StagedChangeSet edit7;
    ASSERT_TRUE(edit7.stageUpdate(edit(V::text("7"), "seven", "x")));
    // Unlike the delete's target above, this one includes the note the edit was based on, so the
    // comparison fails if the shown value is lost on the way.
    EXPECT_EQ(driverErrorOf([&] { commit(edit7); }),
              StagedRowTarget({schema, table, "id", V::text("7"), {}, {{"note", V::text("seven")}}})
                  .mismatch(0, profile.engine));
    EXPECT_EQ(rows(), untouched);
}

TEST_P(StagedCommitThroughClient, AKeyMatchingSeveralRowsUndoesTheCommit)
{
    const std::string loose = table + "_loose";
    // Without a primary key the table can hold k = 5 twice, which is what makes a staged key
    // ambiguous.
    exec("CREATE TABLE " + loose + " (k INTEGER, v VARCHAR(20))");
    exec("INSERT INTO " + loose + " VALUES (5, 'a'), (5, 'b'), (6, 'c')");
    StagedChangeSet changes;
    // This edit matches exactly one row and would turn 'c' into 'z' if it were committed by
    // itself.
    ASSERT_TRUE(changes.stageUpdate({loose, "k", V::integer(6), "v", V::text("c"), V::text("z"), 0, schema}));
    ASSERT_TRUE(changes.toggleDelete({loose, "k", V::integer(5), 0, schema}));
    const auto error = driverErrorOf([&] { commit(changes); });
    // The rows are read and the table dropped before any assertion on the outcome, because a
    // failed ASSERT returns at once and would leave the table on the server.
    const auto left = exec("SELECT v FROM " + loose + " ORDER BY v");
    if (GetParam() != DatabaseEngine::duckdb) {
        exec("DROP TABLE " + loose);
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(messageOf(*error),
              "More than one row matched: " + qualifiedName(schema, loose) + " where k = 5. Nothing was committed.");
    ASSERT_EQ(left.rows.size(), 3U);
    // Ordered by v, the third row is still 'c' and not 'z', so the valid edit was undone along
    // with the ambiguous delete.
    EXPECT_EQ(left.rows[2].values[0], V::text("c"));
}

// The engine's raw value becomes the suffix of each test's name, so a failure shows which engine
// it came from.
INSTANTIATE_TEST_SUITE_P(Engines, StagedCommitThroughClient,
                         ::testing::Values(DatabaseEngine::postgresql, DatabaseEngine::mysql, DatabaseEngine::duckdb),
                         [](const auto &engine) { return std::string(rawValue(engine.param)); });

// For cases that concern a single server. Each test makes and drops its own tables, so there is no
// shared setup.
class StagedCommitServers : public ::testing::Test {
protected:
    CLIProcessDatabaseDriver driver;
};

// A FLOAT key read back as 1.1 is not the stored value: the edit matched nothing and used to count as
// committed.
TEST_F(StagedCommitServers, AnEditOnAMariaDBFloatKeyThatMatchesNothingIsNotCommitted)
{
    VORN_REQUIRE_SERVICE(std::getenv("MYSQL_TCP_PORT") != nullptr, "a MariaDB server");
    const DatabaseConnectionProfile profile = test::mariaDBProfile();
    const std::optional<std::string> password = test::envOr("MYSQL_PWD");
    const std::string table = test::uniqueName("staged_float");
    const auto exec = [&](const std::string &sql) { return driver.executeQuery({profile, password}, sql); };
    exec("CREATE TABLE " + table + " (k FLOAT PRIMARY KEY, v VARCHAR(10)); INSERT INTO " + table +
         " VALUES (1.1, 'a'), (2, 'b')");
    const QueryResult page = exec("SELECT k, v FROM " + table + " ORDER BY k");
    // Pins the premise of the test: the client prints the key as 1.1, although a FLOAT can only
    // hold a value close to it. Sent back as a key, the printed text does not equal the stored
    // number.
    ASSERT_EQ(page.rows.at(0).values.at(0), V::text("1.1"));

    StagedChangeSet changes;
    // The value 2 is exact in a FLOAT, so this edit finds its row. It is there to show that a good
    // edit is rolled back too.
    ASSERT_TRUE(changes.stageUpdate({table, "k", V::text("2"), "v", V::text("b"), V::text("B"), 0, profile.database}));
    ASSERT_TRUE(changes.stageUpdate(
        {table, "k", page.rows[0].values[0], "v", V::text("a"), V::text("A"), 0, profile.database}));
    const auto error = driverErrorOf([&] {
        driver.commitStagedStatements({profile, password},
                                      StagedChangeEngine::generateStagedStatements(changes, profile.engine));
    });
    const QueryResult after = exec("SELECT v FROM " + table + " ORDER BY k");
    exec("DROP TABLE " + table);
    ASSERT_TRUE(error);
    // A staged edit that matches nothing is reported as changed or removed since it was read,
    // whereas the staged delete of key 42 above is reported as not found.
    EXPECT_EQ(messageOf(*error), "The row changed or was removed since it was read: " + profile.database + "." + table +
                                     " where k = '1.1'. Nothing was committed; refresh to see it as it is now.");
    ASSERT_EQ(after.rows.size(), 2U);
    EXPECT_EQ(after.rows[0].values[0], V::text("a"));
    EXPECT_EQ(after.rows[1].values[0], V::text("b")); // the first edit was rolled back with it
}

// The check runs the statement inside a PL/pgSQL block: columns named like its variable or FOUND stay columns.
TEST_F(StagedCommitServers, PostgreSQLColumnsNamedLikeTheCheckVariablesStayColumns)
{
    VORN_REQUIRE_SERVICE(std::getenv("PGPORT") != nullptr, "a PostgreSQL server");
    const DatabaseConnectionProfile profile = test::postgreSQLProfile();
    const std::optional<std::string> password = test::envOr("PGPASSWORD");
    const std::string table = test::uniqueName("staged_names");
    const auto exec = [&](const std::string &sql) { return driver.executeQuery({profile, password}, sql); };
    // The first column shares its name with the block's counter, the second with PL/pgSQL's FOUND,
    // and the third with the ROW_COUNT item. The script's "#variable_conflict use_column" line
    // decides for the column; by default PL/pgSQL rejects such a name as ambiguous.
    exec("CREATE TABLE " + table + " (vorndb_changed int PRIMARY KEY, found text, \"ROW_COUNT\" int); INSERT INTO " +
         table + " VALUES (1, 'a', 0), (2, 'b', 0)");
    StagedChangeSet changes;
    // EXPECT is used up to the DROP because it lets the test continue, so the table is removed
    // even if staging fails.
    EXPECT_TRUE(
        changes.stageUpdate({table, "vorndb_changed", V::text("2"), "found", V::text("b"), V::text("B"), 0, "public"}));
    EXPECT_TRUE(changes.stageUpdate(
        {table, "vorndb_changed", V::text("2"), "ROW_COUNT", V::text("0"), V::integer(7), 0, "public"}));
    EXPECT_TRUE(changes.toggleDelete({table, "vorndb_changed", V::text("1"), 0, "public"}));
    const auto error = driverErrorOf([&] {
        driver.commitStagedStatements({profile, password},
                                      StagedChangeEngine::generateStagedStatements(changes, profile.engine));
    });
    const QueryResult after = exec("SELECT vorndb_changed, found, \"ROW_COUNT\" FROM " + table);
    exec("DROP TABLE " + table);
    EXPECT_FALSE(error) << (error ? messageOf(*error) : "");
    ASSERT_EQ(after.rows.size(), 1U);
    // Both edits reached row 2, and row 1 was deleted. A name taken for a variable would have
    // stopped the commit or changed the wrong thing.
    EXPECT_EQ(after.rows[0].values, (std::vector<V>{V::text("2"), V::text("B"), V::text("7")}));
}

// Schema public holds a table named "s.t", schema s a table t: a staged delete reaches only the one it names.
TEST_F(StagedCommitServers, APostgreSQLDeleteReachesOnlyTheTableItNames)
{
    VORN_REQUIRE_SERVICE(std::getenv("PGPORT") != nullptr, "a PostgreSQL server");
    const DatabaseConnectionProfile profile = test::postgreSQLProfile();
    const std::optional<std::string> password = test::envOr("PGPASSWORD");
    const std::string schema = test::uniqueName("s");
    // The dotted name is a single identifier in schema public. Joined without quotes, schema and
    // table of the other one would read exactly the same, which is the confusion this test
    // provokes.
    const std::string dotted = schema + ".t";
    const auto exec = [&](const std::string &sql) { return driver.executeQuery({profile, password}, sql); };
    // Both tables start with the ids 1 and 2, so a delete that goes to the wrong one finds a
    // matching row there and shows up only in the counts.
    exec("CREATE SCHEMA \"" + schema + "\"; CREATE TABLE \"" + schema +
         "\".t (id int PRIMARY KEY); CREATE TABLE public.\"" + dotted + "\" (id int PRIMARY KEY); INSERT INTO \"" +
         schema + "\".t VALUES (1), (2); INSERT INTO public.\"" + dotted + "\" VALUES (1), (2)");
    const auto count = [&](const std::string &from) {
        return exec("SELECT count(*) FROM " + from).rows.at(0).values.at(0).displayString();
    };
    // Stages and commits the delete of id 1 in the given table, as a change set of its own, so the
    // effect of each call can be counted separately.
    const auto remove = [&](const std::optional<std::string> &inSchema, const std::string &name) {
        StagedChangeSet changes;
        EXPECT_TRUE(changes.toggleDelete({name, "id", V::text("1"), 0, inSchema}));
        driver.commitStagedStatements({profile, password},
                                      StagedChangeEngine::generateStagedStatements(changes, profile.engine));
    };
    // After this first delete the counts must be 1 in public and 2 in the other schema; after the
    // second, 1 and 1.
    remove("public", dotted);
    const std::string inPublic = count("public.\"" + dotted + "\"");
    const std::string inSchema = count("\"" + schema + "\".t");
    remove(schema, "t");
    const std::string inSchemaAfter = count("\"" + schema + "\".t");
    const std::string inPublicAfter = count("public.\"" + dotted + "\"");
    // The counts are already held as strings, so cleanup can come before the expectations. CASCADE
    // takes the schema's table with it, while the one in public has to be dropped by name.
    exec("DROP SCHEMA \"" + schema + "\" CASCADE; DROP TABLE public.\"" + dotted + "\"");
    EXPECT_EQ(inPublic, "1");
    EXPECT_EQ(inSchema, "2");
    EXPECT_EQ(inSchemaAfter, "1");
    EXPECT_EQ(inPublicAfter, "1");
}

} // namespace
} // namespace vorndb
