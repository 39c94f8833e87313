// A piece of quoted text alone between statements is refused by every engine, and the engine's own run
// of the script ends there. The rating drops such a piece (it does nothing), but a run must hand it over,
// so that the statements after it never run: before, they did.
#include "../ClientPrograms/CLIDriverTestSupport.h"
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace vorndb {
namespace {

// Each script deletes the rows after the refused piece; `piece` is quoted text alone in every reading.
const std::vector<std::string> kPieces = {"'oops'", "\"t\"", "'a' 'b'", "/* c */ 'x' -- d\n"};

std::string scriptAround(const std::string &table, const std::string &piece)
{
    return "INSERT INTO " + table + " VALUES (2);\n" + piece + ";\nDELETE FROM " + table;
}

std::int64_t sqliteCount(SQLiteSession &session)
{
    return *session.execute("SELECT count(*) FROM t").rows.at(0).values.at(0).integerValue();
}

TEST(ScriptStops, SQLiteStopsAtAQuotedPieceAsItsOwnRunDoes)
{
    for (const std::string &piece : kPieces) {
        SCOPED_TRACE(piece);
        vorn::test::TempDir dir;
        const std::string path = (dir / "s.sqlite").string();
        const std::string script = scriptAround("t", piece);
        {
            SQLiteSession setup(path, false);
            setup.executeMultiStatement("CREATE TABLE t (x); INSERT INTO t VALUES (1);");
        }
        // The engine's own run of the script: sqlite3_exec stops at the refused piece.
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        char *error = nullptr;
        EXPECT_NE(sqlite3_exec(db, script.c_str(), nullptr, nullptr, &error), SQLITE_OK);
        ASSERT_NE(error, nullptr);
        const std::string engineError = error;
        sqlite3_free(error);
        sqlite3_close(db);

        SQLiteSession session(path, false);
        EXPECT_EQ(sqliteCount(session), 2) << "the engine ran the insert and stopped";
        EXPECT_EQ(SQLAnalyzerAndFormatter::splitStatements(script, SQLDialect::sqlite).size(), 2U)
            << "the rating reads two statements";
        bool refused = false;
        try {
            session.executeMultiStatement(script);
        } catch (const DatabaseDriverError &failure) {
            refused = true;
            EXPECT_NE(std::string(failure.what()).find("syntax error"), std::string::npos) << failure.what();
        }
        EXPECT_TRUE(refused) << engineError;
        EXPECT_EQ(sqliteCount(session), 3) << "the insert before the piece ran, the delete after it did not";
    }
}

class ScriptStopsOnServers : public ::testing::Test {
protected:
    std::int64_t count(const DatabaseConnectionProfile &profile, const std::string &password,
                       const std::string &table) const
    {
        const auto result = driver.executeQuery({profile, password}, "SELECT count(*) AS n FROM " + table);
        const auto &cell = result.rows.at(0).values.at(0);
        return cell.integerValue() ? *cell.integerValue() : std::stoll(std::string(*cell.textValue()));
    }

    void expectStops(const DatabaseConnectionProfile &profile, const std::string &password)
    {
        for (const std::string &piece : kPieces) {
            SCOPED_TRACE(piece);
            const std::string table = test::uniqueName("stops");
            driver.executeQuery({profile, password},
                                "CREATE TABLE " + table + " (x int); INSERT INTO " + table + " VALUES (1)");
            const auto failure = test::driverErrorOf([&] {
                driver.executeQuery({profile, password}, scriptAround(table, piece));
            });
            ASSERT_TRUE(failure);
            EXPECT_NE(test::messageOf(*failure).find("syntax"), std::string::npos) << test::messageOf(*failure);
            EXPECT_EQ(count(profile, password, table), 2);
            driver.executeQuery({profile, password}, "DROP TABLE " + table);
        }
    }

    CLIProcessDatabaseDriver driver;
};

TEST_F(ScriptStopsOnServers, PostgreSQL)
{
    VORN_REQUIRE_SERVICE(std::getenv("PGPORT") != nullptr, "a PostgreSQL server");
    expectStops(test::postgreSQLProfile(), test::envOr("PGPASSWORD"));
}

TEST_F(ScriptStopsOnServers, MariaDB)
{
    VORN_REQUIRE_SERVICE(std::getenv("MYSQL_TCP_PORT") != nullptr, "a MariaDB server");
    expectStops(test::mariaDBProfile(), test::envOr("MYSQL_PWD"));
}

} // namespace
} // namespace vorndb
