// One session interface over every SQL engine, against the real ones.
#include "VornDBCore/ClientPrograms/CLIProcessDatabaseDriver.h"
#include "VornDBCore/SSHTunnel/SSHTunnelManager.h"
#include "VornDBCore/Session/DatabaseSession.h"
#include "VornDBCore/SessionFactory/DatabaseSessionFactory.h"

#include "../ClientPrograms/CLIDriverTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace vorndb::test {
namespace {

// Runs one sequence of create, list, describe, page, count, commit and close against a SQLite
// file, a PostgreSQL server and a MariaDB server, and expects the same rows from each. Each engine
// test opens its working session through the factory, then a second one whose only job is to drop
// the table when the scope ends. The server runs depend on environment variables for port and
// password, while the file run needs neither. The remaining tests check the ORDER BY text without
// any connection, and check how the factory refuses a missing file or a wrong password.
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

    // Gives the same file path on each call within a test, so the second session opened for the
    // cleanup reaches the same SQLite database as the first. MariaDB goes under the mysql engine
    // value.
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
    // No variable means no password at all, which is different from an empty one; the SQLite run
    // takes that branch.
    std::optional<std::string> password() const
    {
        const char *variable = GetParam().passwordVariable;
        return variable ? std::optional<std::string>(envOr(variable)) : std::nullopt;
    }
};

TEST_P(DatabaseSessionEngines, ListsDescribesPagesCountsRunsAndCommitsThroughOneInterface)
{
    const Engine engine = GetParam();
    // The null check must come first: SQLite has no port variable, and std::getenv must not be
    // given a null pointer.
    VORN_REQUIRE_SERVICE(engine.portVariable == nullptr || std::getenv(engine.portVariable) != nullptr,
                         std::string(engine.label) + " server");
    const auto session = factory.open(profile(), password(), {});
    const std::string table = uniqueName("session");
    // The later numbers rest on these seven rows: the filter, the page, the count and the id that
    // is meant to be absent.
    session->executeScript("CREATE TABLE " + table + " (id INT PRIMARY KEY, label VARCHAR(20) NOT NULL);" +
                           "INSERT INTO " + table + " VALUES (1,'a'),(2,'b'),(3,'c'),(4,'d'),(5,'e'),(6,'f'),(7,'g');");
    // Drops the table on any way out, including an ASSERT that returns early. It holds a session
    // of its own because the test closes the main one before the scope ends. The destructor
    // swallows the exception, since one leaving a destructor would terminate the whole test
    // program.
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
    // Has to be an ASSERT: it leaves the test before the end iterator is dereferenced below.
    ASSERT_NE(listed, objects.end());
    // The listing counts nothing; a server's catalogue may give an estimate, marked as one.
    if (GetParam().engine == DatabaseEngine::sqlite) {
        EXPECT_FALSE(listed->estimatedRowCount.has_value());
    } else {
        // Having no estimate is accepted; a number that is present must carry the estimate mark.
        EXPECT_TRUE(!listed->estimatedRowCount || listed->rowCountIsEstimate);
    }
    const TableSchema described = session->describeTable(listed->schema, listed->name);
    ASSERT_EQ(described.columns.size(), 2U);
    EXPECT_TRUE(described.columns[0].isPrimaryKey);

    // The filter leaves ids 2 to 7, which read 7, 6, 5, 4, 3, 2 in descending order. Skipping two
    // and taking three gives 5, 4, 3.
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
    // The same request counts 6, not 3: the filter applies to the count, but offset and limit do
    // not.
    EXPECT_EQ(session->countRows(request), 6);

    const auto update = "UPDATE " + table + " SET label = 'z' WHERE id = 7;";
    // The target names the row by key column and value, so the commit can tell whether that row is
    // there. Here id 7 exists and the new label is read back below.
    session->commit({StagedStatement{update, StagedRowTarget{listed->schema, table, "id", DBCellValue::integer(7)}}});
    const auto check = session->executeScript("SELECT label FROM " + table + " WHERE id = 7;");
    EXPECT_EQ(check.rows.at(0).values.at(0).displayString(), "z");
    // A target that is gone undoes the whole commit.
    const auto gone = "UPDATE " + table + " SET label = 'y' WHERE id = 70;";
    // The second UPDATE is valid SQL that matches nothing, because ids end at 7. The session must
    // therefore raise an error from the missing target, as the engine itself would report none.
    EXPECT_TRUE(driverErrorOf([&] {
        session->commit({StagedStatement{update}, StagedStatement{gone, StagedRowTarget{listed->schema, table, "id",
                                                                                        DBCellValue::integer(70)}}});
    }));

    session->close();
    const auto closed = driverErrorOf([&] { session->fetchTablePage(request); });
    ASSERT_TRUE(closed.has_value());
    EXPECT_EQ(*closed, DatabaseDriverError::notConnected());
}

// The UPDATE leaves (1,1) as the only row with 'y'. Sorting by v descending therefore puts 11
// first, and the rows tied on 'x' follow in key order as 12 and 21, with the limit cutting off 22.
TEST_P(DatabaseSessionEngines, PagesWithoutASortFollowTheWholeKeyThroughEdits)
{
    const Engine engine = GetParam();
    VORN_REQUIRE_SERVICE(engine.portVariable == nullptr || std::getenv(engine.portVariable) != nullptr,
                         std::string(engine.label) + " server");
    const auto session = factory.open(profile(), password(), {});
    const std::string table = uniqueName("paged");
    // Stored out of key order, then edited, which moves a row to the end of a heap table.
    session->executeScript("CREATE TABLE " + table + " (a INT NOT NULL, b INT NOT NULL, v VARCHAR(9), PRIMARY KEY (a, b));" +
                           "INSERT INTO " + table + " VALUES (2,1,'x'),(1,2,'x'),(1,1,'x'),(2,2,'x');" +
                           "UPDATE " + table + " SET v = 'y' WHERE a = 1 AND b = 1;");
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
    const TableSchema described = session->describeTable(std::nullopt, table);
    // Takes the request by value so it can add the described columns, which tell the session what
    // the key is. Each row becomes its two key digits, so a = 1, b = 2 reads "12"; this stays
    // unambiguous only while both values have one digit.
    const auto keys = [&](TablePageRequest request) {
        request.knownColumns = described.columns;
        std::vector<std::string> seen;
        for (const QueryRowRef row : session->fetchTablePage(request).rows) {
            seen.push_back(row.values.at(0).displayString() + row.values.at(1).displayString());
        }
        return seen;
    };
    // The rows went in as 21, 12, 11, 22, so a page in storage order would not match. Together the
    // two pages must show each row once.
    EXPECT_EQ(keys({.table = table, .limit = 2}), (std::vector<std::string>{"11", "12"}));
    EXPECT_EQ(keys({.table = table, .offset = 2, .limit = 2}), (std::vector<std::string>{"21", "22"}));
    // A sort that ties is broken by the key.
    EXPECT_EQ(keys({.table = table, .sortColumn = "v", .ascending = false, .limit = 3}), (std::vector<std::string>{"11", "12", "21"}));
}

// The label becomes part of the test name, so it must be unique and hold only letters, digits or
// underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Engines, DatabaseSessionEngines,
                         ::testing::Values(Engine{"SQLite", DatabaseEngine::sqlite, nullptr, nullptr},
                                           Engine{"PostgreSQL", DatabaseEngine::postgresql, "PGPORT", "PGPASSWORD"},
                                           Engine{"MariaDB", DatabaseEngine::mysql, "MYSQL_TCP_PORT", "MYSQL_PWD"}),
                         [](const auto &engine) { return std::string(engine.param.label); });

TEST(PageOrderClause, SortsThenOrdersByEveryKeyColumnQuotedForTheEngine)
{
    // The names carry quote characters and SQL text, so an unescaped quote would end the
    // identifier early. A plain column stands between the two key columns, so the key has to be
    // found by its flag and not by position.
    const std::vector<TableColumnInfo> keyed = {{.name = "tenant\"; DROP TABLE t; --", .isPrimaryKey = true},
                                                {.name = "note"},
                                                {.name = "id`x", .isPrimaryKey = true}};
    const std::vector<TableColumnInfo> keyless = {{.name = "at"}, {.name = "message"}};
    struct Case {
        std::optional<std::string> sort;
        bool ascending;
        std::vector<TableColumnInfo> columns;
        SQLDialect dialect;
        std::string expected;
    };
    // Only the dialect's own quote character is doubled: the double quote in most cases here, the
    // backtick for mysql. DESC applies to the chosen sort column and not to the key columns after
    // it. A sort column that is itself part of the key is not repeated, a blank sort counts as
    // none, and with no key either the clause is empty.
    for (const Case &c : std::vector<Case>{
             {std::nullopt, true, keyed, SQLDialect::postgresql,
              R"( ORDER BY "tenant""; DROP TABLE t; --", "id`x")"},
             {std::nullopt, true, keyed, SQLDialect::mysql, " ORDER BY `tenant\"; DROP TABLE t; --`, `id``x`"},
             {"note", false, keyed, SQLDialect::duckdb, R"( ORDER BY "note" DESC, "tenant""; DROP TABLE t; --", "id`x")"},
             {"id`x", true, keyed, SQLDialect::sqlite, R"( ORDER BY "id`x" ASC, "tenant""; DROP TABLE t; --")"},
             {"  ", true, keyless, SQLDialect::sqlite, ""},
             {"at", true, keyless, SQLDialect::sqlite, R"( ORDER BY "at" ASC)"},
         }) {
        EXPECT_EQ(pageOrderClause({.table = "t", .sortColumn = c.sort, .ascending = c.ascending}, c.columns, c.dialect), c.expected);
    }
}

TEST(DatabaseSessionFactory, ATestNeverCreatesAMissingFileAndAWrongPasswordFailsTheOpen)
{
    vorn::test::TempDir dir;
    DatabaseSessionFactory factory{std::make_shared<CLIProcessDatabaseDriver>(), std::make_shared<SSHTunnelManager>()};
    // Both engines can create a database file when they open one, so the refusal alone is not
    // enough: the path must still be absent afterwards. The second engine reuses the same path and
    // relies on that too.
    for (const DatabaseEngine engine : {DatabaseEngine::sqlite, DatabaseEngine::duckdb}) {
        DatabaseConnectionProfile file;
        file.engine = engine;
        file.filePath = (dir / "missing.db").string();
        const auto refused = driverErrorOf([&] { factory.test(file, std::nullopt, vorn::VornLanguage::en); });
        ASSERT_TRUE(refused.has_value());
        EXPECT_NE(messageOf(*refused).find("does not exist"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(dir / "missing.db"));
    }

    // Placed after the file checks so that they run even where no server is available.
    VORN_REQUIRE_SERVICE(std::getenv("PGPORT") != nullptr, "PostgreSQL server");
    EXPECT_NE(factory.test(postgreSQLProfile(), envOr("PGPASSWORD"), vorn::VornLanguage::en).find("PostgreSQL"),
              std::string::npos);
    // The error must come from opening, before any statement is sent. This needs a server that
    // asks for a password; one set to trust the connection would accept the wrong one.
    EXPECT_TRUE(driverErrorOf([&] { factory.open(postgreSQLProfile(), "not-the-password", {}); }));
}

} // namespace
} // namespace vorndb::test
