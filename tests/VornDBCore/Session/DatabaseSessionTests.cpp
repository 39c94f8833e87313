// One session interface over every SQL engine, against the real ones.
#include "VornDBCore/CLIDriver/CLIProcessDatabaseDriver.h"
#include "VornDBCore/SSHTunnel/SSHTunnelManager.h"
#include "VornDBCore/Session/DatabaseSessionFactory.h"

#include "../CLIDriver/CLIDriverTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace vorndb::test {
namespace {

struct Engine {
    const char *label;
    DatabaseEngine engine;
    const char *portVariable; // none for a file
    const char *passwordVariable;
};

class DatabaseSessionEngines : public ::testing::TestWithParam<Engine> {
protected:
    DatabaseSessionFactory factory{std::make_shared<CLIProcessDatabaseDriver>(), std::make_shared<SSHTunnelManager>()};
    vorn::test::TempDir dir;

    DatabaseConnectionProfile profile() const
    {
        switch (GetParam().engine) {
        case DatabaseEngine::postgresql: return postgreSQLProfile();
        case DatabaseEngine::mysql: return mariaDBProfile();
        default: {
            DatabaseConnectionProfile file;
            file.engine = DatabaseEngine::sqlite;
            file.filePath = (dir / "session.sqlite").string();
            return file;
        }
        }
    }
    std::optional<std::string> password() const
    {
        const char *variable = GetParam().passwordVariable;
        return variable ? std::optional<std::string>(envOr(variable)) : std::nullopt;
    }
};

TEST_P(DatabaseSessionEngines, ListsDescribesPagesCountsRunsAndCommitsThroughOneInterface)
{
    const Engine engine = GetParam();
    VORN_REQUIRE_SERVICE(engine.portVariable == nullptr || std::getenv(engine.portVariable) != nullptr,
                         std::string(engine.label) + " server");
    const auto session = factory.open(profile(), password(), {});
    const std::string table = uniqueName("session");
    session->executeScript("CREATE TABLE " + table + " (id INT PRIMARY KEY, label VARCHAR(20) NOT NULL);" +
                           "INSERT INTO " + table + " VALUES (1,'a'),(2,'b'),(3,'c'),(4,'d'),(5,'e'),(6,'f'),(7,'g');");
    struct Drop {
        std::shared_ptr<DatabaseSession> session;
        std::string table;
        ~Drop()
        {
            try {
                session->executeScript("DROP TABLE " + table + ";");
            } catch (const std::exception &) {
            }
        }
    } drop{factory.open(profile(), password(), {}), table};

    const auto objects = session->listSchemaObjects();
    const auto listed = std::find_if(objects.begin(), objects.end(), [&](const auto &o) { return o.name == table; });
    ASSERT_NE(listed, objects.end());
    EXPECT_FALSE(listed->estimatedRowCount.has_value()); // listing counts nothing
    const TableSchema described = session->describeTable(listed->schema, listed->name);
    ASSERT_EQ(described.columns.size(), 2U);
    EXPECT_TRUE(described.columns[0].isPrimaryKey);

    const TablePageRequest request{.schema = listed->schema,
                                   .table = table,
                                   .filter = "id > 1",
                                   .sortColumn = "id",
                                   .ascending = false,
                                   .offset = 2,
                                   .limit = 3,
                                   .knownColumns = described.columns};
    const QueryResult page = session->fetchTablePage(request);
    ASSERT_EQ(page.rows.size(), 3U);
    EXPECT_EQ(page.rows[0].values[0].displayString(), "5");
    EXPECT_EQ(page.rows[2].values[0].displayString(), "3");
    EXPECT_TRUE(page.columns.at(0).isPrimaryKey);
    EXPECT_FALSE(page.totalRowCount.has_value()); // counting is a call of its own
    EXPECT_EQ(session->countRows(request), 6);

    const auto update = "UPDATE " + table + " SET label = 'z' WHERE id = 7;";
    session->commit({StagedStatement{update, StagedRowTarget{listed->schema, table, "id", DBCellValue::integer(7)}}});
    const auto check = session->executeScript("SELECT label FROM " + table + " WHERE id = 7;");
    EXPECT_EQ(check.rows.at(0).values.at(0).displayString(), "z");
    // A target that is gone undoes the whole commit.
    const auto gone = "UPDATE " + table + " SET label = 'y' WHERE id = 70;";
    EXPECT_TRUE(driverErrorOf([&] {
        session->commit({StagedStatement{update}, StagedStatement{gone, StagedRowTarget{listed->schema, table, "id",
                                                                                        DBCellValue::integer(70)}}});
    }));

    session->close();
    const auto closed = driverErrorOf([&] { session->fetchTablePage(request); });
    ASSERT_TRUE(closed.has_value());
    EXPECT_EQ(*closed, DatabaseDriverError::notConnected());
}

INSTANTIATE_TEST_SUITE_P(Engines, DatabaseSessionEngines,
                         ::testing::Values(Engine{"SQLite", DatabaseEngine::sqlite, nullptr, nullptr},
                                           Engine{"PostgreSQL", DatabaseEngine::postgresql, "PGPORT", "PGPASSWORD"},
                                           Engine{"MariaDB", DatabaseEngine::mysql, "MYSQL_TCP_PORT", "MYSQL_PWD"}),
                         [](const auto &engine) { return std::string(engine.param.label); });

TEST(DatabaseSessionFactory, ATestNeverCreatesAMissingFileAndAWrongPasswordFailsTheOpen)
{
    vorn::test::TempDir dir;
    DatabaseSessionFactory factory{std::make_shared<CLIProcessDatabaseDriver>(), std::make_shared<SSHTunnelManager>()};
    for (const DatabaseEngine engine : {DatabaseEngine::sqlite, DatabaseEngine::duckdb}) {
        DatabaseConnectionProfile file;
        file.engine = engine;
        file.filePath = (dir / "missing.db").string();
        const auto refused = driverErrorOf([&] { factory.test(file, std::nullopt, vorn::VornLanguage::en); });
        ASSERT_TRUE(refused.has_value());
        EXPECT_NE(messageOf(*refused).find("does not exist"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(dir / "missing.db"));
    }

    VORN_REQUIRE_SERVICE(std::getenv("PGPORT") != nullptr, "PostgreSQL server");
    EXPECT_NE(factory.test(postgreSQLProfile(), envOr("PGPASSWORD"), vorn::VornLanguage::en).find("PostgreSQL"),
              std::string::npos);
    EXPECT_TRUE(driverErrorOf([&] { factory.open(postgreSQLProfile(), "not-the-password", {}); }));
}

} // namespace
} // namespace vorndb::test
