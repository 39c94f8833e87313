// A table page and a workbench result exported as JSON from each real engine: numbers as JSON numbers with
// the engine's digits.
#include "StudioServerSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace vorndb::test {
namespace {

using namespace std::chrono_literals;

// The expected export sits beside the script because the same inserted row reads back differently
// depending on how the engine stores it.
struct EngineCase {
    DatabaseEngine engine;
    std::string create; // the table "prices", with one row
    std::string json;   // the page's export
};

// What each engine holds: SQLite's NUMERIC affinity keeps a decimal as a double, the servers keep digits.
const std::string serverJSON =
    "[\n  {\n    \"big\": 123456789012345678901234567890,\n    \"id\": 9223372036854775807,\n"
    "    \"label\": \"8\",\n    \"price\": 1.500,\n    \"ratio\": 0.25\n  }\n]";

// The columns are created as id, big, price, ratio, label, but the export lists them by name: big,
// id, label, price, ratio. The price 1.500 keeps its three decimals on an engine with true
// decimals and becomes 1.5 in SQLite, where big likewise shrinks to 1.2345678901234568e+29.
std::vector<EngineCase> engineCases()
{
    // The id is the largest signed 64-bit integer; passed through a double it would come out as
    // 9223372036854775808. The label '8' is text and must stay quoted.
    const std::string insert =
        "INSERT INTO prices VALUES (9223372036854775807, 123456789012345678901234567890, 1.500, 0.25, '8')";
    return {
        {DatabaseEngine::sqlite,
         "CREATE TABLE prices (id INTEGER PRIMARY KEY, big NUMERIC(30,0), price NUMERIC(12,3), ratio REAL, label "
         "TEXT); " +
             insert,
         "[\n  {\n    \"big\": 1.2345678901234568e+29,\n    \"id\": 9223372036854775807,\n    \"label\": \"8\",\n"
         "    \"price\": 1.5,\n    \"ratio\": 0.25\n  }\n]"},
        {DatabaseEngine::postgresql,
         "CREATE TABLE prices (id bigint PRIMARY KEY, big numeric(30,0), price numeric(12,3), ratio double "
         "precision, label text); " +
             insert,
         serverJSON},
        {DatabaseEngine::mysql,
         "CREATE TABLE prices (id BIGINT PRIMARY KEY, big DECIMAL(30,0), price DECIMAL(12,3), ratio DOUBLE, label "
         "VARCHAR(10)); " +
             insert,
         serverJSON},
        {DatabaseEngine::duckdb,
         "CREATE TABLE prices (id BIGINT PRIMARY KEY, big DECIMAL(30,0), price DECIMAL(12,3), ratio DOUBLE, label "
         "VARCHAR); " +
             insert,
         serverJSON},
    };
}

// A studio connected to a fresh database of `engine` holding the tables `create` makes (each named in it
// with a name of its own on the shared servers), dropped again at the end.
class EngineDatabase {
public:
    // Takes the script by value because the table names in it are rewritten for the servers. The
    // file engines get a new file in the studio's folder and keep the names as given.
    bool open(DatabaseEngine engine, std::string create, const std::vector<std::string> &tables)
    {
        // Stays empty for SQLite and DuckDB, which are opened by path.
        std::optional<std::string> password;
        if (engine == DatabaseEngine::sqlite) {
            makeDatabase(studio.dir / "prices.sqlite", create);
            profile = sqliteProfile("Prices", studio.dir / "prices.sqlite");
        } else if (engine == DatabaseEngine::duckdb) {
            profile.name = "Prices";
            profile.engine = DatabaseEngine::duckdb;
            profile.filePath = (studio.dir / "prices.duckdb").string();
        } else {
            profile = engine == DatabaseEngine::postgresql ? postgreSQLProfile() : mariaDBProfile();
            profile.name = "Prices";
            password = envOr(engine == DatabaseEngine::mysql ? "MYSQL_PWD" : "PGPASSWORD");
        }
        profile.id = UUID::random();
        // Each name first stands for itself, so named() also works for the file engines and
        // returns the text as it was.
        for (const std::string &table : tables) {
            names[table] = table;
        }
        if (engine == DatabaseEngine::postgresql || engine == DatabaseEngine::mysql) {
            for (const std::string &table : tables) {
                // The servers are shared, so a fixed name could collide with a table of another
                // run.
                names[table] = uniqueName(table);
                // Steps past each replacement, since a new name that contains the old one would
                // otherwise be found again without end. In the PostgreSQL script this also renames
                // amounts_seq, whose name starts with the table's.
                for (std::size_t at = 0; (at = create.find(table, at)) != std::string::npos;
                     at += names[table].size()) {
                    create.replace(at, table.size(), names[table]);
                }
            }
            // Set before the script runs, so a script that fails halfway is still cleaned up; IF
            // EXISTS covers a table that was never made. The password is copied because it is
            // local to open(), and the captured this means the object must stay where it is.
            dropAfter = [this, password] {
                for (const auto &[table, name] : names) {
                    driver.executeQuery({profile, password}, "DROP TABLE IF EXISTS " + name);
                }
            };
            driver.executeQuery({profile, password}, create);
            // The profile itself carries no password here, so it is saved first for connect() to
            // find.
            saveWithPassword(*studio.model, profile, password);
            return runToCompletion([&](auto done) { studio.model->connections().connect(profile, std::move(done)); },
                                   30s);
        }
        // The driver creates the DuckDB table before the studio connects; SQLite's file was
        // already filled above.
        if (engine == DatabaseEngine::duckdb) {
            driver.executeQuery({profile}, create);
        }
        return studio.addAndConnect(profile);
    }

    // Runs before any member is destroyed, so the driver, profile and names that the drop uses
    // still exist. It also runs when a failed assertion leaves the test early.
    ~EngineDatabase()
    {
        if (dropAfter) {
            dropAfter();
        }
    }

    // The result exported as JSON through the view model, as the file reads.
    std::string exportedJSON(const std::shared_ptr<const QueryResult> &result, const std::string &table)
    {
        const auto target = studio.dir / "prices.json";
        // Queues the answer for the save dialog, so the export writes to a known path without a
        // user.
        studio.platform->saveAnswers = {target};
        if (!runToCompletion(
                [&](auto done) { studio.model->exportResult(result, DataExportFormat::json, table, std::move(done)); },
                30s)) {
            // No JSON reads like this, so the caller's comparison fails and shows that the export
            // did not finish.
            return "(no export)";
        }
        return vorn::test::readFile(target);
    }

    // Each table name as the engine knows it.
    std::string named(std::string text) const
    {
        // Rewrites text the same way open() rewrote the script, so a query written with the plain
        // names reaches the renamed tables and sequences.
        for (const auto &[table, name] : names) {
            for (std::size_t at = 0; (at = text.find(table, at)) != std::string::npos; at += name.size()) {
                text.replace(at, table.size(), name);
            }
        }
        return text;
    }

    StudioFixture studio;
    DatabaseConnectionProfile profile;
    std::map<std::string, std::string> names;

private:
    // Separate from the studio's own connection, so the tables can be made before it connects and
    // dropped even if it never does.
    CLIProcessDatabaseDriver driver;
    // Empty unless a server was used, which the destructor checks before calling it.
    std::function<void()> dropAfter;
};

// Skips the test when the engine cannot be reached here.
#define VORN_REQUIRE_ENGINE(engine, duckPath)                                                                          \
    if ((engine) == DatabaseEngine::postgresql) {                                                                      \
        VORN_REQUIRE_SERVICE(postgreSQLRunning(), "PostgreSQL");                                                       \
    } else if ((engine) == DatabaseEngine::mysql) {                                                                    \
        VORN_REQUIRE_SERVICE(mariaDBRunning(), "MariaDB");                                                             \
    } else if ((engine) == DatabaseEngine::duckdb) {                                                                   \
        VORN_REQUIRE_SERVICE(reachDuckDB(duckPath), "a duckdb program or its test stand-in");                          \
    }

class DBStudioViewModelExportEngines : public ::testing::TestWithParam<DatabaseEngine> {};

TEST_P(DBStudioViewModelExportEngines, JSONWritesNumbersAsTheEngineHoldsThem)
{
    const DatabaseEngine engine = GetParam();
    // Lives to the end of the test, since the DuckDB program has to stay reachable for each later
    // step. It is handed on for DuckDB only.
    std::optional<vorn::test::ScopedEnv> duckPath;
    VORN_REQUIRE_ENGINE(engine, duckPath);
    const auto cases = engineCases();
    // The result is dereferenced unchecked, so every engine in the suite's value list at the end
    // needs an entry in engineCases().
    const auto c = *std::find_if(cases.begin(), cases.end(),
                                 [&](const EngineCase &candidate) { return candidate.engine == engine; });
    // Declared after duckPath and so destroyed before it, while the program can still be reached.
    EngineDatabase database;
    ASSERT_TRUE(database.open(engine, c.create, {"prices"}))
        << database.studio.model->context().toastMessage().value_or("");
    auto &model = *database.studio.model;
    const std::string table = database.named("prices");
    ASSERT_TRUE(runToCompletion([&](auto done) { model.browser().selectTable(table, std::move(done)); }, 30s));
    ASSERT_TRUE(model.browser().tableDataResult().has_value()) << model.context().toastMessage().value_or("");

    // A copy in shared ownership, as exportedJSON() expects, which no longer depends on what the
    // browser shows.
    const auto page = std::make_shared<const QueryResult>(*model.browser().tableDataResult());
    EXPECT_EQ(database.exportedJSON(page, table), c.json) << model.context().toastMessage().value_or("");
}

// What every engine holds alike: whole numbers (one past what a double holds exactly), a decimal using its
// whole scale, a double, a numeral held as text, and NULL.
struct WorkbenchCase {
    DatabaseEngine engine;
    std::string create; // the table "amounts"
    // Values only some engines have, with their export: JSON has no NaN or infinity, so they stay text.
    std::string extraSQL = {};
    // Left empty together with extraSQL when an engine has no special values; the test then skips
    // its second query.
    std::string extraJSON = {};
};

std::vector<WorkbenchCase> workbenchCases()
{
    // 9007199254740993 is 2 to the power 53, plus 1; a double would turn it into 9007199254740992.
    // The second row repeats it with a minus sign, adds a decimal below one and holds the two
    // NULLs.
    const std::string rows = "INSERT INTO amounts VALUES (8, 9007199254740993, 12.25, 0.25, '8'), "
                             "(-3, -9007199254740993, -0.75, NULL, NULL)";
    return {
        {DatabaseEngine::sqlite,
         "CREATE TABLE amounts (id INTEGER, big INTEGER, price NUMERIC(12,2), ratio REAL, label TEXT); " + rows},
        {DatabaseEngine::postgresql,
         "CREATE TABLE amounts (id integer, big bigint, price numeric(12,2), ratio double precision, label "
         "text); CREATE SEQUENCE amounts_seq OWNED BY amounts.id; " +
             rows,
         // The sequence moves once: the statement is described before it runs, never run twice.
         "SELECT 'NaN'::float8 AS nan, '-Infinity'::float8 AS low, 'Infinity'::numeric AS high, "
         "nextval('amounts_seq') AS once",
         "[\n  {\n    \"high\": \"Infinity\",\n    \"low\": \"-Infinity\",\n    \"nan\": \"NaN\",\n    \"once\": "
         "1\n  }\n]"},
        {DatabaseEngine::duckdb,
         "CREATE TABLE amounts (id INTEGER, big BIGINT, price DECIMAL(12,2), ratio DOUBLE, label VARCHAR); " + rows},
    };
}

class DBStudioViewModelWorkbenchExport : public ::testing::TestWithParam<DatabaseEngine> {};

// Unlike the page test, all engines share one expected text for the main query, since these values
// fit each of them exactly.
TEST_P(DBStudioViewModelWorkbenchExport, JSONWritesTheSameNumbersOnEveryEngine)
{
    const DatabaseEngine engine = GetParam();
    std::optional<vorn::test::ScopedEnv> duckPath;
    VORN_REQUIRE_ENGINE(engine, duckPath);
    const auto cases = workbenchCases();
    // Needs an entry in workbenchCases() for every engine in the value list below, as the result
    // is dereferenced unchecked.
    const auto c = *std::find_if(cases.begin(), cases.end(),
                                 [&](const WorkbenchCase &candidate) { return candidate.engine == engine; });
    EngineDatabase database;
    ASSERT_TRUE(database.open(engine, c.create, {"amounts"}))
        << database.studio.model->context().toastMessage().value_or("");
    auto &model = *database.studio.model;
    // Runs the SQL in the active tab and returns that tab's result, or null when it does not
    // complete within 30 seconds. The shared pointer keeps a result usable after the next run.
    const auto run = [&](const std::string &sql) -> std::shared_ptr<const QueryResult> {
        auto &workbench = model.workbench();
        if (!runToCompletion(
                [&](auto done) { workbench.executeSQL(sql, workbench.activeQueryTabID(), std::move(done)); }, 30s)) {
            return nullptr;
        }
        return workbench.activeQueryTab()->result;
    };

    // Descending id fixes the row order, 8 before -3, so the export can be compared as one string.
    const auto result = run(database.named("SELECT id, big, price, ratio, label FROM amounts ORDER BY id DESC"));
    ASSERT_NE(result, nullptr) << model.context().toastMessage().value_or("");
    EXPECT_EQ(database.exportedJSON(result, ""),
              "[\n  {\n    \"big\": 9007199254740993,\n    \"id\": 8,\n    \"label\": \"8\",\n    \"price\": "
              "12.25,\n    \"ratio\": 0.25\n  },\n  {\n    \"big\": -9007199254740993,\n    \"id\": -3,\n    "
              "\"label\": null,\n    \"price\": -0.75,\n    \"ratio\": null\n  }\n]")
        << model.context().toastMessage().value_or("");
    if (!c.extraSQL.empty()) {
        // Passing through named() matters here too: the sequence was renamed with its table, so
        // amounts_seq alone would not be found.
        const auto extra = run(database.named(c.extraSQL));
        ASSERT_NE(extra, nullptr) << model.context().toastMessage().value_or("");
        // A new sequence starts at 1, so "once": 1 shows a single run; a second would have given
        // 2.
        EXPECT_EQ(database.exportedJSON(extra, ""), c.extraJSON);
    }
}

// MariaDB is not in this list and has no entry in workbenchCases(); adding it takes both.
INSTANTIATE_TEST_SUITE_P(Engines, DBStudioViewModelWorkbenchExport,
                         ::testing::Values(DatabaseEngine::sqlite, DatabaseEngine::postgresql, DatabaseEngine::duckdb),
                         [](const ::testing::TestParamInfo<DatabaseEngine> &param) {
                             // The engine's raw value becomes the end of the test's name, where
                             // GoogleTest accepts only letters, digits and underscores and wants
                             // each name once.
                             return std::string(rawValue(param.param));
                         });

// The prefix Engines can be used twice because the two lists belong to different suites.
INSTANTIATE_TEST_SUITE_P(Engines, DBStudioViewModelExportEngines,
                         ::testing::Values(DatabaseEngine::sqlite, DatabaseEngine::postgresql, DatabaseEngine::mysql,
                                           DatabaseEngine::duckdb),
                         [](const ::testing::TestParamInfo<DatabaseEngine> &param) {
                             return std::string(rawValue(param.param));
                         });

} // namespace
} // namespace vorndb::test
