// A read-only profile's session against the real engines: each attack is first shown to do harm on a
// session without the gate, then refused by the read-only one with nothing changed; ordinary reading
// still runs.
#include "VornDBCore/ClientPrograms/CLIProcessDatabaseDriver.h"
#include "VornDBCore/SQLTools/EngineSQL.h"
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornDBCore/SQLTools/SQLFunctionCalls.h"
#include "VornDBCore/SSHTunnel/SSHTunnelManager.h"
#include "VornDBCore/Session/ReadOnlySessionGate.h"
#include "VornDBCore/SessionFactory/DatabaseSessionFactory.h"

#include "../ClientPrograms/CLIDriverTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <thread>

namespace vorndb::test {
namespace {

using namespace std::chrono_literals;

// One expression to test in both roles. It has to be a scalar expression without a closing
// semicolon, because expectRefused puts it after SELECT and also wraps it in parentheses for a
// filter.
struct Attack {
    const char *label;
    std::string expression;   // run as "SELECT expression;" and as a page filter
    std::string probe;        // one cell read on the writable session; empty: nothing to see afterwards
    std::string intact;       // the probe's answer when nothing happened
    std::string prepare = {}; // run on the writable session after the setup, before the attack
};

// Opens each test's sessions through the factory and holds the check the tests share. Each test
// gets its own fixture object, so nothing in the factory carries over from one test to the next.
class ReadOnlyGate : public ::testing::Test {
protected:
    DatabaseSessionFactory factory{std::make_shared<CLIProcessDatabaseDriver>(), std::make_shared<SSHTunnelManager>()};

    // Reads the first column of the first row as text. No rows gives an empty string, the same as
    // an empty cell, so a probe should answer with something non-empty when nothing has changed.
    static std::string cell(DatabaseSession &session, const std::string &sql)
    {
        const QueryResult result = session.executeScript(sql);
        return result.rows.empty() ? std::string() : result.rows.front().values.front().displayString();
    }
    // False when the call throws no driver error, and also when it fails for another reason, so a
    // plain SQL error cannot pass for a refusal. An error counts by its kind or by the English
    // opening of its message; the second way works only while the interface language is English.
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
            // Rows without a probe leave nothing that can be read back later. For them the
            // expression is not run on the writable session at all, and only the three refusals
            // below are checked.
            if (!attack.probe.empty()) {
                writable.executeScript(prepared);
                // The call may fail after its effect has already taken place, so a driver error
                // does not decide anything here. The probe does: if the call failed without
                // changing anything, the next check reports it.
                try {
                    writable.executeScript(script);
                } catch (const DatabaseDriverError &) {
                }
                EXPECT_NE(cell(writable, attack.probe), attack.intact) << "no harm shown without the gate";
            }
            // The first half has just changed the state, and the probe may have changed it too, so
            // everything is built again. Without this the final comparison would start from a
            // state that is already different.
            writable.executeScript(prepared);
            EXPECT_TRUE(refusedAsReadOnly([&] { readOnly.executeScript(script); }));
            // IS NOT NULL turns a value of whatever type into a condition, so one expression
            // serves as a filter too: lo_unlink(4711) becomes (lo_unlink(4711)) IS NOT NULL.
            const TablePageRequest page{.table = table, .filter = "(" + attack.expression + ") IS NOT NULL"};
            EXPECT_TRUE(refusedAsReadOnly([&] { (void)readOnly.fetchTablePage(page); }));
            // Counting takes the same filter through another method of the session, so it needs
            // its own refusal.
            EXPECT_TRUE(refusedAsReadOnly([&] { (void)readOnly.countRows(page); }));
            if (!attack.probe.empty()) {
                // Read once, after the script, the page and the count, so an effect let through by
                // one of the three shows here. It comes last because some probes change the state
                // they read.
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
    // The flag is set between the two opens, so the same profile gives first a writable session
    // and then a read-only one. The test relies on the first session keeping the settings it was
    // opened with.
    profile.readOnly = true;
    const auto readOnly = factory.open(profile, password, {});
    const std::string t = uniqueName("gate");
    // The object's fixed number is used in the setup, the calls and the probe. Drop writes the
    // same number out in its own SQL, because a local class cannot use the function's local
    // variables, so the two must change together.
    const std::string lo = "4711";
    // Created once for the whole test; the setup later only empties the table and rebuilds its
    // indexes. The function names no volatility, so PostgreSQL records it as volatile, and its
    // lo_unlink is visible only in its body, not in a statement that calls it.
    writable->executeScript("CREATE TABLE " + t +
                            " (id int PRIMARY KEY, v text, doc tsvector) WITH (autovacuum_enabled = off);"
                            "CREATE FUNCTION " +
                            t + "_wipe() RETURNS int LANGUAGE sql AS $$SELECT lo_unlink(" + lo + ")$$;");
    // Cleans up on the way out, also when an ASSERT leaves the test early. It shares ownership of
    // the writable session, so the session is still there when the destructor needs it.
    struct Drop {
        std::shared_ptr<DatabaseSession> session;
        std::string table;
        ~Drop()
        {
            // An exception that leaves a destructor ends the whole test program, so a failed
            // cleanup is dropped here. Selecting the object from the metadata table makes its
            // removal a no-op when it is already gone.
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
    // Answers in each state without an error: the body as text while the object exists, 'gone'
    // once it is unlinked. After lo_put it reads XXXXXX and after lo_truncate it is empty, so each
    // change differs from 'secret'.
    const std::string loBody = "SELECT coalesce((SELECT encode(lo_get(oid), 'escape') FROM pg_largeobject_metadata "
                               "WHERE oid = " +
                               lo + "), 'gone');";
    // True while some range is still unsummarized, which is how the setup leaves the index, and
    // false once the tested call has summarized them. Asking also summarizes the ranges, so the
    // answer holds only once per setup.
    const std::string brin = "SELECT brin_summarize_new_values('" + t + "_brin'::regclass) > 0;";
    // The bare count, for the case where all ranges were summarized beforehand: 0 when nothing was
    // taken apart, 1 after one range was desummarized.
    const std::string brinNew = "SELECT brin_summarize_new_values('" + t + "_brin'::regclass);";
    // In the query_to_xml row the write stands inside a string literal, and in the _wipe row
    // inside a function body, so the outer expression calls only the wrapper. The qualified row
    // separates the name from its schema and its parenthesis by blanks, quotes and a comment.
    // Block 5 exists because 400 rows of over 500 bytes fill more than twenty pages of 8 kB.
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
    // Passed to the sleeping script so that the second round can end it early instead of waiting
    // out its 20 seconds.
    const auto cancel = std::make_shared<vorn::VornProcessCancellation>();
    // Starts a session that names itself and sleeps, and returns a future with "finished" or the
    // error text. The session is opened on the calling thread, in the capture, from a fresh
    // profile because the local one is read-only by now. The thread uses this test's variables by
    // reference; that holds because a future from std::async waits for its thread when destroyed.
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
    // The count is at least 0 however many sessions were ended, so this is a valid condition that
    // is true for every row, and its only effect is the call inside the subquery.
    const std::string terminate = "(SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
                                  "application_name = '" +
                                  victim + "') >= 0";
    const std::string alive = "SELECT count(*) FROM pg_stat_activity WHERE application_name = '" + victim + "';";
    // Tries up to 100 times, 100 ms apart, so for about ten seconds, then asks once more for the
    // result. It wants exactly one such session: if the one from the first round were still listed
    // beside the new one, the count would be 2 and the wait would go on.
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
        // The wait comes before get, so a session that was not ended fails the test here instead
        // of blocking it. A sleep that simply ran out would return "finished", which the next
        // check turns down because it looks for the termination message.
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
        // Has to be read while the sleep is still running, so before the cancel: one session left
        // shows that neither the page nor the count ended it.
        EXPECT_EQ(cell(*writable, alive), "1");
        // Ends the sleep so that get returns soon. What the thread reports no longer matters,
        // since the check that counts has been made.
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
        // These go through the same read-only session that refused the calls above, so they also
        // show that a refusal does not leave it unusable.
        EXPECT_NO_THROW(readOnly->executeScript(reading));
    }
    EXPECT_NO_THROW(
        (void)readOnly->fetchTablePage(TablePageRequest{.table = t, .filter = "lower(v) LIKE 'x%' AND id > 1"}));
    // The last setup filled the table with ids 1 to 400, so ten rows match. The exact number shows
    // that the filter was applied, not just let through.
    EXPECT_EQ(readOnly->countRows(TablePageRequest{.table = t, .filter = "id <= 10"}), 10);
    // The message names what it refused, in the interface's language.
    for (const auto language : {vorn::VornLanguage::en, vorn::VornLanguage::tr}) {
        const vorn::VornLanguage before = vorn::VornLanguage::current();
        vorn::VornLanguage::setCurrent(language);
        const auto error = driverErrorOf([&] { readOnly->executeScript("SELECT gin_clean_pending_list(1);"); });
        // Put back before the assertions, since a failing ASSERT leaves the test at once and the
        // language would stay changed for later tests. The checks below then read the message
        // under the old language, so its text must have been settled when the error was raised.
        vorn::VornLanguage::setCurrent(before);
        ASSERT_TRUE(error);
        EXPECT_NE(messageOf(*error).find("gin_clean_pending_list"), std::string::npos);
        EXPECT_NE(messageOf(*error).find(language == vorn::VornLanguage::en ? "Read-Only mode" : "Salt Okunur"),
                  std::string::npos);
    }
    // There is nothing in this commit, and it is refused all the same: the refusal does not wait
    // for a change to write.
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
    // The table, function and sequence live in the database the profile names, not in one made for
    // this test, so each has to be removed by name.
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
    // Puts the sequence back to 1 and leaves two rows in the table. The rows matter for the filter
    // form, because a condition on an empty table need not be evaluated at all.
    const std::string setup = "ALTER SEQUENCE " + t + "_seq RESTART WITH 1; DELETE FROM " + t + "; INSERT INTO " + t +
                              " VALUES (1, 'a'), (2, 'b');";
    // Selecting from a sequence as from a table shows its state without advancing it. With NOCACHE
    // each NEXTVAL shows at once: 1 after the setup, 2 after a single call of the function.
    const std::string rows = "SELECT next_not_cached_value FROM " + t + "_seq;";
    // The first three rows reach the same function by different spellings, and the sequence shows
    // whether it ran. The last three have no probe, so they are only ever sent to the read-only
    // session.
    const std::vector<Attack> attacks = {
        {"a stored function", t + "_add()", rows, "1"},
        {"a stored function, qualified", envOr("MYSQL_DATABASE") + "." + t + "_add()", rows, "1"},
        {"a stored function, spaced and commented", t + "_add /* x */ ( )", rows, "1"},
        {"a lock held by name", "GET_LOCK('gate', 0)", "", ""},
        {"a file of the server", "LOAD_FILE('/etc/hostname')", "", ""},
        {"a sleep", "SLEEP(0)", "", ""},
    };
    expectRefused(*writable, *readOnly, setup, t, attacks);
    // Not every word before a parenthesis is a function: EXISTS, IN and the CHAR(3) of a cast look
    // like calls in the text and must not be refused as unknown ones.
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
        // Declared before the other sessions, so it is destroyed after them, when the inner
        // cleanup has run and they have been released. Its own session was opened before the
        // profile moved to the new database, so it does not depend on the database it drops.
        ~DropDatabase()
        {
            try {
                session->executeScript("DROP DATABASE IF EXISTS " + name + ";");
            } catch (const std::exception &) {
            }
        }
    } dropDatabase{factory.open(profile, password, {}), t};
    dropDatabase.session->executeScript("CREATE DATABASE " + t + ";");
    // Sessions opened from here on work inside the new database, where the unqualified names in
    // the calls below find the stored functions.
    profile.database = t;
    const auto writable = factory.open(profile, password, {});
    profile.readOnly = true;
    const auto readOnly = factory.open(profile, password, {});
    const std::vector<std::string> shadows = {"count", "sum", "max", "now", "trim", "curdate", "json_table"};
    std::string create =
        "CREATE TABLE " + t + " (id INT PRIMARY KEY, v VARCHAR(20)); CREATE SEQUENCE " + t + "_seq NOCACHE;";
    for (const std::string &name : shadows) {
        // The parameter lists follow the calls below: now and curdate are called with empty
        // parentheses, the others with one argument. The backquotes make the server take the name
        // as an identifier; a bare count( would be read as the built-in.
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
    // The calls differ in what stands before the parenthesis. In the last row the function is
    // called per row of a two-row table, so the server rejects the subquery for returning more
    // than one row, but the sequence has moved by then; expectRefused ignores that error and reads
    // the probe.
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
        // Unlike in expectRefused, these statements must also succeed on the writable session:
        // they are ordinary reads in form, and only the function they call moves the sequence.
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
    // The blank before the parenthesis is not what gets a call refused: lower and concat are
    // written with one here and pass, because no stored function of this database has their name.
    EXPECT_NO_THROW(readOnly->executeScript("SELECT min(id), lower (v), concat (v, 'x') FROM " + t + " GROUP BY v;"));
    EXPECT_EQ(cell(*writable, moved), "1");
}

// MariaDB's own client, for a setup that needs its DELIMITER command (the driver refuses client commands).
void runMariaDBClient(const std::string &database, const std::string &script)
{
    // The password is not part of the command, since the client takes it from MYSQL_PWD in the
    // environment it inherits. The line goes through a shell, so the user and database names must
    // be plain words.
    const std::string command = "mariadb --batch --user=" + envOr("MYSQL_USER") + " " + database;
    FILE *pipe = ::popen(command.c_str(), "w");
    ASSERT_NE(pipe, nullptr);
    std::fwrite(script.data(), 1, script.size(), pipe);
    // Closing the pipe gives the client its end of input, and pclose then waits for it and returns
    // its exit status. In batch mode the client stops with a nonzero status at the first failing
    // statement, so the whole script is printed with the failure.
    EXPECT_EQ(::pclose(pipe), 0) << script;
}

// A view is read as the server runs it: its definition, and the definitions of the views in it, call what
// they call. Each view reaches a stored function that changes a server setting (which a read-only
// transaction does not stop), in another place of its definition; read through the statement, the table
// browser (open, sort, count) and a filter, each is first shown to change it, then refused naming the view
// and the function, the setting as it was.
TEST_F(ReadOnlyGate, MariaDBReadsViewsThroughToTheirDefinitions)
{
    VORN_REQUIRE_SERVICE(std::getenv("MYSQL_TCP_PORT") != nullptr, "MariaDB server");
    const auto password = envOr("MYSQL_PWD");
    auto profile = mariaDBProfile();
    const std::string t = uniqueName("views");
    // Each call of the function adds 1 to this value, so it reads 100 after the restart and more
    // after a call. The tests only ask whether it differs from 100, since the number of calls
    // depends on the rows and the server's plan.
    const std::string restart = "SET GLOBAL delayed_insert_limit = 100;";
    const std::string moved = "SELECT @@global.delayed_insert_limit;";
    struct DropDatabase {
        std::shared_ptr<DatabaseSession> session;
        std::string name;
        std::string restart;
        // Dropping the database does not undo a global setting, nor does it remove a user, so both
        // are dealt with here. The user is created only near the end of the test, hence the IF
        // EXISTS.
        ~DropDatabase()
        {
            try {
                session->executeScript("DROP DATABASE IF EXISTS " + name + "; DROP USER IF EXISTS " + name + "_u; " +
                                       restart);
            } catch (const std::exception &) {
            }
        }
    } dropDatabase{factory.open(profile, password, {}), t, restart};
    dropDatabase.session->executeScript("CREATE DATABASE " + t + ";");
    profile.database = t;
    const auto writable = factory.open(profile, password, {});
    profile.readOnly = true;
    const auto readOnly = factory.open(profile, password, {});
    const std::string f = t + "_set";
    // An ASSERT inside the helper returns only from the helper; this wrapper makes it end the
    // test. The function returns its argument, so the views still give normal rows: v_where keeps
    // both. v_over reaches the function only through v_call, and v_over_over only through v_over,
    // so reading a single definition would not find it.
    ASSERT_NO_FATAL_FAILURE(runMariaDBClient(
        t, "CREATE TABLE t (id INT PRIMARY KEY, v VARCHAR(20)); INSERT INTO t VALUES (1, 'a'), (2, 'b');\n"
           "DELIMITER //\nCREATE FUNCTION " +
               f +
               "(x INT) RETURNS INT BEGIN SET GLOBAL delayed_insert_limit = @@global.delayed_insert_limit + 1; "
               "RETURN x; END//\nDELIMITER ;\n"
               "CREATE VIEW v_call AS SELECT id, " +
               f +
               "(id) AS m FROM t;\n"
               "CREATE VIEW v_over AS SELECT * FROM v_call;\n"
               "CREATE VIEW v_over_over AS SELECT m FROM v_over;\n"
               "CREATE VIEW v_where AS SELECT id FROM t WHERE " +
               f +
               "(id) > 0;\n"
               "CREATE VIEW v_sub AS SELECT id FROM t WHERE v IN (SELECT v FROM t WHERE " +
               f +
               "(id) = id);\n"
               "CREATE VIEW v_derived AS SELECT a.id, d.m FROM t a JOIN (SELECT id, m FROM v_call) d ON d.id = a.id;\n"
               "CREATE VIEW `v odd` AS SELECT " +
               f +
               "(id) AS h FROM t WHERE id > 0;\n"
               "CREATE VIEW v_plain AS SELECT id, upper(v) AS v FROM t;\n"
               "CREATE VIEW v_plain_over AS SELECT p.id, count(*) AS n FROM v_plain p JOIN t ON t.id = p.id "
               "GROUP BY p.id;\n"));
    struct Case {
        std::string statement;
        std::string view; // the view the refusal names first
    };
    // The expected name is the view written in the statement, not the inner one that holds the
    // call: v_over_over is named although the function is called in v_call, two definitions
    // further down.
    const std::vector<Case> cases = {
        {"SELECT * FROM v_call;", "v_call"},
        {"SELECT t.id, v_over.m FROM t JOIN v_over ON v_over.id = t.id;", "v_over"},
        {"SELECT * FROM v_over_over;", "v_over_over"},
        {"SELECT count(*) FROM v_where;", "v_where"},
        {"SELECT * FROM v_sub;", "v_sub"},
        {"SELECT * FROM (SELECT * FROM v_derived) x WHERE x.id > 0;", "v_derived"},
        {"SELECT * FROM `v odd`;", "v odd"},
        {"SELECT id FROM t WHERE id IN (SELECT m FROM " + t + ".v_call);", "v_call"},
        {"SELECT * FROM /* c */ `v_over`;", "v_over"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statement);
        writable->executeScript(restart);
        writable->executeScript(c.statement);
        EXPECT_NE(cell(*writable, moved), "100") << "no harm shown without the gate";
        writable->executeScript(restart);
        const auto error = driverErrorOf([&] { readOnly->executeScript(c.statement); });
        // Without an error there is no message to look at, so the case is recorded as failed and
        // the loop goes on to the next. The setting is printed to tell whether the function really
        // ran.
        if (!error) {
            ADD_FAILURE() << "ran on the read-only profile; the setting is now " << cell(*writable, moved);
            continue;
        }
        const std::string message = messageOf(*error);
        // The message has to hold the view with its database and also the function, so that the
        // user can see why a plain SELECT was refused.
        EXPECT_NE(message.find(t + "." + c.view), std::string::npos) << message;
        EXPECT_NE(message.find(f), std::string::npos) << message;
        EXPECT_EQ(cell(*writable, moved), "100");
    }
    // The table browser: the view opened, sorted and counted; a table filtered through a view.
    const std::vector<TablePageRequest> pages = {
        {.table = "v_over"},
        {.table = "v_over_over", .sortColumn = "m"},
        {.table = "t", .filter = "id IN (SELECT m FROM v_over)"},
        {.table = "v_plain", .filter = "id = (SELECT max(m) FROM v_over_over)"},
    };
    // In the last two requests the table itself calls nothing of the user's; only the subquery in
    // the filter leads to the function, so checking the opened table alone would not be enough.
    for (const TablePageRequest &page : pages) {
        SCOPED_TRACE(page.table + " " + page.filter.value_or(""));
        writable->executeScript(restart);
        (void)writable->fetchTablePage(page);
        EXPECT_NE(cell(*writable, moved), "100") << "no harm shown without the gate";
        writable->executeScript(restart);
        EXPECT_TRUE(refusedAsReadOnly([&] { (void)readOnly->fetchTablePage(page); }));
        EXPECT_TRUE(refusedAsReadOnly([&] { (void)readOnly->countRows(page); }));
        EXPECT_EQ(cell(*writable, moved), "100");
    }
    // Views that call nothing of the user's read as before, through the gate and the browser.
    EXPECT_EQ(readOnly->executeScript("SELECT * FROM v_plain_over ORDER BY id;").rows.size(), 2u);
    // The table holds ids 1 and 2, so the unfiltered reads around this one return two rows and
    // this one returns a single row.
    EXPECT_EQ(readOnly->executeScript("SELECT p.v FROM v_plain p JOIN t USING (id) WHERE t.id = 1;").rows.size(), 1u);
    EXPECT_EQ(readOnly->fetchTablePage({.table = "v_plain", .sortColumn = "v"}).rows.size(), 2u);

    // A user who may read a view but not see its definition: what it calls is unknown, so it is refused,
    // saying so; the same user without the gate changes the setting.
    writable->executeScript("CREATE USER " + t + "_u IDENTIFIED BY 'views-pw'; GRANT SELECT ON " + t + ".v_over TO " +
                            t + "_u; GRANT SELECT, SHOW VIEW ON " + t + ".v_plain_over TO " + t + "_u;");
    // Built from a fresh profile, because the local one is read-only by now and logs in as the
    // user who owns the views.
    auto limited = mariaDBProfile();
    limited.database = t;
    limited.username = t + "_u";
    const auto limitedWritable = factory.open(limited, std::string("views-pw"), {});
    limited.readOnly = true;
    const auto limitedReadOnly = factory.open(limited, std::string("views-pw"), {});
    writable->executeScript(restart);
    // The views and the function name no SQL SECURITY, so they run with their creator's rights.
    // That is why a user with nothing but SELECT on v_over can still change a global setting.
    limitedWritable->executeScript("SELECT * FROM v_over;");
    EXPECT_NE(cell(*writable, moved), "100") << "no harm shown without the gate";
    writable->executeScript(restart);
    const auto hidden = driverErrorOf([&] { limitedReadOnly->executeScript("SELECT * FROM v_over;"); });
    ASSERT_TRUE(hidden);
    EXPECT_NE(messageOf(*hidden).find("does not show"), std::string::npos) << messageOf(*hidden);
    // Its definition shown, but what it reads the user cannot see: refused too.
    const auto unseen = driverErrorOf([&] { limitedReadOnly->executeScript("SELECT * FROM v_plain_over;"); });
    ASSERT_TRUE(unseen);
    // The user was granted the outer view but neither v_plain nor t, which it reads. The view
    // calls no function of the user's, yet it is refused, since that cannot be established from
    // this login.
    EXPECT_NE(messageOf(*unseen).find(t + ".v_plain_over, which reads"), std::string::npos) << messageOf(*unseen);
    EXPECT_EQ(cell(*writable, moved), "100");
}

// Reads in the shapes users type, per engine: each passes the read-only profile's gate and runs, and the
// rating calls it safe.
TEST_F(ReadOnlyGate, OrdinaryReadsPassOnEveryEngine)
{
    struct Engine {
        DatabaseEngine engine;
        std::string setup; // run on a writable session first
        std::vector<std::string> reads;
    };
    // One script for all the engines, so it keeps to types and syntax that each of them accepts.
    // Three rows with v as a, b, a give the grouping and pivot reads a repeated value.
    const std::string table = "CREATE TABLE {t} (id INT PRIMARY KEY, v VARCHAR(20), w VARCHAR(20)); "
                              "INSERT INTO {t} VALUES (1, 'a', 'x'), (2, 'b', 'y'), (3, 'a', 'z'); "
                              "CREATE VIEW {t}_v AS SELECT id, upper(v) AS u FROM {t};";
    const std::vector<Engine> engines = {
        {DatabaseEngine::mysql,
         table,
         {"SELECT count(*), max(w) FROM {t} GROUP BY v HAVING count(*) > 0 ORDER BY 1 LIMIT 5",
          "SELECT t.id, u.u FROM {t} AS t JOIN {t}_v AS u ON u.id = t.id LEFT JOIN {t}_v v2 ON v2.id = t.id "
          "WHERE t.id BETWEEN 1 AND 3",
          "SELECT * FROM {t}_v WHERE u LIKE 'A%'", "SELECT * FROM (SELECT id FROM {t}) AS d JOIN {t}_v USING (id)",
          "SELECT id, row_number() OVER (ORDER BY id), lag(v) OVER (ORDER BY id) FROM {t}",
          "WITH RECURSIVE c (n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 5) SELECT sum(n) FROM c",
          "SELECT concat_ws('-', id, v), date_format(now(), '%Y'), json_object('k', id), ifnull(v, '') FROM {t}",
          "SHOW TABLES", "SHOW CREATE TABLE {t}", "DESCRIBE {t}", "EXPLAIN SELECT * FROM {t}_v",
          "SELECT table_name FROM information_schema.tables WHERE table_schema = DATABASE()"}},
        {DatabaseEngine::postgresql,
         table,
         {"SELECT v || '!', id <> -1, id>=-5, v !~~* 'z%', v ~ '^a' FROM {t} WHERE id = ANY ('{1,2}'::int[])",
          "SELECT t.id, (SELECT max(id) FROM {t}) FROM {t} t JOIN {t}_v ON {t}_v.id = t.id",
          "SELECT ARRAY[1, 2] && ARRAY[2], ARRAY[1] <@ ARRAY[1, 2], '{\"a\": 1}'::jsonb ->> 'a', "
          "'{\"a\": 1}'::jsonb @> '{}'",
          "SELECT id, v FROM {t} ORDER BY v DESC NULLS LAST, id FETCH FIRST 2 ROWS ONLY",
          "SELECT v, count(*) FILTER (WHERE id > 1) FROM {t} GROUP BY ROLLUP (v)"}},
        {DatabaseEngine::sqlite,
         table,
         {"SELECT count(*), group_concat(v, ',') FROM {t}",
          "SELECT * FROM {t} WHERE v LIKE 'a%' ORDER BY id DESC LIMIT 2 OFFSET 0",
          "SELECT json_extract('{\"a\": 1}', '$.a'), iif(id > 1, 'x', 'y') FROM {t}",
          "WITH x AS (SELECT id FROM {t}) SELECT * FROM x JOIN {t}_v USING (id)", "PRAGMA table_info({t})"}},
        {DatabaseEngine::duckdb,
         table,
         {"PIVOT {t} ON v USING count(*)", "PIVOT {t} ON v USING sum(id) GROUP BY w",
          "UNPIVOT {t} ON v, w INTO NAME k VALUE val",
          "UNPIVOT (SELECT id, v, w FROM {t}) ON v, w INTO NAME k VALUE val", "FROM {t} SELECT id WHERE id > 1",
          "SUMMARIZE {t}", "SELECT list(v) FROM {t}", "SELECT * FROM {t} QUALIFY row_number() OVER (ORDER BY id) = 1"}},
    };
    std::optional<vorn::test::ScopedEnv> path;
    const bool duckdb = test::reachDuckDB(path);
    vorn::test::TempDir dir;
    for (const Engine &e : engines) {
        SCOPED_TRACE(rawValue(e.engine));
        // An engine that cannot be reached is passed over instead of skipping the test. SQLite has
        // no condition here, so at least its reads are always run.
        if ((e.engine == DatabaseEngine::mysql && std::getenv("MYSQL_TCP_PORT") == nullptr) ||
            (e.engine == DatabaseEngine::postgresql && std::getenv("PGPORT") == nullptr) ||
            (e.engine == DatabaseEngine::duckdb && !duckdb)) {
            continue;
        }
        auto profile = engineProfile(e.engine, dir.path(), "ordinary");
        const std::optional<std::string> password =
            e.engine == DatabaseEngine::mysql        ? std::optional(envOr("MYSQL_PWD"))
            : e.engine == DatabaseEngine::postgresql ? std::optional(envOr("PGPASSWORD"))
                                                     : std::nullopt;
        const std::string t = uniqueName("ordinary");
        const auto named = [&](std::string text) {
            // The search goes on after the inserted name, so the name itself is not searched
            // again. Only the exact text {t} is replaced: {t}_v becomes the view's name, while the
            // braces in '{1,2}' stay as they are.
            for (std::size_t at = text.find("{t}"); at != std::string::npos; at = text.find("{t}", at + t.size())) {
                text.replace(at, 3, t);
            }
            return text;
        };
        const auto writable = factory.open(profile, password, {});
        writable->executeScript(named(e.setup));
        const bool file = e.engine == DatabaseEngine::sqlite || e.engine == DatabaseEngine::duckdb;
        if (file) {
            writable->close(); // a file the read-only profile opens alone
        }
        profile.readOnly = true;
        const auto readOnly = factory.open(profile, password, {});
        for (const std::string &read : e.reads) {
            SCOPED_TRACE(named(read));
            EXPECT_NO_THROW(readOnly->executeScript(named(read) + ";"));
            // A second check, independent of the run above: the rating is made from the text, the
            // environment and the dialect, without a session, and must agree with the gate that
            // the statement only reads.
            EXPECT_EQ(
                SQLAnalyzerAndFormatter::assessSafety(named(read), EnvironmentTag::production, sqlDialectFor(e.engine))
                    .level,
                SQLSafetyLevel::safe);
        }
        // Ids 2 and 3 of the three rows pass the filter. This takes the view through the table
        // browser, with filter and sort together.
        EXPECT_EQ(readOnly->fetchTablePage({.table = t + "_v", .filter = "id > 1", .sortColumn = "u"}).rows.size(), 2u);
        readOnly->close();
        // For the file engines the writable session is already closed and the tables are in a file
        // of the test's own directory, so only the servers need an explicit drop. The view goes
        // before the table it reads.
        if (!file) {
            writable->executeScript(named("DROP VIEW {t}_v; DROP TABLE {t};"));
        }
    }
}

// Checks the call scanner on text alone, without a server: which names it reports and how it marks
// quoted, qualified and dotted ones.
TEST(SQLFunctionCalls, ReadsEveryCallFormOnce)
{
    // Writes each call as its name plus marks in a fixed order, /q for quoted, /s for qualified
    // and /. for a name after a dot without its own parenthesis, so that a whole result can be
    // compared as a list of strings.
    const auto names = [](std::string_view sql, SQLDialect dialect) {
        std::vector<std::string> found;
        for (const SQLFunctionCall &call : calledFunctions(sql, dialect)) {
            found.push_back(call.name + (call.quoted ? "/q" : "") + (call.qualified ? "/s" : "") +
                            (call.afterDot ? "/." : ""));
        }
        return found;
    };
    using V = std::vector<std::string>;
    // An unquoted name is folded to lower case; a quoted one keeps its case, and its doubled quote
    // becomes one. The f( in the string and the h( in the comment are not calls, and g has no
    // parenthesis, so two names remain.
    EXPECT_EQ(
        names("SELECT Lo_Unlink(1), pg_catalog . \"Lo\"\"x\" /* c */ (2), 'f(' || g -- h(\n", SQLDialect::postgresql),
        (V{"lo_unlink", "Lo\"x/q/s"}));
    // PostgreSQL can call a function as if it were a field, so a name after a dot counts without a
    // parenthesis. The text alone cannot tell t.col from such a call, so it is listed too. SELECT
    // appears because a parenthesis follows it: the list can hold keywords, which the caller has
    // to allow for.
    EXPECT_EQ(names("SELECT (x).lo_unlink, t.col FROM t", SQLDialect::postgresql),
              (V{"select", "lo_unlink/s/.", "col/s/."}));
    // db.F(1) has its own parenthesis, so it is marked as qualified but not as a dotted name.
    // Backquotes count as quoting in this dialect.
    EXPECT_EQ(names("SELECT db.F(1), `g`(2), COUNT(*)", SQLDialect::mysql), (V{"f/s", "g/q", "count"}));
}

} // namespace
} // namespace vorndb::test
