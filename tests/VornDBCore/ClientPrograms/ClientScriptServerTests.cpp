// What psql and the mysql client are given and what the driver reads back, against the test servers:
// the statement never on a command line, a read-only session no statement can end, output no cell or
// name can forge, and scripts shown as the SQLite session shows them.
#include "../Faults/FaultTestSupport.h"
#include "../SSHTunnel/SSHTestSupport.h"
#include "CLIDriverTestSupport.h"

#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace vorndb {
namespace {

using namespace std::chrono_literals;
using test::driverErrorOf;
using test::messageOf;

class ClientScriptServer : public ::testing::TestWithParam<DatabaseEngine> {
protected:
    void SetUp() override
    {
        mysql = GetParam() == DatabaseEngine::mysql;
        VORN_REQUIRE_SERVICE(std::getenv(mysql ? "MYSQL_TCP_PORT" : "PGPORT") != nullptr, "a database server");
        profile = mysql ? test::mariaDBProfile() : test::postgreSQLProfile();
        password = test::envOr(mysql ? "MYSQL_PWD" : "PGPASSWORD");
    }

    QueryResult exec(const std::string &sql) const { return driver.executeQuery({profile, password}, sql); }

    std::vector<std::string> column(const QueryResult &result, std::size_t index = 0) const
    {
        std::vector<std::string> cells;
        for (const auto &row : result.rows) {
            cells.push_back(row.values.at(index).displayString());
        }
        return cells;
    }

    bool mysql = false;
    CLIProcessDatabaseDriver driver;
    DatabaseConnectionProfile profile;
    std::optional<std::string> password;
};

TEST_P(ClientScriptServer, TheStatementIsNeverOnTheClientsCommandLine)
{
    const std::string token = test::uniqueName("secret");
    const std::string sql =
        mysql ? "SELECT SLEEP(3) AS s, '" + token + "' AS t" : "SELECT pg_sleep(3) AS s, '" + token + "' AS t";
    auto running = std::async(std::launch::async, [&] { return exec(sql); });
    // Read while the statement sleeps on the server.
    std::vector<std::string> seen;
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (seen.empty() && std::chrono::steady_clock::now() < giveUp) {
        for (const char *name : {"psql", "mysql", "mariadb"}) {
            for (const pid_t client : test::childrenNamed(name)) {
                if (auto line = test::commandLineOf(client); !line.empty()) {
                    seen.push_back(std::move(line));
                }
            }
        }
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_FALSE(seen.empty()) << "no client seen running";
    for (const auto &line : seen) {
        EXPECT_EQ(line.find(token), std::string::npos) << line;
        EXPECT_EQ(line.find("SELECT"), std::string::npos) << line;
    }
    EXPECT_EQ(column(running.get(), 1), std::vector<std::string>{token});
}

// The server holds a read-only profile's run read-only for the whole client session, whatever the
// text does with transactions; only the text check could stop a statement that makes it read-write.
TEST_P(ClientScriptServer, AReadOnlyProfilesStatementsCannotEndTheReadOnlySession)
{
    const std::string table = test::uniqueName("ro");
    exec("CREATE TABLE " + table + " (id int)");
    exec("INSERT INTO " + table + " VALUES (1), (2)");
    profile.readOnly = true;
    const std::string cases[] = {
        "DELETE FROM " + table,
        "SELECT 1; COMMIT; DELETE FROM " + table,
        "COMMIT; DELETE FROM " + table,
        // The mysql client ends the comment at the line feed; a reader ending it at the carriage return
        // sees one statement.
        "SELECT 1 -- x\r'\n; COMMIT; DELETE FROM " + table + "; -- '",
    };
    for (const std::string &sql : cases) {
        const auto error = driverErrorOf([&] { exec(sql); });
        ASSERT_TRUE(error) << sql;
        EXPECT_EQ(error->kind(), DatabaseDriverError::Kind::queryFailed);
    }
    const auto plain = driverErrorOf([&] { exec(cases[1]); });
    const std::string message = plain ? messageOf(*plain) : "";
    EXPECT_NE((mysql ? message.find("READ ONLY") : message.find("read-only transaction")), std::string::npos)
        << message;
    EXPECT_EQ(column(exec("SELECT COUNT(*) FROM " + table)), std::vector<std::string>{"2"});
    profile.readOnly = false;
    exec("DROP TABLE " + table);
}

TEST_P(ClientScriptServer, NoCellOrNameCanForgeRowsColumnsOrNull)
{
    // Separators, quotes, line ends and markers of either output form, in cells and in column names.
    const std::string sql =
        mysql ? "SELECT NULL AS `a,b`, 'NULL' AS `c\"d`, '' AS `e\tf`, 'x\\ty\\nz\\\\' AS `g\nh`, "
                "'</field><field name=\"i\">j' AS `<row>`, CONCAT('a', CHAR(30 USING utf8mb4), 'b') AS k"
              : "SELECT NULL AS \"a,b\", 'NULL' AS \"c\"\"d\", '' AS \"e\tf\", E'x\\ty\\nz\\\\' AS \"g\nh\", "
                "E'\"q\",\\n\\\\.\\n' AS \"<row>\", 'a' || chr(30) || 'b' AS k";
    const auto result = exec(sql);
    std::vector<std::string> names;
    for (const auto &column : result.columns) {
        names.push_back(column.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a,b", "c\"d", "e\tf", "g\nh", "<row>", "k"}));
    ASSERT_EQ(result.rows.size(), 1U);
    const QueryCells cells = result.rows[0].values;
    EXPECT_EQ(cells[0], DBCellValue::null());
    EXPECT_EQ(cells[1], DBCellValue::text("NULL"));
    EXPECT_EQ(cells[2], DBCellValue::text(""));
    EXPECT_EQ(cells[3], DBCellValue::text("x\ty\nz\\"));
    EXPECT_EQ(cells[4], DBCellValue::text(mysql ? "</field><field name=\"i\">j" : "\"q\",\n\\.\n"));
    EXPECT_EQ(cells[5], DBCellValue::text("a\x1e"
                                          "b"));
}

// The same scripts through the SQLite session and through the client: the same result set, or the
// same count of changed rows.
TEST_P(ClientScriptServer, AScriptShowsTheResultTheSQLiteSessionShows)
{
    const std::string table = test::uniqueName("script");
    vorn::test::TempDir dir;
    SQLiteSession sqlite((dir / "script.sqlite").string(), false);
    const auto both = [&](const std::string &sql) {
        sqlite.executeMultiStatement(sql);
        exec(sql);
    };
    both("CREATE TABLE " + table + " (n int)");
    struct Case {
        std::string script;
        std::vector<std::string> columns;
        std::vector<std::string> cells;
        std::int64_t affected;
    };
    const Case cases[] = {
        {"SELECT 1 AS a; SELECT 2 AS b, 3 AS c", {"b", "c"}, {"2"}, 1},
        {"INSERT INTO " + table + " VALUES (1), (2), (3); SELECT n FROM " + table + " ORDER BY n; DELETE FROM " +
             table + " WHERE n = 3",
         {"n"},
         {"1", "2", "3"},
         3},
        {"SELECT 'n' AS n; SELECT 'n' AS n", {"n"}, {"n"}, 1}, // a row that reads like the next header
        {"UPDATE " + table + " SET n = n + 1", {}, {}, 2},
        {"DELETE FROM " + table + " WHERE n = 2; -- only a comment after it", {}, {}, 1},
    };
    for (const Case &c : cases) {
        const auto client = exec(c.script);
        EXPECT_EQ(client.executedSQL, c.script);
        for (const auto &result : {sqlite.executeMultiStatement(c.script), client}) {
            std::vector<std::string> names;
            for (const auto &column : result.columns) {
                names.push_back(column.name);
            }
            EXPECT_EQ(names, c.columns) << c.script;
            EXPECT_EQ(column(result), c.cells) << c.script;
            EXPECT_EQ(result.affectedRows, c.affected) << c.script;
        }
    }
    // Without a result set PostgreSQL adds up the changes, as SQLite does; the mysql client's output
    // only tells those of the last statement.
    const std::string changes = "INSERT INTO " + table + " VALUES (7), (8); DELETE FROM " + table + " WHERE n = 7";
    EXPECT_EQ(sqlite.executeMultiStatement(changes).affectedRows, 3);
    EXPECT_EQ(exec(changes).affectedRows, mysql ? 1 : 3);
    // A result set without rows: the mysql client names no columns for it.
    const auto empty = exec("SELECT n FROM " + table + " WHERE n < 0");
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_EQ(empty.columns.size(), mysql ? 0U : 1U);
    exec("DROP TABLE " + table);
}

std::string engineName(const ::testing::TestParamInfo<DatabaseEngine> &param)
{
    return param.param == DatabaseEngine::mysql ? "MariaDB" : "PostgreSQL";
}

INSTANTIATE_TEST_SUITE_P(Engines, ClientScriptServer,
                         ::testing::Values(DatabaseEngine::postgresql, DatabaseEngine::mysql), engineName);

} // namespace
} // namespace vorndb
