// A table page exported as JSON from each real engine: numbers as JSON numbers with the engine's digits.
#include "StudioServerSupport.h"

#include <gtest/gtest.h>

namespace vorndb::test {
namespace {

using namespace std::chrono_literals;

struct EngineCase {
    DatabaseEngine engine;
    std::string create; // the table "prices", with one row
    std::string json;   // the page's export
};

// What each engine holds: SQLite's NUMERIC affinity keeps a decimal as a double, the servers keep digits.
const std::string serverJSON =
    "[\n  {\n    \"big\": 123456789012345678901234567890,\n    \"id\": 9223372036854775807,\n"
    "    \"label\": \"8\",\n    \"price\": 1.500,\n    \"ratio\": 0.25\n  }\n]";

std::vector<EngineCase> engineCases()
{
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

class DBStudioViewModelExportEngines : public ::testing::TestWithParam<DatabaseEngine> {};

TEST_P(DBStudioViewModelExportEngines, JSONWritesNumbersAsTheEngineHoldsThem)
{
    const DatabaseEngine engine = GetParam();
    std::optional<vorn::test::ScopedEnv> duckPath;
    if (engine == DatabaseEngine::postgresql) {
        VORN_REQUIRE_SERVICE(postgreSQLRunning(), "PostgreSQL");
    } else if (engine == DatabaseEngine::mysql) {
        VORN_REQUIRE_SERVICE(mariaDBRunning(), "MariaDB");
    } else if (engine == DatabaseEngine::duckdb) {
        VORN_REQUIRE_SERVICE(reachDuckDB(duckPath), "a duckdb program or its test stand-in");
    }
    const auto cases = engineCases();
    const auto c = *std::find_if(cases.begin(), cases.end(),
                                 [&](const EngineCase &candidate) { return candidate.engine == engine; });
    StudioFixture studio;
    auto &model = *studio.model;
    DatabaseConnectionProfile profile;
    std::optional<std::string> password;
    std::string table = "prices";
    if (engine == DatabaseEngine::sqlite) {
        makeDatabase(studio.dir / "prices.sqlite", c.create);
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
    CLIProcessDatabaseDriver driver;
    bool created = false;
    if (engine == DatabaseEngine::postgresql || engine == DatabaseEngine::mysql) {
        table = uniqueName("prices");
        std::string create = c.create;
        for (std::size_t at = 0; (at = create.find("prices", at)) != std::string::npos; at += table.size()) {
            create.replace(at, 6, table);
        }
        driver.executeQuery({profile, password}, create);
        created = true;
        saveWithPassword(model, profile, password);
    } else if (engine == DatabaseEngine::duckdb) {
        driver.executeQuery({profile, std::nullopt}, c.create);
    }
    struct DropAfter {
        std::function<void()> drop;
        ~DropAfter() { drop(); }
    } dropAfter{[&] {
        if (created) {
            driver.executeQuery({profile, password}, "DROP TABLE IF EXISTS " + table);
        }
    }};

    if (engine == DatabaseEngine::postgresql || engine == DatabaseEngine::mysql) {
        ASSERT_TRUE(runToCompletion([&](auto done) { model.connections().connect(profile, std::move(done)); }, 30s));
    } else {
        ASSERT_TRUE(studio.addAndConnect(profile)) << model.context().toastMessage().value_or("");
    }
    ASSERT_TRUE(runToCompletion([&](auto done) { model.browser().selectTable(table, std::move(done)); }, 30s));
    ASSERT_TRUE(model.browser().tableDataResult().has_value()) << model.context().toastMessage().value_or("");

    const auto target = studio.dir / "prices.json";
    studio.platform->saveAnswers = {target};
    const auto page = std::make_shared<const QueryResult>(*model.browser().tableDataResult());
    ASSERT_TRUE(runToCompletion(
        [&](auto done) { model.exportResult(page, DataExportFormat::json, table, std::move(done)); }, 30s));
    EXPECT_EQ(vorn::test::readFile(target), c.json) << model.context().toastMessage().value_or("");
}

INSTANTIATE_TEST_SUITE_P(Engines, DBStudioViewModelExportEngines,
                         ::testing::Values(DatabaseEngine::sqlite, DatabaseEngine::postgresql, DatabaseEngine::mysql,
                                           DatabaseEngine::duckdb),
                         [](const ::testing::TestParamInfo<DatabaseEngine> &param) {
                             return std::string(rawValue(param.param));
                         });

} // namespace
} // namespace vorndb::test
