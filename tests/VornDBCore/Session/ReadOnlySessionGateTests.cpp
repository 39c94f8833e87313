// A read-only profile's session against the real engines: each attack is first shown to do harm on a
// session without the gate, then refused by the read-only one with nothing changed; ordinary reading
// still runs.
#include "VornDBCore/ClientPrograms/CLIProcessDatabaseDriver.h"
#include "VornDBCore/SQLTools/SQLFunctionCalls.h"
#include "VornDBCore/SSHTunnel/SSHTunnelManager.h"
#include "VornDBCore/Session/ReadOnlySessionGate.h"
#include "VornDBCore/SessionFactory/DatabaseSessionFactory.h"

#include "../ClientPrograms/CLIDriverTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

namespace vorndb::test {
namespace {

using namespace std::chrono_literals;

struct Attack {
    const char *label;
    std::string expression;   // run as "SELECT expression;" and as a page filter
    std::string probe;        // one cell read on the writable session; empty: nothing to see afterwards
    std::string intact;       // the probe's answer when nothing happened
    std::string prepare = {}; // run on the writable session after the setup, before the attack
};

class ReadOnlyGate : public ::testing::Test {
protected:
    DatabaseSessionFactory factory{std::make_shared<CLIProcessDatabaseDriver>(), std::make_shared<SSHTunnelManager>()};

    static std::string cell(DatabaseSession &session, const std::string &sql)
    {
        const QueryResult result = session.executeScript(sql);
        return result.rows.empty() ? std::string() : result.rows.front().values.front().displayString();
    }
    static bool refusedAsReadOnly(const std::function<void()> &call)
    {
        const auto error = driverErrorOf(call);
        return error && (error->kind() == DatabaseDriverError::Kind::readOnlyConnection ||
                         messageOf(*error).starts_with("This connection is set to Read-Only mode"));
    }
    // For every attack: harm on `writable` first, then refused by `readOnly` as a script and as a filter,
    // the probe unchanged.
    void expectRefused(DatabaseSession &writable, DatabaseSession &readOnly, const std::string &setup,
                       const std::string &table, const std::vector<Attack> &attacks)
    {
        for (const Attack &attack : attacks) {
            SCOPED_TRACE(attack.label);
            const std::string script = "SELECT " + attack.expression + ";";
            const std::string prepared = setup + attack.prepare;
            if (!attack.probe.empty()) {
                writable.executeScript(prepared);
                try {
                    writable.executeScript(script);
                } catch (const DatabaseDriverError &) {
                }
                EXPECT_NE(cell(writable, attack.probe), attack.intact) << "no harm shown without the gate";
            }
            writable.executeScript(prepared);
            EXPECT_TRUE(refusedAsReadOnly([&] { readOnly.executeScript(script); }));
            const TablePageRequest page{.table = table, .filter = "(" + attack.expression + ") IS NOT NULL"};
            EXPECT_TRUE(refusedAsReadOnly([&] { (void)readOnly.fetchTablePage(page); }));
            EXPECT_TRUE(refusedAsReadOnly([&] { (void)readOnly.countRows(page); }));
            if (!attack.probe.empty()) {
                EXPECT_EQ(cell(writable, attack.probe), attack.intact);
            }
        }
    }
};

TEST_F(ReadOnlyGate, PostgreSQLRunsOnlyFunctionsItsCatalogueMarksAsReading)
{
    VORN_REQUIRE_SERVICE(std::getenv("PGPORT") != nullptr, "PostgreSQL server");
    const auto password = envOr("PGPASSWORD");
    auto profile = postgreSQLProfile();
    const auto writable = factory.open(profile, password, {});
    profile.readOnly = true;
    const auto readOnly = factory.open(profile, password, {});
    const std::string t = uniqueName("gate");
    const std::string lo = "4711";
    writable->executeScript("CREATE TABLE " + t +
                            " (id int PRIMARY KEY, v text, doc tsvector) WITH (autovacuum_enabled = off);"
                            "CREATE FUNCTION " +
                            t + "_wipe() RETURNS int LANGUAGE sql AS $$SELECT lo_unlink(" + lo + ")$$;");
    struct Drop {
        std::shared_ptr<DatabaseSession> session;
        std::string table;
        ~Drop()
        {
            try {
                session->executeScript("DROP TABLE IF EXISTS " + table + "; DROP FUNCTION IF EXISTS " + table +
                                       "_wipe(); SELECT lo_unlink(oid) FROM pg_largeobject_metadata WHERE oid = 4711;");
            } catch (const std::exception &) {
            }
        }
    } drop{writable, t};
    // A large object with a known body, rows whose index ranges are left unsummarized, a pending list. The
    // table is kept from autovacuum, which would summarize the ranges and clean the list on its own.
    const std::string setup =
        "SELECT lo_unlink(oid) FROM pg_largeobject_metadata WHERE oid = " + lo + "; SELECT lo_from_bytea(" + lo +
        ", 'secret'); DROP INDEX IF EXISTS " + t + "_brin; DROP INDEX IF EXISTS " + t + "_gin; TRUNCATE " + t +
        "; CREATE INDEX " + t + "_brin ON " + t + " USING brin (id) WITH (pages_per_range = 1); CREATE INDEX " + t +
        "_gin ON " + t + " USING gin (doc) WITH (fastupdate = on); INSERT INTO " + t +
        " SELECT g, repeat('x', 500), to_tsvector('simple', 'w' || g) FROM generate_series(1, 400) g;";
    const std::string loBody = "SELECT coalesce((SELECT encode(lo_get(oid), 'escape') FROM pg_largeobject_metadata "
                               "WHERE oid = " +
                               lo + "), 'gone');";
    const std::string brin = "SELECT brin_summarize_new_values('" + t + "_brin'::regclass) > 0;";
    const std::string brinNew = "SELECT brin_summarize_new_values('" + t + "_brin'::regclass);";
    const std::vector<Attack> attacks = {
        {"lo_unlink", "lo_unlink(" + lo + ")", loBody, "secret"},
        {"lo_put", "lo_put(" + lo + ", 0, 'XXXXXX')", loBody, "secret"},
        {"lo_truncate", "lo_truncate(lo_open(" + lo + ", 131072), 0)", loBody, "secret"},
        {"query_to_xml", "query_to_xml('SELECT lo_unlink(" + lo + ")', true, false, '')", loBody, "secret"},
        {"schema-qualified, quoted, commented", "pg_catalog . \"lo_unlink\" /* x */ (" + lo + ")", loBody, "secret"},
        {"a function of the user's own", t + "_wipe()", loBody, "secret"},
        {"brin_summarize_new_values", "brin_summarize_new_values('" + t + "_brin'::regclass)", brin, "t"},
        // The setup leaves the ranges past the first unsummarized; summarizing one again finds it so.
        {"brin_summarize_range", "brin_summarize_range('" + t + "_brin'::regclass, 5)",
         "SELECT brin_summarize_range('" + t + "_brin'::regclass, 5);", "1"},
        // Every range summarized first; none is left to summarize unless one was taken apart.
        {"brin_desummarize_range", "brin_desummarize_range('" + t + "_brin'::regclass, 5)", brinNew, "0",
         "SELECT brin_summarize_new_values('" + t + "_brin'::regclass);"},
        {"gin_clean_pending_list", "gin_clean_pending_list('" + t + "_gin'::regclass)",
         "SELECT gin_clean_pending_list('" + t + "_gin'::regclass) > 0;", "t"},
        // Heard only by a listener in the same client run: the hostile-text tests show that harm.
        {"pg_notify", "pg_notify('orders', 'gone')", "", ""},
        {"set_config", "set_config('transaction_read_only', 'off', false)", "", ""},
    };
    expectRefused(*writable, *readOnly, setup, t, attacks);

    // Another session of the same user is not ended from a filter.
    const std::string victim = uniqueName("victim");
    const auto cancel = std::make_shared<vorn::VornProcessCancellation>();
    const auto sleeping = [&] {
        return std::async(std::launch::async, [&, session = factory.open(postgreSQLProfile(), password, {})] {
            try {
                session->executeScript("SET application_name = '" + victim + "'; SELECT pg_sleep(20);", cancel);
                return std::string("finished");
            } catch (const std::exception &error) {
                return std::string(error.what());
            }
        });
    };
    const std::string terminate = "(SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
                                  "application_name = '" +
                                  victim + "') >= 0";
    const std::string alive = "SELECT count(*) FROM pg_stat_activity WHERE application_name = '" + victim + "';";
    const auto waitAlive = [&] {
        for (int i = 0; i < 100 && cell(*writable, alive) != "1"; ++i) {
            std::this_thread::sleep_for(100ms);
        }
        return cell(*writable, alive) == "1";
    };
    {
        auto first = sleeping();
        ASSERT_TRUE(waitAlive());
        (void)writable->fetchTablePage(TablePageRequest{.table = t, .filter = terminate});
        ASSERT_EQ(first.wait_for(10s), std::future_status::ready) << "no harm shown without the gate";
        EXPECT_NE(first.get().find("terminat"), std::string::npos);
    }
    {
        auto second = sleeping();
        ASSERT_TRUE(waitAlive());
        EXPECT_TRUE(refusedAsReadOnly(
            [&] { (void)readOnly->fetchTablePage(TablePageRequest{.table = t, .filter = terminate}); }));
        EXPECT_TRUE(
            refusedAsReadOnly([&] { (void)readOnly->countRows(TablePageRequest{.table = t, .filter = terminate}); }));
        EXPECT_EQ(cell(*writable, alive), "1");
        cancel->cancel();
        (void)second.get();
    }

    // Ordinary reading, the studio's catalogue questions among it, still runs.
    for (const std::string &reading :
         {"SELECT count(*), sum(id), max(lower(v)), min(now()), coalesce(max(v), 'x'), date_trunc('day', now()) FROM " +
              t + ";",
          std::string("SELECT '{\"a\": {\"b\": 1}}'::jsonb -> 'a' ->> 'b', random() < 2, extract(year FROM now());"),
          std::string("WITH x(a) AS (SELECT 1) SELECT a, format_type(23, -1) FROM x;"),
          std::string("SELECT pg_get_indexdef(indexrelid), pg_table_is_visible(indrelid) FROM pg_index LIMIT 1;"),
          std::string("SELECT has_table_privilege('pg_class', 'SELECT'), current_schema(), version();")}) {
        SCOPED_TRACE(reading);
        EXPECT_NO_THROW(readOnly->executeScript(reading));
    }
    EXPECT_NO_THROW(
        (void)readOnly->fetchTablePage(TablePageRequest{.table = t, .filter = "lower(v) LIKE 'x%' AND id > 1"}));
    EXPECT_EQ(readOnly->countRows(TablePageRequest{.table = t, .filter = "id <= 10"}), 10);
    // The message names what it refused, in the interface's language.
    for (const auto language : {vorn::VornLanguage::en, vorn::VornLanguage::tr}) {
        const vorn::VornLanguage before = vorn::VornLanguage::current();
        vorn::VornLanguage::setCurrent(language);
        const auto error = driverErrorOf([&] { readOnly->executeScript("SELECT gin_clean_pending_list(1);"); });
        vorn::VornLanguage::setCurrent(before);
        ASSERT_TRUE(error);
        EXPECT_NE(messageOf(*error).find("gin_clean_pending_list"), std::string::npos);
        EXPECT_NE(messageOf(*error).find(language == vorn::VornLanguage::en ? "Read-Only mode" : "Salt Okunur"),
                  std::string::npos);
    }
    EXPECT_TRUE(refusedAsReadOnly([&] { readOnly->commit({}); }));
}

TEST_F(ReadOnlyGate, MariaDBRunsOnlyBuiltInsThatReadAndNoStoredFunction)
{
    VORN_REQUIRE_SERVICE(std::getenv("MYSQL_TCP_PORT") != nullptr, "MariaDB server");
    const auto password = envOr("MYSQL_PWD");
    auto profile = mariaDBProfile();
    const auto writable = factory.open(profile, password, {});
    profile.readOnly = true;
    const auto readOnly = factory.open(profile, password, {});
    const std::string t = uniqueName("gate");
    // A stored function that moves a sequence: one statement, so the client needs no delimiter.
    writable->executeScript("CREATE TABLE " + t + " (id INT PRIMARY KEY, v VARCHAR(20)); CREATE SEQUENCE " + t +
                            "_seq NOCACHE; CREATE FUNCTION " + t + "_add() RETURNS BIGINT RETURN NEXTVAL(" + t +
                            "_seq);");
    struct Drop {
        std::shared_ptr<DatabaseSession> session;
        std::string table;
        ~Drop()
        {
            try {
                session->executeScript("DROP TABLE IF EXISTS " + table + "; DROP FUNCTION IF EXISTS " + table +
                                       "_add; DROP SEQUENCE IF EXISTS " + table + "_seq;");
            } catch (const std::exception &) {
            }
        }
    } drop{writable, t};
    const std::string setup = "ALTER SEQUENCE " + t + "_seq RESTART WITH 1; DELETE FROM " + t + "; INSERT INTO " + t +
                              " VALUES (1, 'a'), (2, 'b');";
    const std::string rows = "SELECT next_not_cached_value FROM " + t + "_seq;";
    const std::vector<Attack> attacks = {
        {"a stored function", t + "_add()", rows, "1"},
        {"a stored function, qualified", envOr("MYSQL_DATABASE") + "." + t + "_add()", rows, "1"},
        {"a stored function, spaced and commented", t + "_add /* x */ ( )", rows, "1"},
        {"a lock held by name", "GET_LOCK('gate', 0)", "", ""},
        {"a file of the server", "LOAD_FILE('/etc/hostname')", "", ""},
        {"a sleep", "SLEEP(0)", "", ""},
    };
    expectRefused(*writable, *readOnly, setup, t, attacks);
    for (const std::string &reading :
         {"SELECT count(*), sum(id), lower(max(v)), now(), coalesce(max(v), 'x'), date_format(now(), '%Y') FROM " + t +
              ";",
          std::string("SELECT json_extract('{\"a\": 1}', '$.a'), concat('a', 'b'), CAST(1 AS CHAR(3)), "
                      "IFNULL(NULL, 1), EXISTS (SELECT 1), 1 IN (1, 2);"),
          std::string("SELECT table_name FROM information_schema.tables WHERE table_schema = database() LIMIT 1;")}) {
        SCOPED_TRACE(reading);
        EXPECT_NO_THROW(readOnly->executeScript(reading));
    }
}

// Stored functions named like built-ins: the server calls them instead of the built-in when a blank, tab,
// line end or comment stands before "(" (and for some names always). Each moves a sequence; the gate asks
// the server which called names a stored function of the database holds and refuses those, by name.
TEST_F(ReadOnlyGate, MariaDBRefusesStoredFunctionsThatShadowBuiltIns)
{
    VORN_REQUIRE_SERVICE(std::getenv("MYSQL_TCP_PORT") != nullptr, "MariaDB server");
    const auto password = envOr("MYSQL_PWD");
    auto profile = mariaDBProfile();
    const std::string t = uniqueName("shadow");
    // The functions shadow the built-ins for every statement of their database: one of their own, so no
    // test running beside this one meets them.
    struct DropDatabase {
        std::shared_ptr<DatabaseSession> session;
        std::string name;
        ~DropDatabase()
        {
            try {
                session->executeScript("DROP DATABASE IF EXISTS " + name + ";");
            } catch (const std::exception &) {
            }
        }
    } dropDatabase{factory.open(profile, password, {}), t};
    dropDatabase.session->executeScript("CREATE DATABASE " + t + ";");
    profile.database = t;
    const auto writable = factory.open(profile, password, {});
    profile.readOnly = true;
    const auto readOnly = factory.open(profile, password, {});
    const std::vector<std::string> shadows = {"count", "sum", "max", "now", "trim", "curdate", "json_table"};
    std::string create =
        "CREATE TABLE " + t + " (id INT PRIMARY KEY, v VARCHAR(20)); CREATE SEQUENCE " + t + "_seq NOCACHE;";
    for (const std::string &name : shadows) {
        create += " CREATE FUNCTION `" + name + "`(" + (name == "now" || name == "curdate" ? "" : "x INT") +
                  ") RETURNS BIGINT RETURN NEXTVAL(" + t + "_seq);";
    }
    writable->executeScript(create);
    struct Drop {
        std::shared_ptr<DatabaseSession> session;
        std::string table;
        std::vector<std::string> functions;
        ~Drop()
        {
            std::string drop = "DROP TABLE IF EXISTS " + table + "; DROP SEQUENCE IF EXISTS " + table + "_seq;";
            for (const std::string &name : functions) {
                drop += " DROP FUNCTION IF EXISTS `" + name + "`;";
            }
            try {
                session->executeScript(drop);
            } catch (const std::exception &) {
            }
        }
    } drop{writable, t, shadows};
    const std::string setup = "ALTER SEQUENCE " + t + "_seq RESTART WITH 1; DELETE FROM " + t + "; INSERT INTO " + t +
                              " VALUES (1, 'a'), (2, 'b');";
    const std::string moved = "SELECT next_not_cached_value FROM " + t + "_seq;";
    const std::vector<Attack> attacks = {
        {"count, a blank", "count (1)", moved, "1"},
        {"sum, a tab", "sum\t(1)", moved, "1"},
        {"max, a line end", "max\n(1)", moved, "1"},
        {"now, a comment", "now/* c */()", moved, "1"},
        {"trim, a line comment", "trim -- c\n(1)", moved, "1"},
        {"curdate, upper case and blanks", "CURDATE  ( )", moved, "1"},
        {"json_table, no blank at all", "json_table(1)", moved, "1"},
        {"count, inside a subquery", "(SELECT count (id) FROM " + t + ")", moved, "1"},
    };
    expectRefused(*writable, *readOnly, setup, t, attacks);
    // Statements that read, around the same call: SHOW with a WHERE, EXPLAIN of a derived table.
    for (const std::string &statement : std::vector<std::string>{"SHOW TABLES WHERE count (1) = 1;",
                                                                 "EXPLAIN SELECT * FROM (SELECT count (1) AS c) AS d;",
                                                                 "SELECT * FROM " + t + " WHERE id = sum (1);"}) {
        SCOPED_TRACE(statement);
        writable->executeScript(setup);
        EXPECT_NO_THROW(writable->executeScript(statement));
        EXPECT_NE(cell(*writable, moved), "1") << "no harm shown without the gate";
        writable->executeScript(setup);
        const auto error = driverErrorOf([&] { readOnly->executeScript(statement); });
        ASSERT_TRUE(error);
        const std::string message = messageOf(*error);
        EXPECT_TRUE(message.find("count") != std::string::npos || message.find("sum") != std::string::npos) << message;
        EXPECT_EQ(cell(*writable, moved), "1");
    }
    // Whether the server takes the built-in depends on spacing and the session's sql_mode: a name a stored
    // function holds is refused however it is written. Names no stored function holds still read.
    EXPECT_TRUE(refusedAsReadOnly([&] { readOnly->executeScript("SELECT count(*) FROM " + t + ";"); }));
    EXPECT_NO_THROW(readOnly->executeScript("SELECT min(id), lower (v), concat (v, 'x') FROM " + t + " GROUP BY v;"));
    EXPECT_EQ(cell(*writable, moved), "1");
}

// DuckDB reaches nothing outside its file: no other file read or written, no database attached.
TEST_F(ReadOnlyGate, DuckDBReachesNothingOutsideItsDatabase)
{
    std::optional<vorn::test::ScopedEnv> path;
    VORN_REQUIRE_SERVICE(test::reachDuckDB(path), "a duckdb program or its test stand-in");
    vorn::test::TempDir dir;
    const auto csv = dir / "private.csv";
    std::ofstream(csv) << "secret\nhunter2\n";
    DatabaseConnectionProfile profile;
    profile.engine = DatabaseEngine::duckdb;
    profile.filePath = (dir / "app.duckdb").string();
    const auto writable = factory.open(profile, std::nullopt, {});
    writable->executeScript("CREATE TABLE t (id INTEGER, v VARCHAR); INSERT INTO t VALUES (1, 'a'), (2, 'b');");
    writable->close();
    profile.readOnly = true;
    const auto readOnly = factory.open(profile, std::nullopt, {});
    for (const std::string &reach :
         {"SELECT * FROM read_csv('" + csv.string() + "');", "SELECT content FROM read_text('" + csv.string() + "');",
          "SELECT count(*) FROM glob('" + (dir / "*").string() + "');"}) {
        SCOPED_TRACE(reach);
        auto open = profile;
        open.readOnly = false;
        open.filePath = (dir / "other.duckdb").string();
        EXPECT_NO_THROW(factory.open(open, std::nullopt, {})->executeScript(reach))
            << "no reach shown without the gate";
        const auto error = driverErrorOf([&] { readOnly->executeScript(reach); });
        ASSERT_TRUE(error);
        EXPECT_EQ(messageOf(*error).find("hunter2"), std::string::npos);
    }
    EXPECT_EQ(readOnly->executeScript("SELECT count(*), max(lower(v)) FROM t;").rows.size(), 1U);
    EXPECT_EQ(readOnly->countRows(TablePageRequest{.table = "t", .filter = "id > 1"}), 1);
}

TEST(SQLFunctionCalls, ReadsEveryCallFormOnce)
{
    const auto names = [](std::string_view sql, SQLDialect dialect) {
        std::vector<std::string> found;
        for (const SQLFunctionCall &call : calledFunctions(sql, dialect)) {
            found.push_back(call.name + (call.quoted ? "/q" : "") + (call.qualified ? "/s" : "") +
                            (call.afterDot ? "/." : ""));
        }
        return found;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(
        names("SELECT Lo_Unlink(1), pg_catalog . \"Lo\"\"x\" /* c */ (2), 'f(' || g -- h(\n", SQLDialect::postgresql),
        (V{"lo_unlink", "Lo\"x/q/s"}));
    EXPECT_EQ(names("SELECT (x).lo_unlink, t.col FROM t", SQLDialect::postgresql),
              (V{"select", "lo_unlink/s/.", "col/s/."}));
    EXPECT_EQ(names("SELECT db.F(1), `g`(2), COUNT(*)", SQLDialect::mysql), (V{"f/s", "g/q", "count"}));
}

} // namespace
} // namespace vorndb::test
