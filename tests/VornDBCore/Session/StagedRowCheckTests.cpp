// A staged commit writes a row only while it still holds what the page showed, on every SQL engine: the
// rows are read and staged as the studio does, and another session changes them in between.
#include "VornDBCore/ClientPrograms/CLIProcessDatabaseDriver.h"
#include "VornDBCore/Models/SchemaObject.h"
#include "VornDBCore/SQLTools/StagedChangeEngine.h"
#include "VornDBCore/SQLTools/StagedChangeSet.h"
#include "VornDBCore/SSHTunnel/SSHTunnelManager.h"
#include "VornDBCore/Session/DatabaseSession.h"
#include "VornDBCore/SessionFactory/DatabaseSessionFactory.h"

#include "../ClientPrograms/CLIDriverTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vorndb::test {
namespace {

struct Engine {
    const char *label;
    DatabaseEngine engine;
    const char *portVariable; // none for a file
    const char *passwordVariable;
};

class StagedRowCheck : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        const Engine engine = GetParam();
        VORN_REQUIRE_SERVICE(engine.portVariable == nullptr || std::getenv(engine.portVariable) != nullptr,
                             std::string(engine.label) + " server");
        VORN_REQUIRE_SERVICE(engine.engine != DatabaseEngine::duckdb || reachDuckDB(path),
                             "a duckdb program or its test stand-in");
        user = factory.open(profile(), password(), {});
        other = factory.open(profile(), password(), {});
        table = uniqueName("seen");
    }

    void TearDown() override
    {
        if (other && !table.empty()) {
            try {
                other->executeScript("DROP TABLE " + table + ";");
            } catch (const std::exception &) {
            }
        }
    }

    DatabaseConnectionProfile profile() const
    {
        switch (GetParam().engine) {
        case DatabaseEngine::postgresql: return postgreSQLProfile();
        case DatabaseEngine::mysql: return mariaDBProfile();
        default: {
            DatabaseConnectionProfile file;
            file.engine = GetParam().engine;
            file.filePath =
                (dir / (GetParam().engine == DatabaseEngine::duckdb ? "seen.duckdb" : "seen.sqlite")).string();
            return file;
        }
        }
    }
    std::optional<std::string> password() const
    {
        const char *variable = GetParam().passwordVariable;
        return variable ? std::optional<std::string>(envOr(variable)) : std::nullopt;
    }

    // The page the user sees, read as the table browser reads it.
    QueryResult page() const
    {
        const TableSchema described = user->describeTable(std::nullopt, table);
        return user->fetchTablePage({.table = table, .limit = 100, .knownColumns = described.columns});
    }

    std::optional<std::string> schema() const
    {
        switch (GetParam().engine) {
        case DatabaseEngine::postgresql: return "public";
        case DatabaseEngine::mysql: return profile().database;
        case DatabaseEngine::duckdb: return "main";
        default: return std::nullopt;
        }
    }

    // The staged edit of one cell of a page row, built as the view model builds it.
    StagedCellUpdate edit(const QueryResult &shown, std::size_t row, const std::string &column,
                          const DBCellValue &value) const
    {
        const auto at = std::find_if(shown.columns.begin(), shown.columns.end(),
                                     [&](const QueryColumn &c) { return c.name == column; });
        const auto index = static_cast<std::size_t>(at - shown.columns.begin());
        StagedCellUpdate update{
            table, "id",    shown.rows.at(row).values.at(0), column, shown.rows.at(row).values.at(index), value,
            0,     schema()};
        update.columnDataType = at->dataType;
        return update;
    }
    StagedRowDelete removal(const QueryResult &shown, std::size_t row) const
    {
        StagedRowDelete rowDelete{table, "id", shown.rows.at(row).values.at(0), 0, schema()};
        rowDelete.loadedValues = loadedRowValues(shown, shown.rows.at(row));
        return rowDelete;
    }

    void commit(const StagedChangeSet &changes) const
    {
        user->commit(StagedChangeEngine::generateStagedStatements(changes, GetParam().engine));
    }

    // Every row as "id|value|value…" in key order, read by the other session.
    std::vector<std::string> dump(const std::string &columns) const
    {
        std::vector<std::string> rows;
        for (const QueryRowRef row :
             other->executeScript("SELECT " + columns + " FROM " + table + " ORDER BY id;").rows) {
            std::string line;
            for (std::size_t index = 0; index < row.values.size(); ++index) {
                line += (index == 0 ? "" : "|") + row.values[index].displayString();
            }
            rows.push_back(line);
        }
        return rows;
    }

    std::optional<vorn::test::ScopedEnv> path;
    vorn::test::TempDir dir;
    DatabaseSessionFactory factory{std::make_shared<CLIProcessDatabaseDriver>(), std::make_shared<SSHTunnelManager>()};
    std::shared_ptr<DatabaseSession> user;
    std::shared_ptr<DatabaseSession> other;
    std::string table;
};

// The page shows (1, first) and (2, second); another client swaps their keys; the user's delete or edit of
// "first" would land on "second".
TEST_P(StagedRowCheck, ARowAnotherClientChangedSinceItWasReadIsNotWritten)
{
    other->executeScript("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, note VARCHAR(20));" + "INSERT INTO " +
                         table + " VALUES (1, 'first'), (2, 'second');");
    const QueryResult shown = page();
    ASSERT_EQ(shown.rows.size(), 2U);
    other->executeScript("UPDATE " + table + " SET id = 0 WHERE id = 1; UPDATE " + table +
                         " SET id = 1 WHERE id = 2; UPDATE " + table + " SET id = 2 WHERE id = 0;");
    const std::vector<std::string> swapped{"1|second", "2|first"};
    ASSERT_EQ(dump("id, note"), swapped);

    struct Case {
        const char *label;
        StagedChangeSet changes;
    };
    std::vector<Case> cases{{"delete", {}}, {"edit", {}}, {"edit after a good one", {}}};
    ASSERT_TRUE(cases[0].changes.toggleDelete(removal(shown, 0)));
    ASSERT_TRUE(cases[1].changes.stageUpdate(edit(shown, 0, "note", DBCellValue::text("FIRST"))));
    ASSERT_TRUE(cases[2].changes.stageUpdate(edit(shown, 1, "id", DBCellValue::integer(7))));
    ASSERT_TRUE(cases[2].changes.stageUpdate(edit(shown, 0, "note", DBCellValue::text("FIRST"))));
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.label);
        const auto error = driverErrorOf([&] { commit(entry.changes); });
        ASSERT_TRUE(error);
        EXPECT_EQ(messageOf(*error),
                  "The row changed or was removed since it was read: " + qualifiedName(schema(), table) +
                      " where id = " + StagedChangeEngine::sqlLiteral(shown.rows[0].values[0], GetParam().engine) +
                      ". Nothing was committed; refresh to see it as it is now.");
        EXPECT_EQ(dump("id, note"), swapped);
    }
    // Read again, the same edit goes through.
    StagedChangeSet again;
    ASSERT_TRUE(again.toggleDelete(removal(page(), 1)));
    commit(again);
    EXPECT_EQ(dump("id, note"), (std::vector<std::string>{"1|second"}));
}

// The ordinary commit still works over values an engine cannot compare as written: single-precision
// floats shown rounded, json, xml and points without equality, NULLs, padded chars and large texts.
TEST_P(StagedRowCheck, RowsOfEveryKindOfValueStillCommit)
{
    const std::string large(100 * 1024, 'L');
    const std::string medium(20 * 1024, 'm');
    std::string columns;
    std::string rows;
    switch (GetParam().engine) {
    case DatabaseEngine::postgresql:
        columns = "id int PRIMARY KEY, f real, d double precision, j json, x xml, p point, c char(5), n text, "
                  "t text, big text";
        rows = "(1, 1.2345678, 0.30000000000000004, '{\"a\": [1, 2.5]}', '<a>b</a>', '(1,2)', 'ab', NULL, '" + medium +
               "', '" + large + "'), (2, 3.4e38, 1e100, '[1,  2]', '<c/>', '(3.5,4)', 'cd', NULL, '" + medium + "', '" +
               large + "')";
        break;
    case DatabaseEngine::mysql:
        columns = "id INT PRIMARY KEY, f FLOAT, g FLOAT(7,4), d DOUBLE, j JSON, n TEXT, t TEXT, big LONGTEXT";
        rows = "(1, 1.2345678, 1.1, 0.30000000000000004, '{\"a\": [1, 2.5]}', NULL, '" + medium + "', '" + large +
               "'), (2, 16777217, -0.0001, 1e100, '[1,  2]', NULL, '" + medium + "', '" + large + "')";
        break;
    case DatabaseEngine::duckdb:
        columns = "id INTEGER PRIMARY KEY, f FLOAT, d DOUBLE, n VARCHAR, t VARCHAR, big VARCHAR";
        rows = "(1, 1.2345678, 0.30000000000000004, NULL, '" + medium + "', '" + large +
               "'), (2, 3.4e38, 1e100, NULL, '" + medium + "', '" + large + "')";
        break;
    default:
        columns = "id INTEGER PRIMARY KEY, f REAL, n TEXT, t TEXT, big TEXT";
        rows = "(1, 1.2345678, NULL, '" + medium + "', '" + large + "'), (2, 0.30000000000000004, NULL, '" + medium +
               "', '" + large + "')";
    }
    other->executeScript("CREATE TABLE " + table + " (" + columns + "); INSERT INTO " + table + " VALUES " + rows +
                         ";");
    const QueryResult shown = page();
    ASSERT_EQ(shown.rows.size(), 2U);

    StagedChangeSet changes;
    ASSERT_TRUE(changes.stageUpdate(edit(shown, 0, "f", DBCellValue::real(2.5))));
    ASSERT_TRUE(changes.stageUpdate(edit(shown, 0, "n", DBCellValue::text("set"))));
    ASSERT_TRUE(changes.stageUpdate(edit(shown, 0, "t", DBCellValue::text("short"))));
    ASSERT_TRUE(changes.stageUpdate(edit(shown, 0, "big", DBCellValue::text("small"))));
    if (GetParam().engine == DatabaseEngine::postgresql || GetParam().engine == DatabaseEngine::mysql) {
        ASSERT_TRUE(changes.stageUpdate(edit(shown, 0, "j", DBCellValue::text("{}"))));
    }
    ASSERT_TRUE(changes.toggleDelete(removal(shown, 1)));
    const auto error = driverErrorOf([&] { commit(changes); });
    ASSERT_FALSE(error) << messageOf(*error);
    EXPECT_EQ(dump("id, f, n, t, big"), (std::vector<std::string>{"1|2.5|set|short|small"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, StagedRowCheck,
                         ::testing::Values(Engine{"SQLite", DatabaseEngine::sqlite, nullptr, nullptr},
                                           Engine{"PostgreSQL", DatabaseEngine::postgresql, "PGPORT", "PGPASSWORD"},
                                           Engine{"MariaDB", DatabaseEngine::mysql, "MYSQL_TCP_PORT", "MYSQL_PWD"},
                                           Engine{"DuckDB", DatabaseEngine::duckdb, nullptr, nullptr}),
                         [](const auto &engine) { return std::string(engine.param.label); });

} // namespace
} // namespace vorndb::test
