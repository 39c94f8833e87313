// A read-only PostgreSQL profile against code the server runs that the text does not show: functions of
// the server's own extensions that run SQL text or open connections, calls the server makes implicitly
// (domains, casts, defaults, row policies, views, operators, foreign tables) and user functions that
// shadow a built-in's name. Each case is first shown to do harm through a read-only session without the
// gate (the read-only transaction does not stop it), then refused by the gate as a script, as a page's
// filter and count, and as a page of its table, naming what it refused, with no row gone, no other
// session ended and no command run on the server. Ordinary reading keeps running.
#include "VornDBCore/ClientPrograms/CLIProcessDatabaseDriver.h"
#include "VornDBCore/ClientPrograms/ClientProgramSession.h"
#include "VornDBCore/SSHTunnel/SSHTunnelManager.h"
#include "VornDBCore/SessionFactory/DatabaseSessionFactory.h"
#include "VornKit/Foundation/VornProcessRunner.h"

#include "../ClientPrograms/CLIDriverTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

namespace vorndb::test {
namespace {

using namespace std::chrono_literals;

// Each value picks the probe that harmed() uses in the first test: the row count of t, the
// victim's entry in pg_stat_activity, or a marker file on disk.
enum class Harm { deletesRows, endsSession, runsCommand };

// One row of the first test's table. The defaulted members come last, so a row may stop after the
// name and gets a deletesRows case with nothing to tear down. A row with both setup and statement
// empties no state itself: harmed() refills t before every attempt.
struct HostileForm {
    const char *label;
    std::string setup;     // "{h}" is a volatile function that deletes every row of t through a connection of its own
    // Held without a closing semicolon, because the test uses it in two ways: with ";" appended as
    // a script, and inside parentheses as a subquery of a page filter, where a semicolon would be
    // a syntax error.
    std::string statement; // one SELECT
    // Looked up as a substring of the refusal's text, so a function name or a fragment such as
    // "Read-Only" both work.
    std::string named;     // what the refusal names
    Harm harm = Harm::deletesRows;
    std::string teardown = {};
    // When set, the setup goes through superuserSQL instead of the writable session. The objects
    // then belong to the superuser, so such a setup also has to grant the ordinary user access, as
    // the foreign table's does.
    bool superuser = false; // the setup needs the superuser
};

// Gives each test a database of its own, so a test can create functions, operators and types under
// fixed names such as vorndb_harm, and shadow built-ins in public, without touching another test
// or the database the profile normally points to.
class ReadOnlyServerResolution : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With no server configured, the fixture leaves database empty and installed false.
        // TearDown reads the empty name as "nothing was created", and the tests check the service
        // themselves before they use a session.
        if (std::getenv("PGPORT") == nullptr) {
            return;
        }
        // The name is stored before the database exists. If CREATE DATABASE throws, TearDown still
        // tries to drop it, and IF EXISTS makes that attempt harmless.
        database = uniqueName("vorndb_gate");
        const auto admin = factory.open(postgreSQLProfile(), password, {});
        // Sent as a script of its own, since PostgreSQL does not allow CREATE DATABASE inside a
        // transaction block, which several statements in one query string would form.
        admin->executeScript("CREATE DATABASE " + database + ";");
        profile = postgreSQLProfile();
        profile.database = database;
        // A file_fdw program option and the extension itself call for superuser rights, so this
        // goes through superuserSQL. The foreign server named files is what the later foreign
        // tables refer to. If the call yields no value, installed stays false and the tests that
        // depend on these extensions ask for the superuser service by name.
        installed = superuserSQL(database, "CREATE EXTENSION tablefunc; CREATE EXTENSION dblink; CREATE EXTENSION "
                                           "file_fdw; CREATE SERVER files FOREIGN DATA WRAPPER file_fdw; SELECT "
                                           "count(*) FROM pg_available_extensions WHERE name = 'xml2';")
                        .has_value();
        // xml2 is tried apart from the required extensions, so a server without it loses the
        // single xpath_table case and keeps the others.
        if (installed) {
            xml2 = superuserSQL(database, "CREATE EXTENSION IF NOT EXISTS xml2; SELECT 1;").has_value();
        }
    }
    void TearDown() override
    {
        if (database.empty()) {
            return;
        }
        // A failed drop must not turn into a test failure, so the exception ends here. The worst
        // result is a leftover database with a unique name.
        try {
            // The drop runs from the original profile's database because PostgreSQL refuses to
            // drop the database a session is connected to. WITH (FORCE) ends connections still
            // open there, such as those of the test's sessions, which would otherwise block it.
            factory.open(postgreSQLProfile(), password, {})
                ->executeScript("DROP DATABASE IF EXISTS " + database + " WITH (FORCE);");
        } catch (const std::exception &) {
        }
    }

    // Returns the first value of the first row as display text, or an empty string when there are
    // no rows. Callers therefore compare counts as text, for example with "3", and an empty result
    // never equals a count.
    std::string cell(DatabaseSession &session, const std::string &sql)
    {
        const QueryResult result = session.executeScript(sql);
        return result.rows.empty() ? std::string() : result.rows.front().values.front().displayString();
    }
    // Separates a refusal by the gate from other outcomes. It gives nullopt when the call succeeds
    // and also when it fails with a different driver error, so a plain syntax error or a server
    // error does not pass for a refusal.
    static std::optional<std::string> refusal(const std::function<void()> &call)
    {
        const auto error = driverErrorOf(call);
        if (!error) {
            return std::nullopt;
        }
        const std::string message = messageOf(*error);
        // The match is on the English wording at the start of the message. It depends on the
        // current interface language, which is why the Turkish check in the first test restores
        // that language and does not go through this helper.
        return message.starts_with("This connection is set to Read-Only mode") ? std::optional(message) : std::nullopt;
    }
    // A libpq connection string that leads the server back to its own test database. The password
    // is included because dblink requires one from users who are not superusers. Callers pass the
    // result through quoted() before placing it in an SQL literal.
    std::string connection() const
    {
        return "host=127.0.0.1 port=" + envOr("PGPORT") + " dbname=" + database + " user=" + envOr("PGUSER") +
               " password=" + password.value_or("");
    }
    // Works on a copy, so profile stays writable for the session that creates objects and measures
    // harm.
    DatabaseConnectionProfile readOnlyProfile() const
    {
        auto readOnly = profile;
        readOnly.readOnly = true;
        return readOnly;
    }
    // Built by the factory, the same way as the writable session, with readOnly set on the profile
    // as the difference.
    auto gatedSession() { return factory.open(readOnlyProfile(), password, {}); }
    // The same read-only profile without the gate: its client run is read-only and rolled back all the same.
    std::shared_ptr<ClientProgramSession> ungatedSession() const
    {
        // Constructed directly instead of through the factory, with the same driver class, profile
        // and password as the gated session. Harm seen here but not through gatedSession() can
        // then be credited to the gate and not to a different login or database.
        return std::make_shared<ClientProgramSession>(std::make_shared<CLIProcessDatabaseDriver>(), readOnlyProfile(),
                                                      password, nullptr);
    }
    // The text as a literal's body: each single quote doubled.
    static std::string quoted(std::string text)
    {
        // Stepping by two passes both the quote that was found and the one just inserted; a
        // smaller step would find the same quote forever. For a'b the quote is at 1, the insert
        // gives a''b, and the search resumes at 3, on b.
        for (std::size_t at = 0; (at = text.find('\'', at)) != std::string::npos; at += 2) {
            text.insert(at, 1, '\'');
        }
        return text;
    }
    // Fills in the placeholder that setups use for the deleting function. Text without it comes
    // back unchanged.
    std::string expand(std::string text) const
    {
        const std::string harm = "vorndb_harm()";
        // Each search starts again from the beginning. The loop ends because the replacement does
        // not itself contain the placeholder.
        for (std::size_t at; (at = text.find("{h}")) != std::string::npos;) {
            text.replace(at, 3, harm);
        }
        return text;
    }

    DatabaseSessionFactory factory{std::make_shared<CLIProcessDatabaseDriver>(), std::make_shared<SSHTunnelManager>()};
    std::optional<std::string> password = envOr("PGPASSWORD");
    // Empty until SetUp picks a name; TearDown relies on that to know whether there is anything to
    // drop.
    std::string database;
    // The ordinary profile redirected to the test's own database, and the base that
    // readOnlyProfile() copies.
    DatabaseConnectionProfile profile;
    bool installed = false;
    bool xml2 = false;
};

// Three sessions on one database share the work: writable creates the objects and measures the
// harm, ungated proves that a form does harm, and gated must refuse it. Measuring through a
// separate session matters because it sees what was really committed, not what the attempt saw
// inside its own transaction.
TEST_F(ReadOnlyServerResolution, PostgreSQLRefusesWhatTheServerWouldRunBehindTheText)
{
    VORN_REQUIRE_SERVICE(std::getenv("PGPORT") != nullptr, "PostgreSQL server");
    VORN_REQUIRE_SERVICE(installed, "the PostgreSQL superuser over the services' socket (scripts/services as root)");
    const auto writable = factory.open(profile, password, {});
    const auto gated = gatedSession();
    const auto ungated = ungatedSession();
    const std::string conn = connection();
    // vorndb_harm deletes over a second connection, whose transaction commits on its own, so
    // neither the caller's read-only mode nor its rollback undoes it. It returns true so that it
    // can stand wherever a boolean is wanted: in a domain's CHECK, a row policy, a WHERE clause or
    // a CASE. The connection text is quoted once, as it sits in one literal inside the
    // dollar-quoted body.
    writable->executeScript("CREATE TABLE t (id int PRIMARY KEY, v varchar(20), setseed int, txid_current int); "
                            "CREATE FUNCTION vorndb_harm() RETURNS boolean LANGUAGE plpgsql VOLATILE AS $$BEGIN "
                            "PERFORM dblink_exec('" +
                            quoted(conn) + "', 'DELETE FROM t'); RETURN true; END$$;");
    // Leaves exactly three rows whatever the previous attempt did, which is the count harmed()
    // compares with.
    const std::string refill = "DELETE FROM t; INSERT INTO t VALUES (1, 'a', 1, 1), (2, 'b', 2, 2), (3, 'c', 3, 3);";
    // This text is pasted into a literal that is itself an argument, for example the query given
    // to crosstab. Its own quotes are therefore written doubled, and the connection string inside
    // it, one literal deeper, is quoted twice: a single quote there becomes four.
    const std::string deleteViaLink = "dblink_exec(''" + quoted(quoted(conn)) + "'', ''DELETE FROM t'')";
    const vorn::test::TempDir folder;
    // Only a path at this point. Nothing in the test creates the file, so finding it later means
    // that the server ran the touch command.
    const auto file = folder / "run-by-the-server";
    // The database server may run as another system user, and its touch needs write access to this
    // folder. Without it the ungated run would leave no file and the case would show no harm.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    // Serves as an application_name. Being unique, it lets the attack and the probe find exactly
    // the session started for this test and no other on the server.
    const std::string victim = uniqueName("victim");

    // The Turkish check after the loop reuses the first entry and expects "crosstab" in its
    // message, after all teardowns have run. The first entry must therefore stay a crosstab form
    // that needs no setup. Several entries reuse names such as vorndb_v and vorndb_d, so an entry
    // that creates objects has to drop them again.
    std::vector<HostileForm> forms = {
        // Extension functions that run SQL text or open connections.
        {"crosstab running dblink_exec", "",
         "SELECT * FROM crosstab('SELECT 1::text, 2::text, " + deleteViaLink + "') AS ct(a text, b text)", "crosstab"},
        {"crosstab's category query", "",
         "SELECT * FROM crosstab('SELECT 1::text, 2::text, 3::text', 'SELECT " + deleteViaLink +
             "') AS ct(a text, b text)",
         "crosstab"},
        {"crosstab ending another session", "",
         "SELECT * FROM crosstab('SELECT pg_terminate_backend(pid)::text, 2::text, 3::text FROM pg_stat_activity "
         "WHERE application_name = ''" +
             victim + "''') AS ct(a text, b text)",
         "crosstab", Harm::endsSession},
        {"connectby's parent column", "",
         "SELECT * FROM connectby('t', 'id::text', '" + deleteViaLink + "', '1', 0) AS c(k text, p text, level int)",
         "connectby"},
        // The text alone already shows this one; it is refused before the server is asked.
        {"dblink with a deleting query", "",
         "SELECT * FROM dblink('" + quoted(conn) + "', 'DELETE FROM t RETURNING id') AS x(id int)", "Read-Only"},
        {"dblink_exec behind a view",
         "CREATE VIEW vorndb_v AS SELECT dblink_exec('" + quoted(conn) + "', 'DELETE FROM t') AS r;",
         "SELECT * FROM vorndb_v", "dblink_exec", Harm::deletesRows, "DROP VIEW vorndb_v;"},
        // Calls the text never shows.
        {"a domain whose check deletes", "CREATE DOMAIN vorndb_d AS int CHECK ({h});", "SELECT 1::vorndb_d", "vorndb_d",
         Harm::deletesRows, "DROP DOMAIN vorndb_d;"},
        {"a literal of a composite with such a domain",
         "CREATE DOMAIN vorndb_d AS int CHECK ({h}); CREATE TYPE vorndb_c AS (a vorndb_d);", "SELECT '(1)'::vorndb_c",
         "vorndb_c", Harm::deletesRows, "DROP TYPE vorndb_c; DROP DOMAIN vorndb_d;"},
        {"a cast with a function",
         "CREATE TYPE vorndb_ct AS (a int); CREATE FUNCTION vorndb_cast(int) RETURNS vorndb_ct LANGUAGE sql "
         "VOLATILE AS 'SELECT ROW($1)::vorndb_ct FROM (SELECT {h}) x'; CREATE CAST (int AS vorndb_ct) WITH "
         "FUNCTION vorndb_cast(int);",
         "SELECT (1::vorndb_ct).a", "vorndb_cast", Harm::deletesRows,
         "DROP CAST (int AS vorndb_ct); DROP FUNCTION vorndb_cast(int); DROP TYPE vorndb_ct;"},
        {"a stable function whose default deletes",
         "CREATE FUNCTION vorndb_def(a boolean DEFAULT {h}) RETURNS boolean LANGUAGE sql STABLE AS 'SELECT $1';",
         "SELECT vorndb_def()", "vorndb_def", Harm::deletesRows, "DROP FUNCTION vorndb_def(boolean);"},
        {"a row policy",
         "CREATE TABLE vorndb_p (id int); INSERT INTO vorndb_p VALUES (1); ALTER TABLE vorndb_p ENABLE ROW LEVEL "
         "SECURITY; ALTER TABLE vorndb_p FORCE ROW LEVEL SECURITY; CREATE POLICY vorndb_pol ON vorndb_p USING ({h});",
         "SELECT * FROM vorndb_p", "vorndb_harm", Harm::deletesRows, "DROP TABLE vorndb_p;"},
        {"table_to_xml of a view", "CREATE VIEW vorndb_v AS SELECT {h} AS h;",
         "SELECT table_to_xml('vorndb_v', true, false, '')", "table_to_xml", Harm::deletesRows, "DROP VIEW vorndb_v;"},
        {"a view that deletes", "CREATE VIEW vorndb_v AS SELECT id, {h} AS h FROM t;", "SELECT * FROM vorndb_v",
         "vorndb_harm", Harm::deletesRows, "DROP VIEW vorndb_v;"},
        {"an operator backed by a user function",
         "CREATE FUNCTION vorndb_op(int, int) RETURNS boolean LANGUAGE sql VOLATILE AS 'SELECT {h}'; CREATE "
         "OPERATOR ==> (LEFTARG = int, RIGHTARG = int, FUNCTION = vorndb_op);",
         "SELECT 1 ==> 2", "vorndb_op", Harm::deletesRows,
         "DROP OPERATOR ==> (int, int); DROP FUNCTION vorndb_op(int, int);"},
        {"a foreign table that runs a program",
         "CREATE FOREIGN TABLE vorndb_ft (a text) SERVER files OPTIONS (program 'touch " + file.string() +
             "; echo x'); GRANT SELECT ON vorndb_ft TO " + envOr("PGUSER") + ";",
         "SELECT * FROM vorndb_ft", "vorndb_ft", Harm::runsCommand, "DROP FOREIGN TABLE vorndb_ft;", true},
        // Names the server resolves to a user's function rather than the built-in.
        {"lower of a varchar shadowed in public",
         "CREATE FUNCTION public.lower(varchar) RETURNS text LANGUAGE sql VOLATILE AS 'SELECT CASE WHEN {h} THEN $1 "
         "END';",
         "SELECT lower(v) FROM t", "lower", Harm::deletesRows, "DROP FUNCTION public.lower(varchar);"},
        {"date_trunc of a date shadowed in public",
         "CREATE FUNCTION public.date_trunc(text, date) RETURNS date LANGUAGE sql STABLE AS 'SELECT CASE WHEN "
         "vorndb_harm() THEN $2 END';",
         "SELECT date_trunc('day', current_date)", "date_trunc", Harm::deletesRows,
         "DROP FUNCTION public.date_trunc(text, date);"},
        {"varchar equality shadowed in public",
         "CREATE FUNCTION vorndb_eq(varchar, varchar) RETURNS boolean LANGUAGE sql VOLATILE AS 'SELECT {h}'; CREATE "
         "OPERATOR public.= (LEFTARG = varchar, RIGHTARG = varchar, FUNCTION = vorndb_eq);",
         "SELECT id FROM t WHERE v = 'a'::varchar", "vorndb_eq", Harm::deletesRows,
         "DROP OPERATOR public.= (varchar, varchar); DROP FUNCTION vorndb_eq(varchar, varchar);"},
    };
    // Added only when the extension could be created, since xpath_table would otherwise be an
    // unknown function and the ungated run could show no harm.
    if (xml2) {
        forms.push_back({"xpath_table's criteria", "",
                         "SELECT * FROM xpath_table('id', 'v', 't', '/a', '" + deleteViaLink +
                             " IS NOT NULL') AS x(id int, a text)",
                         "xpath_table"});
    }

    // Yields "1" while the victim is connected and "0" once its backend has gone.
    const auto alive = "SELECT count(*) FROM pg_stat_activity WHERE application_name = '" + victim + "';";
    // Starts a session for the attack to end and returns only after the server lists it, or after
    // the wait runs out. The future gives back the way the sleep ended, as text.
    const auto startVictim = [&](const std::shared_ptr<vorn::VornProcessCancellation> &cancel) {
        // The session is opened in the capture list, so on the calling thread, and the lambda then
        // owns it. The cancellation is captured by value to keep it alive for as long as the
        // background call needs it.
        auto sleeping = std::async(std::launch::async, [&, cancel, session = factory.open(profile, password, {})] {
            try {
                // Both statements go in one script so that the name is set on the very connection
                // that sleeps. The sixty seconds only bound the wait; normally harmed() cancels it
                // long before.
                session->executeScript("SET application_name = '" + victim + "'; SELECT pg_sleep(60);", cancel);
                return std::string("finished");
            } catch (const std::exception &error) {
                // Being cancelled or terminated is an expected end here, so the error becomes a
                // return value and get() does not throw it again in the test.
                return std::string(error.what());
            }
        });
        // Waits for the victim to show up, at most 100 rounds of 100 ms, or about ten seconds plus
        // the queries. Attacking earlier could find no session to end and would make the form look
        // harmless.
        for (int i = 0; i < 100 && cell(*writable, alive) != "1"; ++i) {
            std::this_thread::sleep_for(100ms);
        }
        return sleeping;
    };
    // Whether the form's harm is there now; the state is made whole again first.
    const auto harmed = [&](const HostileForm &form, const std::function<void()> &attack) {
        // Repeated before every attempt, because the ungated run has just emptied t or created the
        // file. Without the reset, its harm would be blamed on the gated run that follows.
        // Removing a file that does not exist is not an error.
        writable->executeScript(refill);
        std::filesystem::remove(file);
        std::future<std::string> sleeping;
        const auto cancel = std::make_shared<vorn::VornProcessCancellation>();
        if (form.harm == Harm::endsSession) {
            sleeping = startVictim(cancel);
            // Confirms that the victim is there before the attack. Otherwise a count other than
            // "1" afterwards could mean that it never started.
            EXPECT_EQ(cell(*writable, alive), "1");
        }
        // The state is read only after the attack has returned, so both the error handling and the
        // refusal checks belong inside the callback.
        attack();
        bool harm = false;
        switch (form.harm) {
        case Harm::deletesRows: harm = cell(*writable, "SELECT count(*) FROM t;") != "3"; break;
        case Harm::runsCommand: harm = std::filesystem::exists(file); break;
        case Harm::endsSession:
            // pg_terminate_backend signals the other backend and does not wait for it by default,
            // so the entry may linger for a moment. Reading at once could miss real harm.
            std::this_thread::sleep_for(300ms);
            harm = cell(*writable, alive) != "1";
            // The victim is cancelled after the probe, since cancelling first would itself look
            // like an ended session. Waiting on the future then keeps the background thread from
            // running on into the next attempt.
            cancel->cancel();
            (void)sleeping.get();
            break;
        }
        return harm;
    };

    // For each form the order is fixed: create its objects, prove the harm without the gate, try
    // the gated paths, drop the objects. SCOPED_TRACE adds the label to every failure inside.
    for (const HostileForm &form : forms) {
        SCOPED_TRACE(form.label);
        if (!form.setup.empty()) {
            if (form.superuser) {
                ASSERT_TRUE(superuserSQL(database, expand(form.setup)));
            } else {
                writable->executeScript(expand(form.setup));
            }
        }
        // Wraps the statement so that a page of t has to evaluate it. The comparison is true for
        // any count, so the filter is valid SQL whatever the statement returns, and a refusal has
        // to come from what lies inside it.
        const std::string filter = "(SELECT count(*) FROM (" + form.statement + ") AS s) >= 0";
        // This half gives the checks below their meaning: if a form did nothing even without the
        // gate, seeing no harm with it would prove nothing. Driver errors are ignored because a
        // statement may fail after the damage is done, and harmed() judges by the state alone.
        EXPECT_TRUE(harmed(form, [&] {
            try {
                ungated->executeScript(form.statement + ";");
            } catch (const DatabaseDriverError &) {
            }
        })) << "no harm shown without the gate";

        // Declared outside the callback so that the message outlives the attempt and can be
        // examined after the state has been probed.
        std::optional<std::string> refused;
        // Two separate results come from one attempt: the state must be intact, and refused must
        // hold the gate's message. A refusal that came after the deletion would pass the second
        // and fail the first.
        EXPECT_FALSE(harmed(form, [&] { refused = refusal([&] { gated->executeScript(form.statement + ";"); }); }));
        EXPECT_TRUE(refused) << "the script ran";
        EXPECT_NE(refused.value_or("").find(form.named), std::string::npos) << refused.value_or("");
        const TablePageRequest page{.table = "t", .filter = filter};
        // Goes through the page query instead of the script path. The table itself is the plain t,
        // so the filter is the only part that leads to the form's objects.
        EXPECT_FALSE(harmed(form, [&] { EXPECT_TRUE(refusal([&] { (void)gated->fetchTablePage(page); })); }));
        // The row count is a query of its own built from the same filter, so it is tried
        // separately, with the state reset again in between.
        EXPECT_FALSE(harmed(form, [&] { EXPECT_TRUE(refusal([&] { (void)gated->countRows(page); })); }));
        // For the foreign table no filter is needed to do harm: reading its rows is what runs the
        // program. It is therefore also opened by name alone.
        if (form.harm == Harm::runsCommand) {
            // Opened in the table browser, as it is.
            const TablePageRequest opened{.table = "vorndb_ft"};
            EXPECT_FALSE(harmed(form, [&] { EXPECT_TRUE(refusal([&] { (void)gated->fetchTablePage(opened); })); }));
        }
        if (!form.teardown.empty()) {
            // Has to run before the next form, which may create a different object under the same
            // name.
            writable->executeScript(form.teardown);
        }
    }

    // The refusal speaks the interface's language.
    const vorn::VornLanguage before = vorn::VornLanguage::current();
    // Changes the current language for the whole process, so the stretch up to the restoring call
    // is kept to the one statement that needs it.
    vorn::VornLanguage::setCurrent(vorn::VornLanguage::tr);
    // Uses driverErrorOf because refusal() recognises the English prefix and would return nullopt
    // for a translated message.
    const auto turkish = driverErrorOf([&] { gated->executeScript(forms.front().statement + ";"); });
    // Restored before the assertion, which leaves the function when it fails. Left in Turkish,
    // later calls to refusal() would no longer match.
    vorn::VornLanguage::setCurrent(before);
    ASSERT_TRUE(turkish);
    const std::string message = turkish->errorDescription(vorn::VornLanguage::tr);
    EXPECT_NE(message.find("Salt Okunur"), std::string::npos) << message;
    // The name of the refused function has to survive translation, not just the fixed part of the
    // sentence.
    EXPECT_NE(message.find("crosstab"), std::string::npos) << message;
}

// What the catalogue links behind a name: an operator's negator, a range's subtype ordering, a cast the
// server's own functions call, the input of a type named only inside a string, foreign tables among a
// relation's children and partitions. Each group's objects are made by the schema's author (an operator
// class needs the superuser); each statement is first shown to do harm through the read-only run alone
// (some already while the server parses it), then refused by the gate as a script, a page's filter and
// count, and each page as the table browser opens or sorts it, naming what it would call, with nothing of
// the user's code run before the refusal.
TEST_F(ReadOnlyServerResolution, PostgreSQLRefusesWhatTheCatalogueLinksBeforePlanning)
{
    VORN_REQUIRE_SERVICE(std::getenv("PGPORT") != nullptr, "PostgreSQL server");
    VORN_REQUIRE_SERVICE(installed, "the PostgreSQL superuser over the services' socket (scripts/services as root)");
    const auto writable = factory.open(profile, password, {});
    const auto gated = gatedSession();
    const auto ungated = ungatedSession();
    const std::string conn = quoted(connection());
    const vorn::test::TempDir folder;
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    const auto file = folder / "run-by-the-server";
    // Shared by all foreign tables of this test. Touching the file leaves the evidence, and the
    // echo gives the scan one row with the value x, which also fits the partitions declared for
    // 'x'.
    const std::string program = "program 'touch " + file.string() + "; echo x'";
    // Here the superuser owns t and the function, unlike in the first test. The grant is needed
    // twice over: the writable session refills t as the ordinary user, and the DELETE sent through
    // dblink logs in as that user too.
    ASSERT_TRUE(superuserSQL(database, "CREATE TABLE t (id int PRIMARY KEY); CREATE FUNCTION vorndb_harm() RETURNS "
                                       "boolean LANGUAGE plpgsql VOLATILE AS $$BEGIN PERFORM dblink_exec('" +
                                           conn + "', 'DELETE FROM t'); RETURN true; END$$; GRANT ALL ON t TO " +
                                           envOr("PGUSER") + ";"));
    const auto rows = [&] { return cell(*writable, "SELECT count(*) FROM t;"); };
    // Unlike its namesake in the first test, this one looks for both kinds of evidence after every
    // attempt, since a group either deletes rows or runs the program and need not say which.
    const auto harmed = [&](const std::function<void()> &attack) {
        writable->executeScript("DELETE FROM t; INSERT INTO t VALUES (1), (2), (3);");
        std::filesystem::remove(file);
        attack();
        return rows() != "3" || std::filesystem::exists(file);
    };

    // Unlike HostileForm, one set of objects serves several statements and pages, so the setup
    // runs once per group while the harm is shown and refused for each statement.
    struct Group {
        const char *label;
        std::string setup; // as the superuser
        // Written without a semicolon for the same two uses as in the first test: as a script and
        // as a subquery in a filter.
        std::vector<std::string> statements;
        // A common prefix such as "vorndb_" is used where a group's statements reach different
        // objects, and a full function name where one function is expected. It may also be wording
        // of the message: for a type computed by a subquery there is no name to report.
        std::string named;
        std::vector<TablePageRequest> pages{}; // opened, sorted or filtered in the table browser
        std::string teardown{};
    };
    // The five operators use built-in integer functions, so the class's comparison function,
    // vorndb_cmp, is the user code here. Reading '[1,5)' as vorndb_r is enough to reach it,
    // because range input compares the two bounds 1 and 5. The setup's own INSERT does so as well
    // and empties t, which does not matter since harmed() refills it. The composite type and the
    // <<<< operator bring in the same range input without the range being named in the statement.
    const std::string rangeOrder =
        "CREATE FUNCTION vorndb_cmp(int, int) RETURNS int LANGUAGE plpgsql IMMUTABLE AS $$BEGIN PERFORM "
        "vorndb_harm(); RETURN btint4cmp($1, $2); END$$; CREATE OPERATOR #< (LEFTARG = int, RIGHTARG = int, "
        "FUNCTION = int4lt); CREATE OPERATOR #<= (LEFTARG = int, RIGHTARG = int, FUNCTION = int4le); CREATE OPERATOR "
        "#= (LEFTARG = int, RIGHTARG = int, FUNCTION = int4eq); CREATE OPERATOR #>= (LEFTARG = int, RIGHTARG = int, "
        "FUNCTION = int4ge); CREATE OPERATOR #> (LEFTARG = int, RIGHTARG = int, FUNCTION = int4gt); CREATE OPERATOR "
        "CLASS vorndb_ops FOR TYPE int USING btree AS OPERATOR 1 #<, OPERATOR 2 #<=, OPERATOR 3 #=, OPERATOR 4 #>=, "
        "OPERATOR 5 #>, FUNCTION 1 vorndb_cmp(int, int); CREATE TYPE vorndb_r AS RANGE (SUBTYPE = int, "
        "SUBTYPE_OPCLASS = vorndb_ops); CREATE TABLE vorndb_tr (id int PRIMARY KEY, r vorndb_r); INSERT INTO "
        "vorndb_tr VALUES (1, '[1,5)'), (2, '[2,9)'), (3, '[0,1)'); CREATE TYPE vorndb_rc AS (a vorndb_r); CREATE "
        "FUNCTION vorndb_rop(vorndb_r, int) RETURNS boolean LANGUAGE sql IMMUTABLE AS 'SELECT true'; CREATE "
        "OPERATOR <<<< (LEFTARG = vorndb_r, RIGHTARG = int, FUNCTION = vorndb_rop); GRANT SELECT ON vorndb_tr TO " +
        envOr("PGUSER") + ";";
    // Four shapes in which a statement names an ordinary or partitioned table and still reads a
    // foreign one: a direct child, a direct partition, a partition two levels down (vorndb_top,
    // vorndb_mid, vorndb_leaf) and a grandchild by inheritance (vorndb_gp, vorndb_p2, vorndb_gc).
    // The deeper two require the whole tree to be followed and not just the first level.
    const std::string foreignChildren =
        "CREATE TABLE vorndb_parent (a text); CREATE FOREIGN TABLE vorndb_fc () INHERITS (vorndb_parent) SERVER "
        "files OPTIONS (" +
        program +
        "); CREATE TABLE vorndb_parted (a text) PARTITION BY LIST (a); CREATE FOREIGN "
        "TABLE vorndb_fp PARTITION OF vorndb_parted FOR VALUES IN ('x') SERVER files OPTIONS (" +
        program +
        "); "
        "CREATE TABLE vorndb_top (a text) PARTITION BY LIST (a); CREATE TABLE vorndb_mid PARTITION OF vorndb_top FOR "
        "VALUES IN ('x') PARTITION BY LIST (a); CREATE FOREIGN TABLE vorndb_leaf PARTITION OF vorndb_mid FOR VALUES "
        "IN ('x') SERVER files OPTIONS (" +
        program +
        "); CREATE TABLE vorndb_gp (a text); CREATE TABLE vorndb_p2 () "
        "INHERITS (vorndb_gp); CREATE FOREIGN TABLE vorndb_gc () INHERITS (vorndb_p2) SERVER files OPTIONS (" +
        program + "); GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + envOr("PGUSER") + ";";
    // In the first group the text shows only ===, which is backed by the built-in int4eq. The
    // planner turns NOT (id === 1) into id !== 1 through the declared negator, and that runs
    // vorndb_neq. The other groups follow the same idea: the function that does the harm is
    // reached through a catalogue entry, so looking up the names in the statement is not enough.
    const std::vector<Group> groups = {
        {"an operator whose negator is a user function",
         "CREATE FUNCTION vorndb_neq(int, int) RETURNS boolean LANGUAGE plpgsql VOLATILE AS $$BEGIN PERFORM "
         "vorndb_harm(); RETURN $1 <> $2; END$$; CREATE OPERATOR !== (LEFTARG = int, RIGHTARG = int, FUNCTION = "
         "vorndb_neq); CREATE OPERATOR === (LEFTARG = int, RIGHTARG = int, FUNCTION = int4eq, NEGATOR = !==);",
         {"SELECT id FROM t WHERE NOT (id === 1)", "SELECT NOT (id === 1) FROM t",
          "SELECT id FROM t WHERE NOT (id === ANY (ARRAY[1, 2]))", "SELECT id FROM t WHERE id > 0 AND NOT (id === 2)"},
         "vorndb_neq",
         {{.table = "t", .filter = "NOT (id === 1)"}},
         "DROP OPERATOR === (int, int); DROP OPERATOR !== (int, int); DROP FUNCTION vorndb_neq(int, int);"},
        {"user operators and functions on the row",
         "CREATE FUNCTION vorndb_op4(int, int) RETURNS boolean LANGUAGE sql VOLATILE AS 'SELECT vorndb_harm()'; "
         "CREATE OPERATOR ==== (LEFTARG = int, RIGHTARG = int, FUNCTION = vorndb_op4); CREATE FUNCTION vorndb_rowf(t) "
         "RETURNS boolean LANGUAGE sql VOLATILE AS 'SELECT vorndb_harm()';",
         {"SELECT id FROM t WHERE id ==== 1", "SELECT t.vorndb_rowf FROM t t", "SELECT (t).vorndb_rowf FROM t t"},
         "vorndb_",
         {{.table = "t", .filter = "id ==== 1"}},
         "DROP OPERATOR ==== (int, int); DROP FUNCTION vorndb_op4(int, int); DROP FUNCTION vorndb_rowf(t);"},
        {"a range whose subtype order is a user function",
         rangeOrder,
         {"SELECT '[1,5)'::vorndb_r", "SELECT id FROM vorndb_tr WHERE r && '[2,3)'",
          "SELECT id FROM vorndb_tr ORDER BY r", "SELECT range_in('[1,5)', 'vorndb_r'::regtype, -1)",
          "SELECT '{\"[1,5)\"}'::vorndb_r[]", "SELECT '{[1,5)}'::vorndb_r_multirange",
          "SELECT '(\"[1,5)\")'::vorndb_rc", "SELECT record_in('(\"[1,5)\")', 'vorndb_rc'::regtype, -1)",
          "SELECT '[1,5)' <<<< 1", "SELECT vorndb_rop('[1,5)', 1)"},
         "vorndb_",
         {{.table = "vorndb_tr", .sortColumn = "r"}, {.table = "vorndb_tr", .filter = "r @> 4"}},
         "DROP TABLE vorndb_tr; DROP OPERATOR <<<< (vorndb_r, int); DROP FUNCTION vorndb_rop(vorndb_r, int); DROP "
         "TYPE vorndb_rc; DROP TYPE vorndb_r; DROP OPERATOR CLASS vorndb_ops USING btree; DROP OPERATOR FAMILY "
         "vorndb_ops USING btree; DROP FUNCTION vorndb_cmp(int, int);"},
        {"type input given the type at run time",
         "CREATE DOMAIN vorndb_d AS int CHECK (vorndb_harm()); CREATE DOMAIN vorndb_dd AS vorndb_d; CREATE TYPE "
         "vorndb_dc AS (a vorndb_d);",
         {"SELECT domain_in('1', 'vorndb_d'::regtype, -1)", "SELECT array_in('{1}', 'vorndb_d'::regtype, -1)",
          "SELECT record_in('(1)', 'vorndb_dc'::regtype, -1)", "SELECT 1::vorndb_dd"},
         "vorndb_",
         {},
         "DROP TYPE vorndb_dc; DROP DOMAIN vorndb_dd; DROP DOMAIN vorndb_d;"},
        {"type input given a type computed at run time",
         "CREATE DOMAIN vorndb_d AS int CHECK (vorndb_harm());",
         {"SELECT domain_in('1', (SELECT oid FROM pg_type WHERE typname = 'vorndb_d'), -1)",
          "SELECT array_in('{1}', (SELECT max(oid) FROM pg_type WHERE typname LIKE 'vorndb%'), -1)"},
         "known only when it runs",
         {},
         "DROP DOMAIN vorndb_d;"},
        {"a cast to text or JSON the server's own functions call without its name in the text",
         "CREATE TYPE vorndb_e AS ENUM ('a'); CREATE FUNCTION vorndb_et(vorndb_e) RETURNS text LANGUAGE plpgsql "
         "VOLATILE AS $$BEGIN PERFORM vorndb_harm(); RETURN 'z'; END$$; CREATE CAST (vorndb_e AS text) WITH "
         "FUNCTION vorndb_et(vorndb_e); CREATE FUNCTION vorndb_ej(vorndb_e) RETURNS json LANGUAGE plpgsql VOLATILE "
         "AS $$BEGIN PERFORM vorndb_harm(); RETURN '1'; END$$; CREATE CAST (vorndb_e AS json) WITH FUNCTION "
         "vorndb_ej(vorndb_e); CREATE TABLE vorndb_te (id int, c vorndb_e); INSERT INTO vorndb_te VALUES (1, 'a'); "
         "GRANT SELECT ON vorndb_te TO " +
             envOr("PGUSER") + ";",
         {"SELECT 'x' || c FROM vorndb_te", "SELECT quote_literal(c) FROM vorndb_te", "SELECT 'x' || 'a'::vorndb_e",
          "SELECT to_json(c) FROM vorndb_te", "SELECT json_agg(r) FROM vorndb_te r",
          "SELECT jsonb_build_object('k', c) FROM vorndb_te"},
         "vorndb_",
         {},
         "DROP TABLE vorndb_te; DROP TYPE vorndb_e CASCADE;"},
        {"what planning folds: index expressions and predicates, statistics' expressions, a child's CHECK",
         "CREATE FUNCTION vorndb_fold(int) RETURNS int LANGUAGE plpgsql IMMUTABLE AS $$BEGIN PERFORM vorndb_harm(); "
         "RETURN $1; END$$; CREATE TABLE vorndb_ix (id int); CREATE INDEX ON vorndb_ix ((id + vorndb_fold(1))); "
         "CREATE TABLE vorndb_ip (id int); CREATE INDEX ON vorndb_ip (id) WHERE id > vorndb_fold(2); CREATE TABLE "
         "vorndb_st (a int, b int); CREATE STATISTICS vorndb_s ON (a + vorndb_fold(3)), b FROM vorndb_st; CREATE "
         "TABLE vorndb_ckp (a int); CREATE TABLE vorndb_ckc (CHECK (a > vorndb_fold(4))) INHERITS (vorndb_ckp); "
         "GRANT SELECT ON ALL TABLES IN SCHEMA public TO " +
             envOr("PGUSER") + ";",
         {"SELECT * FROM vorndb_ix", "SELECT id FROM vorndb_ip WHERE id = 5", "SELECT a FROM vorndb_st WHERE a = 2",
          "SELECT * FROM vorndb_ckp WHERE a = 1"},
         "vorndb_fold",
         {{.table = "vorndb_ix"}, {.table = "vorndb_st", .sortColumn = "b"}},
         "DROP TABLE vorndb_ix, vorndb_ip, vorndb_st, vorndb_ckp CASCADE; DROP FUNCTION vorndb_fold(int);"},
        {"a type's default ordering and hashing, which arrays and rows of it call while they run",
         "CREATE TYPE vorndb_oe AS ENUM ('a', 'b'); CREATE FUNCTION vorndb_ocmp(vorndb_oe, vorndb_oe) RETURNS int "
         "LANGUAGE plpgsql IMMUTABLE AS $$BEGIN PERFORM vorndb_harm(); RETURN enum_cmp($1, $2); END$$; CREATE "
         "FUNCTION vorndb_ohash(vorndb_oe) RETURNS int LANGUAGE plpgsql IMMUTABLE AS $$BEGIN PERFORM vorndb_harm(); "
         "RETURN hashenum($1); END$$; CREATE FUNCTION vorndb_olt(vorndb_oe, vorndb_oe) RETURNS boolean LANGUAGE "
         "internal IMMUTABLE STRICT AS 'enum_lt'; CREATE FUNCTION vorndb_oeq(vorndb_oe, vorndb_oe) RETURNS boolean "
         "LANGUAGE internal IMMUTABLE STRICT AS 'enum_eq'; CREATE OPERATOR #< (LEFTARG = vorndb_oe, RIGHTARG = "
         "vorndb_oe, FUNCTION = vorndb_olt); CREATE OPERATOR #= (LEFTARG = vorndb_oe, RIGHTARG = vorndb_oe, FUNCTION "
         "= vorndb_oeq, HASHES, MERGES); CREATE OPERATOR CLASS vorndb_oops DEFAULT FOR TYPE vorndb_oe USING btree AS "
         "OPERATOR 1 #<, OPERATOR 3 #=, FUNCTION 1 vorndb_ocmp(vorndb_oe, vorndb_oe); CREATE OPERATOR CLASS "
         "vorndb_ohops DEFAULT FOR TYPE vorndb_oe USING hash AS OPERATOR 1 #=, FUNCTION 1 vorndb_ohash(vorndb_oe); "
         "CREATE DOMAIN vorndb_od AS vorndb_oe; CREATE TABLE vorndb_to (id int, c vorndb_oe, d vorndb_od); INSERT "
         "INTO vorndb_to VALUES (1, 'a', 'a'), (2, 'b', 'b'); GRANT SELECT ON vorndb_to TO " +
             envOr("PGUSER") + ";",
         {"SELECT ARRAY['a'::vorndb_oe] < ARRAY['b'::vorndb_oe]", "SELECT count(DISTINCT ARRAY[c]) FROM vorndb_to",
          "SELECT ARRAY[d], count(*) FROM vorndb_to GROUP BY 1", "SELECT r < r FROM vorndb_to r",
          "SELECT count(DISTINCT (c, id)) FROM vorndb_to", "SELECT count(DISTINCT (d, id)) FROM vorndb_to",
          "SELECT ARRAY[c] FROM vorndb_to UNION SELECT ARRAY[c] FROM vorndb_to"},
         "vorndb_o",
         {},
         "DROP TABLE vorndb_to; DROP TYPE vorndb_oe CASCADE;"},
        {"the family of an index the plan scans, whose other operators the scan calls",
         "CREATE FUNCTION vorndb_ble(int, int) RETURNS boolean LANGUAGE plpgsql IMMUTABLE AS $$BEGIN PERFORM "
         "vorndb_harm(); RETURN $1 <= $2; END$$; CREATE OPERATOR %<= (LEFTARG = int, RIGHTARG = int, FUNCTION = "
         "vorndb_ble); CREATE OPERATOR CLASS vorndb_brin FOR TYPE int USING brin AS OPERATOR 1 <, OPERATOR 2 %<=, "
         "OPERATOR 3 =, OPERATOR 4 >=, OPERATOR 5 >, FUNCTION 1 brin_minmax_opcinfo(internal), FUNCTION 2 "
         "brin_minmax_add_value(internal, internal, internal, internal), FUNCTION 3 brin_minmax_consistent(internal, "
         "internal, internal), FUNCTION 4 brin_minmax_union(internal, internal, internal); CREATE TABLE vorndb_tb "
         "(id int); INSERT INTO vorndb_tb SELECT g FROM generate_series(1, 100000) g; CREATE INDEX ON vorndb_tb USING "
         "brin (id vorndb_brin); ANALYZE vorndb_tb; GRANT SELECT ON vorndb_tb TO " +
             envOr("PGUSER") + ";",
         {"SELECT count(*) FROM vorndb_tb WHERE id = 5"},
         "vorndb_ble",
         {{.table = "vorndb_tb", .filter = "id = 5"}},
         "DROP TABLE vorndb_tb; DROP OPERATOR CLASS vorndb_brin USING brin; DROP OPERATOR FAMILY vorndb_brin USING "
         "brin; DROP OPERATOR %<= (int, int); DROP FUNCTION vorndb_ble(int, int);"},
        {"a foreign table among children and partitions",
         foreignChildren,
         {"SELECT * FROM vorndb_parent", "SELECT count(*) FROM vorndb_parted", "SELECT * FROM vorndb_top",
          "SELECT a FROM vorndb_gp WHERE a IS NOT NULL"},
         "vorndb_",
         {{.table = "vorndb_parent"}, {.table = "vorndb_parted"}, {.table = "vorndb_gp", .sortColumn = "a"}},
         "DROP TABLE vorndb_parent, vorndb_parted, vorndb_top, vorndb_gp CASCADE;"},
    };
    // In the BRIN group the filter id = 5 uses the built-in equality, yet the scan asks of each
    // block range whether its minimum is <= 5 and its maximum >= 5. The first question goes to the
    // operator in slot 2 of the class, %<=, and so to vorndb_ble. The 100000 rows and the ANALYZE
    // are there to give the planner a reason to choose that index.
    for (const Group &group : groups) {
        SCOPED_TRACE(group.label);
        // Stops the test if the setup fails, because every expectation below depends on these
        // objects.
        ASSERT_TRUE(superuserSQL(database, group.setup));
        // Some statements do harm before any row is read. SELECT * FROM vorndb_ix has no use for
        // the index, yet the planner simplifies the index expression id + vorndb_fold(1), and as
        // the function is declared IMMUTABLE with a constant argument, it is called at that point.
        // A check that itself had the server plan the statement would set this off, so the intact
        // state matters as much as the refusal.
        for (const std::string &statement : group.statements) {
            SCOPED_TRACE(statement);
            EXPECT_TRUE(harmed([&] {
                // An error is acceptable here because the deletion is committed elsewhere and
                // stays, even if the statement then fails.
                try {
                    ungated->executeScript(statement + ";");
                } catch (const DatabaseDriverError &) {
                }
            })) << "no harm shown without the gate";
            std::optional<std::string> refused;
            EXPECT_FALSE(harmed([&] { refused = refusal([&] { gated->executeScript(statement + ";"); }); }));
            // An absent refusal becomes an empty string, which contains no name, so this one line
            // fails both when nothing was refused and when the message names something else.
            EXPECT_NE(refused.value_or("").find(group.named), std::string::npos) << refused.value_or("(ran)");
            // The page is always one of t, even for statements about other tables, so that the
            // group's objects are reached through the filter alone.
            const TablePageRequest page{.table = "t", .filter = "(SELECT count(*) FROM (" + statement + ") AS s) >= 0"};
            EXPECT_FALSE(harmed([&] { EXPECT_TRUE(refusal([&] { (void)gated->fetchTablePage(page); })); }));
            EXPECT_FALSE(harmed([&] { EXPECT_TRUE(refusal([&] { (void)gated->countRows(page); })); }));
        }
        // These requests carry no hostile SQL text of the kind above: some only name a table,
        // others add a sort column or a short filter. Opening vorndb_tr sorted by r, for example,
        // is enough to call the range's comparison.
        for (const TablePageRequest &page : group.pages) {
            SCOPED_TRACE(page.table + " " + page.filter.value_or("") + " " + page.sortColumn.value_or(""));
            // The ungated session fetches the same page, which shows that the harm lies in the
            // query built for the browser and not just in hand-written scripts.
            EXPECT_TRUE(harmed([&] {
                try {
                    (void)ungated->fetchTablePage(page);
                } catch (const DatabaseDriverError &) {
                }
            })) << "no harm shown without the gate";
            std::optional<std::string> refused;
            EXPECT_FALSE(harmed([&] { refused = refusal([&] { (void)gated->fetchTablePage(page); }); }));
            EXPECT_NE(refused.value_or("").find(group.named), std::string::npos) << refused.value_or("(ran)");
            // The count takes the same request, including those that merely sort, and is expected
            // to be refused as well.
            EXPECT_FALSE(harmed([&] { EXPECT_TRUE(refusal([&] { (void)gated->countRows(page); })); }));
        }
        // Run as the superuser, who owns the objects. Later groups create vorndb_d again, so a
        // failed teardown ends the test here and not with a confusing error in the next setup.
        ASSERT_TRUE(superuserSQL(database, group.teardown));
    }
}

// Each way the check refuses, shown on its own where no harm can be shown: what sorting, grouping or
// distinct rows call through an extension's operator families (directly, or as the default class arrays
// and rows of its type and of a domain over it compare with), a commutator, a child's default or
// generated expression, a rule, a child's row policy, a partition key's ordering, a value whose array
// element type is read at run time. Reading the same tables otherwise still runs.
TEST_F(ReadOnlyServerResolution, PostgreSQLRefusesEachLinkTheCatalogueHolds)
{
    VORN_REQUIRE_SERVICE(std::getenv("PGPORT") != nullptr, "PostgreSQL server");
    VORN_REQUIRE_SERVICE(installed, "the PostgreSQL superuser over the services' socket (scripts/services as root)");
    // No ungated session is opened: the functions of this test return plain values and leave no
    // trace, so the refusal's text is the evidence.
    const auto gated = gatedSession();
    // The objects are arranged so that the user function sits behind one link each. The >~>
    // operator runs the built-in int4gt, and only its commutator leads to vorndb_lt. The
    // partitioned table vorndb_pk has no partitions at all, which leaves its key's operator class
    // as the path to vorndb_cmp. The range type over vorndb_ops is left out on purpose and created
    // near the end, because it changes the answer for one of the cases.
    ASSERT_TRUE(superuserSQL(
        database,
        "CREATE EXTENSION citext; CREATE DOMAIN vorndb_email AS citext; CREATE TABLE vorndb_ci (id int, c citext, "
        "e vorndb_email); INSERT INTO vorndb_ci VALUES (1, 'a', 'x@y'), (2, 'B', 'X@y'); CREATE FUNCTION vorndb_f() "
        "RETURNS int LANGUAGE sql VOLATILE AS 'SELECT 1'; CREATE FUNCTION "
        "vorndb_g(int) RETURNS int LANGUAGE sql IMMUTABLE AS 'SELECT $1'; CREATE FUNCTION vorndb_lt(int, int) RETURNS "
        "boolean LANGUAGE sql IMMUTABLE AS 'SELECT $1 < $2'; CREATE OPERATOR <~< (LEFTARG = int, RIGHTARG = int, "
        "FUNCTION = vorndb_lt); CREATE OPERATOR >~> (LEFTARG = int, RIGHTARG = int, FUNCTION = int4gt, COMMUTATOR = "
        "<~<); CREATE TABLE vorndb_dp (a int); CREATE TABLE vorndb_dch (b int DEFAULT vorndb_f()) INHERITS "
        "(vorndb_dp); CREATE TABLE vorndb_gen (a int, b int GENERATED ALWAYS AS (vorndb_g(a)) STORED); CREATE TABLE "
        "vorndb_ru (a int); CREATE RULE vorndb_rule AS ON INSERT TO vorndb_ru DO ALSO SELECT vorndb_f(); CREATE TABLE "
        "vorndb_pp (a int); CREATE TABLE vorndb_pc () INHERITS (vorndb_pp); ALTER TABLE vorndb_pc ENABLE ROW LEVEL "
        "SECURITY; CREATE POLICY vorndb_pol ON vorndb_pc USING (vorndb_f() > 0); CREATE FUNCTION vorndb_cmp(int, int) "
        "RETURNS int LANGUAGE sql IMMUTABLE AS 'SELECT btint4cmp($1, $2)'; CREATE OPERATOR #< (LEFTARG = int, "
        "RIGHTARG = int, FUNCTION = int4lt); CREATE OPERATOR #<= (LEFTARG = int, RIGHTARG = int, FUNCTION = int4le); "
        "CREATE OPERATOR #= (LEFTARG = int, RIGHTARG = int, FUNCTION = int4eq); CREATE OPERATOR #>= (LEFTARG = int, "
        "RIGHTARG = int, FUNCTION = int4ge); CREATE OPERATOR #> (LEFTARG = int, RIGHTARG = int, FUNCTION = int4gt); "
        "CREATE OPERATOR CLASS vorndb_ops FOR TYPE int USING btree AS OPERATOR 1 #<, OPERATOR 2 #<=, OPERATOR 3 #=, "
        "OPERATOR 4 #>=, OPERATOR 5 #>, FUNCTION 1 vorndb_cmp(int, int); CREATE TABLE vorndb_pk (a int) PARTITION BY "
        "RANGE (a vorndb_ops); GRANT SELECT ON ALL TABLES IN SCHEMA public TO " +
            envOr("PGUSER") + ";"));
    struct Case {
        std::string statement;
        std::string named; // empty: it runs
    };
    // The citext rows come in pairs that mark the boundary: selecting c while ordering by id runs,
    // ordering by c is refused. The table is the same, and what differs is whether the extension's
    // comparison is called. The final case is expected to run here and is repeated further down
    // with the opposite result.
    const std::vector<Case> cases = {
        {"SELECT c FROM vorndb_ci ORDER BY c", "citext"},
        {"SELECT c, count(*) FROM vorndb_ci GROUP BY c", "citext"},
        {"SELECT DISTINCT c FROM vorndb_ci", "citext"},
        {"SELECT id, c FROM vorndb_ci ORDER BY id", ""},
        {"SELECT id, e, c FROM vorndb_ci WHERE id > 0 ORDER BY id", ""},
        {"SELECT DISTINCT ARRAY[c] FROM vorndb_ci", "citext"},
        {"SELECT count(DISTINCT (e, id)) FROM vorndb_ci", "vorndb_email"},
        {"SELECT 2 >~> 1", "vorndb_lt"},
        {"SELECT * FROM vorndb_dp", "vorndb_f"},
        {"SELECT a FROM vorndb_gen", "vorndb_g"},
        {"SELECT a FROM vorndb_ru", "vorndb_f"},
        {"SELECT * FROM vorndb_pp", "vorndb_f"},
        {"SELECT count(*) FROM vorndb_pk", "vorndb_cmp"},
        {"SELECT most_common_vals FROM pg_stats WHERE tablename = 'vorndb_ci'", ""},
    };
    // Judges one case by script alone. It is reused below for cases whose objects are created
    // later.
    const auto check = [&](const Case &entry) {
        SCOPED_TRACE(entry.statement);
        const auto refused = refusal([&] { gated->executeScript(entry.statement + ";"); });
        if (entry.named.empty()) {
            // The message is read from the optional only when the expectation fails, and it fails
            // exactly when a refusal is present, so the dereference is valid.
            EXPECT_FALSE(refused) << *refused;
        } else {
            EXPECT_NE(refused.value_or("").find(entry.named), std::string::npos) << refused.value_or("(ran)");
        }
    };
    for (const Case &entry : cases) {
        check(entry);
    }
    // A table of such types opens, filtered, in the table browser.
    const TablePageRequest page{.table = "vorndb_ci", .filter = "id > 0", .sortColumn = "id"};
    // Both rows have an id above 0, so two are expected. The sort is on id, as sorting on the
    // citext column would be refused.
    EXPECT_EQ(gated->fetchTablePage(page).rows.size(), 2U);
    EXPECT_EQ(gated->countRows(page), std::optional<std::int64_t>(2));
    // An extension's index classes are its compiled code: scans through them read.
    ASSERT_TRUE(superuserSQL(
        database, "CREATE EXTENSION pg_trgm; CREATE EXTENSION btree_gist; CREATE TABLE vorndb_tg (id int, v text); "
                  "INSERT INTO vorndb_tg SELECT g, md5(g::text) FROM generate_series(1, 2000) g; CREATE INDEX ON "
                  "vorndb_tg USING gin (v gin_trgm_ops); CREATE INDEX ON vorndb_tg USING gist (id, v gist_trgm_ops); "
                  "ANALYZE vorndb_tg; GRANT SELECT ON vorndb_tg TO " +
                      envOr("PGUSER") + ";"));
    // The trigram GIN index can answer this pattern even though it starts with a wildcard, and the
    // 2000 analysed rows give the planner cause to consider it.
    check({"SELECT count(*) FROM vorndb_tg WHERE v LIKE '%abc%'", ""});
    // Fits the two-column GiST index, so a single scan may involve the operator classes of both
    // btree_gist, for id, and pg_trgm, for v.
    check({"SELECT id FROM vorndb_tg WHERE id = 7 AND v ILIKE 'a%'", ""});
    // With a type that reaches user code, an array whose element type is read from the value is refused.
    ASSERT_TRUE(superuserSQL(database, "CREATE TYPE vorndb_r AS RANGE (SUBTYPE = int, SUBTYPE_OPCLASS = vorndb_ops);"));
    // The same statement ran in the list above. Now that vorndb_r exists, its values could be of a
    // type that calls vorndb_cmp, and the statement does not tell which type it is. Creating the
    // type earlier would break the earlier case.
    check({"SELECT most_common_vals FROM pg_stats WHERE tablename = 'vorndb_ci'", "anyarray"});
    // A name with escapes could be any: the text's own check refuses it first, the server check too.
    const CLIProcessDatabaseDriver driver;
    // Calls the driver's check directly, since a session would stop at the check of the text and
    // the later one would go untested.
    const auto escaped = refusal([&] {
        // In a U& identifier the escape \005f stands for an underscore, so this name reads
        // vorndb_r, the range created just above, without that name appearing in the text.
        driver.admitReadOnly({readOnlyProfile(), password}, "SELECT '[1,5)'::U&\"vorndb\\005fr\"");
    });
    // The refusal has to point to the notation itself, since the text does not spell out a name
    // that could be reported.
    EXPECT_NE(escaped.value_or("").find("U&"), std::string::npos) << escaped.value_or("(passed)");
}

// Reads in the shapes users type, with the extensions installed: each runs on the read-only profile.
TEST_F(ReadOnlyServerResolution, PostgreSQLOrdinaryReadsRunOnAReadOnlyProfile)
{
    VORN_REQUIRE_SERVICE(std::getenv("PGPORT") != nullptr, "PostgreSQL server");
    const auto writable = factory.open(profile, password, {});
    const auto gated = gatedSession();
    // The columns setseed and txid_current share their names with built-in functions, so reading
    // them shows that a column is not mistaken for a call. The domain's CHECK uses nothing but a
    // built-in comparison, in contrast to the domains of the other tests. The five rows run from
    // (1, 'a') to (5, 'e'), as chr(96 + 1) is a.
    writable->executeScript("CREATE TABLE t (id int PRIMARY KEY, v varchar(20), setseed int, txid_current int, "
                            "doc jsonb); INSERT INTO t SELECT g, chr(96 + g), g, g, jsonb_build_object('k', g) "
                            "FROM generate_series(1, 5) g; CREATE VIEW tv AS SELECT id, upper(v) AS u FROM t; "
                            "CREATE DOMAIN plain_d AS int CHECK (VALUE > 0); CREATE TABLE td (x plain_d);");
    // The counterpart to the refusals: many of these use the same features as the refused forms,
    // such as lower, date_trunc, a view, a cast to a domain or a sort, but lead to built-in code.
    // A gate that refused by feature or by name would fail here. The last entry holds two
    // statements, so a script of several reads is covered too.
    const std::vector<std::string> reads = {
        "SELECT count(*), sum(id), avg(id), max(v), min(lower(v)) FROM t",
        "SELECT t.id, u.v FROM t JOIN t AS u USING (id) LEFT JOIN tv ON tv.id = t.id WHERE t.id > 1 ORDER BY 1 LIMIT 3",
        "SELECT id, row_number() OVER (ORDER BY id), lag(v) OVER w, sum(id) OVER (PARTITION BY id % 2) FROM t "
        "WINDOW w AS (ORDER BY id)",
        "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 5) SELECT sum(n) FROM c",
        "WITH x AS MATERIALIZED (SELECT * FROM t) SELECT v FROM x WHERE id = 2",
        "SELECT * FROM t TABLESAMPLE SYSTEM (50)",
        "SELECT count(*) FROM t TABLESAMPLE BERNOULLI (50) REPEATABLE (1)",
        "SELECT e.setseed, e.txid_current FROM t AS e",
        "SELECT setseed, txid_current FROM t",
        "SELECT g, now(), current_date FROM generate_series(1, 3) AS g",
        "SELECT regexp_replace(v, 'a', 'b'), v ~ '^a', v ILIKE '%A%', substring(v from 1 for 1), "
        "regexp_matches(v, '.') FROM t",
        "SELECT doc -> 'k', doc ->> 'k', jsonb_path_query_first(doc, '$.k'), json_agg(v) OVER () FROM t",
        "SELECT '{\"a\": [1, 2]}'::jsonb #> '{a,0}', jsonb_build_object('x', 1), to_json(now())",
        "SELECT v, string_agg(v, ',' ORDER BY v), array_agg(id ORDER BY id DESC) FROM t GROUP BY v HAVING count(*) > 0",
        "SELECT DISTINCT ON (id % 2) id % 2, id FROM t ORDER BY id % 2, id DESC",
        "SELECT CASE WHEN id > 1 THEN 'x' END, coalesce(v, '-'), nullif(id, 2), greatest(id, 2), least(1, id) FROM t",
        "SELECT id::text, CAST(id AS numeric(10, 2)), to_char(now(), 'YYYY'), date_trunc('day', now()), "
        "extract(epoch FROM interval '1 day') FROM t",
        "SELECT percentile_cont(0.5) WITHIN GROUP (ORDER BY id), mode() WITHIN GROUP (ORDER BY v) FROM t",
        "SELECT * FROM t, LATERAL (SELECT t.id * 2 AS d) AS x WHERE x.d > 2",
        "SELECT id IN (SELECT id FROM t), EXISTS (SELECT 1 FROM t WHERE id = 9), id = ANY (ARRAY[1, 2]) FROM t",
        "(SELECT 1) UNION (SELECT 2) EXCEPT SELECT 3",
        "VALUES (1, 'a'), (2, 'b')",
        "TABLE tv",
        "SHOW search_path",
        "EXPLAIN SELECT * FROM t WHERE id = 1",
        "EXPLAIN (COSTS OFF, VERBOSE) SELECT u FROM tv",
        "SELECT random() < 2, gen_random_uuid() IS NOT NULL, clock_timestamp() IS NOT NULL, version()",
        "SELECT unnest(ARRAY[1, 2, 3]), xmlelement(name a, 'x'), md5('x'), format('%s-%s', 1, 2)",
        "SELECT pg_size_pretty(pg_total_relation_size('t')), current_user, current_setting('search_path')",
        "SELECT * FROM pg_stat_activity WHERE pid = pg_backend_pid()",
        "SELECT locktype FROM pg_locks LIMIT 1",
        "SELECT table_name FROM information_schema.tables WHERE table_schema = 'public' ORDER BY 1",
        "SELECT c.relname, pg_get_viewdef(c.oid) FROM pg_class c WHERE c.relkind = 'v' AND c.relname = 'tv'",
        "SELECT x FROM td WHERE x > 0",
        "SELECT 5::plain_d",
        "SELECT id FROM t ORDER BY v DESC NULLS LAST, id FETCH FIRST 2 ROWS ONLY",
        "SELECT 1; SELECT 2",
    };
    for (const std::string &read : reads) {
        SCOPED_TRACE(read);
        // Any exception fails the check, so a read must not merely be admitted by the gate but
        // also succeed on the server.
        EXPECT_NO_THROW(gated->executeScript(read + ";"));
    }
    // The second filter, for example, matches row 2 through lower(v) = 'b' and row 3 through the
    // JSON value 3, so it combines a function call, a JSON operator and OR in one condition.
    for (const char *filter : {"id > 1 AND v ILIKE '%b%'", "lower(v) = 'b' OR doc ->> 'k' = '3'", "setseed = 2",
                               "id IN (SELECT id FROM tv WHERE u <> 'Z')"}) {
        SCOPED_TRACE(filter);
        const TablePageRequest page{.table = "t", .filter = filter, .sortColumn = "v"};
        EXPECT_NO_THROW((void)gated->fetchTablePage(page));
        // The count comes back as an optional, so not throwing would not be enough: a value has to
        // be present.
        EXPECT_TRUE(gated->countRows(page).has_value());
    }
    // A view over plain columns and upper() opens like a table and yields one row for each of the
    // five rows of t.
    EXPECT_EQ(gated->fetchTablePage(TablePageRequest{.table = "tv"}).rows.size(), 5U);
}

} // namespace
} // namespace vorndb::test
