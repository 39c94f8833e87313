// Server engines under the studio's harder flows: MariaDB through a tunnel, the live tile's tunnel count,
// deleting a tunnelled profile, a connect racing a slow refresh, the safety guard, and the ER graph of a
// real schema.
#include "StudioServerSupport.h"

#include "VornDB/ViewModel/ConnectionEditorForm.h"
#include "VornKit/Foundation/VornKeychainStore.h"
#include "VornKit/Suite/VornSuiteTelemetryBus.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>

namespace vorndb::test {
namespace {

using namespace std::chrono_literals;

// The password comes from the environment: MYSQL_PWD for the mysql engine, PGPASSWORD for other
// engines. Both save() and direct() take it from here, so the studio and the test's own set-up log
// in alike.
std::optional<std::string> passwordOf(const DatabaseConnectionProfile &profile)
{
    return envOr(profile.engine == DatabaseEngine::mysql ? "MYSQL_PWD" : "PGPASSWORD");
}

// Runs SQL on the server directly (never through a studio), as the test's own set-up.
QueryResult direct(const DatabaseConnectionProfile &profile, const std::string &sql)
{
    // Works on a copy, so the caller's profile keeps its flags. The set-up has to write even when
    // the profile is read-only, and has to reach the server without waiting for a tunnel.
    auto plain = profile;
    plain.readOnly = false;
    plain.sshTunnel.isEnabled = false;
    const auto endpoint = ServerEndpoint::direct(plain);
    return CLIProcessDatabaseDriver().executeQuery({plain, passwordOf(profile), endpoint}, sql);
}

// Runs the test's clean-up however the test ends.
struct AtEnd {
    // Declare an AtEnd after everything its function captures by reference: locals are destroyed
    // in reverse order, so those captures are then still alive. It also runs when a failed ASSERT
    // returns early from the test.
    std::function<void()> run;
    ~AtEnd()
    {
        // A destructor is noexcept by default, so an exception leaving it would end the whole test
        // program instead of one test.
        try {
            run();
        } catch (const std::exception &) { // the server went away: nothing left to clean
        }
    }
};

struct ServerFlow : StudioFixture {
    explicit ServerFlow(std::shared_ptr<SSHTunnelManager> tunnels = std::make_shared<SSHTunnelManager>())
    {
        // Replaces the fixture's model with one on the same store that uses the given tunnel
        // manager. The platform belongs to the model's context, so it has to be set again on the
        // new one.
        model = std::make_unique<DBStudioViewModel>(*store, std::move(tunnels));
        model->context().setPlatform(platform);
    }
    // Saves the profile with its server's password in the keyring; false without a Secret Service.
    bool save(DatabaseConnectionProfile &profile, const std::string &name)
    {
        // A new id makes each save a separate profile, even for a copy of one already saved. The
        // id and name are written back to the caller's profile, which connect() later compares
        // with the active connection.
        profile.id = UUID::random();
        profile.name = name;
        saveWithPassword(*model, profile, passwordOf(profile));
        return !model->context().toastIsError();
    }
    bool connect(const DatabaseConnectionProfile &profile)
    {
        // Completion alone does not mean success, because a failed connect calls its callback too.
        // The active id has to match as well.
        return runToCompletion([&](auto done) { model->connections().connect(profile, std::move(done)); }, 60s) &&
               model->connections().activeConnectionID() == profile.id;
    }
    bool run(const std::string &sql)
    {
        // Goes through the active tab and the same request as typed SQL. True means the request
        // ended, not that the statement ran: one held by the guard or refused on a read-only
        // profile ends it too.
        model->workbench().setQueryTabSQL(model->workbench().activeQueryTabID(), sql);
        return runToCompletion([&](auto done) { model->workbench().requestRunActiveSQL(std::move(done)); }, 30s);
    }
    std::string cell() const
    {
        // Gives the first value of the first row. Without a row it falls back to the tab's error
        // message, then to a fixed text, so a failed comparison prints the reason instead of an
        // empty string.
        const auto tab = model->workbench().activeQueryTab();
        if (tab && tab->result && !tab->result->rows.empty()) {
            return tab->result->rows[0].values.at(0).displayString();
        }
        return tab && tab->errorMessage ? *tab->errorMessage : "<no result>";
    }
    bool lists(const std::string &table) const
    {
        // Looks at the objects the browser has loaded, without asking the server, so it tells what
        // the studio shows rather than what exists.
        return std::any_of(model->browser().schemaObjects().begin(), model->browser().schemaObjects().end(),
                           [&](const auto &object) { return object.name == table; });
    }
};

TEST(DBStudioViewModelServerFlow, MariaDBThroughATunnelLeavesNoSSHAfterDisconnect)
{
    VORN_REQUIRE_SERVICE(sshdRunning() && mariaDBRunning(), "an sshd and a MariaDB server");
    TestSSH ssh;
    ServerFlow studio(ssh.manager());
    auto &model = *studio.model;
    auto profile = TestSSH::tunnelled(mariaDBProfile());
    VORN_REQUIRE_SERVICE(studio.save(profile, "Tunnelled MariaDB"), "a Secret Service (scripts/services session)");

    ASSERT_TRUE(studio.connect(profile)) << model.context().toastMessage().value_or("");
    ASSERT_EQ(model.connections().activeTunnels().size(), 1U);
    EXPECT_EQ(model.connections().activeTunnels().front().connectionID, profile.id);
    // A local port equal to the server's would not tell a tunnelled connection from a direct one.
    EXPECT_NE(model.connections().activeTunnels().front().localPort, profile.port);
    EXPECT_EQ(childrenNamed("ssh").size(), 1U);
    ASSERT_TRUE(studio.run("SELECT @@port"));
    EXPECT_EQ(studio.cell(), std::to_string(profile.port)); // the server's own port, reached through the tunnel

    model.connections().disconnectCurrent();
    // The same tunnel is looked for in three places: the connections' list, the manager's list and
    // the child processes. An emptied list alone would not show that the ssh process has ended.
    EXPECT_TRUE(model.connections().activeTunnels().empty());
    EXPECT_TRUE(model.context().tunnelManager().activeTunnels().empty());
    EXPECT_TRUE(childrenNamed("ssh").empty());
}

// The tile counts the open tunnels while there are any, and is written on connect and disconnect only.
TEST(DBStudioViewModelServerFlow, TheLiveTileCountsOpenTunnels)
{
    VORN_REQUIRE_SERVICE(sshdRunning() && postgreSQLRunning(), "an sshd and a PostgreSQL server");
    TestSSH ssh;
    ServerFlow studio(ssh.manager());
    auto &model = *studio.model;
    const auto tileFile = vorn::VornSuiteTelemetryBus::liveTileFile(vorn::VornSuiteApp::vornDB);
    // The tile as written once the writes handed to the worker have run.
    const auto written = [&] {
        // The tile is written by a worker, so reading at once could return the previous tile.
        // EXPECT is used because ASSERT contains a plain return, which does not compile in a
        // lambda that returns a value.
        EXPECT_TRUE(waitForWorkers(std::chrono::seconds(10)));
        return vorn::test::readFile(tileFile);
    };
    // Each call waits, reads and parses again, so every expectation below sees the file as it
    // stands at that moment.
    const auto tile = [&] { return nlohmann::json::parse(written()); };
    auto profile = TestSSH::tunnelled(postgreSQLProfile());
    profile.environment = EnvironmentTag::production;
    VORN_REQUIRE_SERVICE(studio.save(profile, "Orders"), "a Secret Service (scripts/services session)");

    ASSERT_TRUE(studio.connect(profile)) << model.context().toastMessage().value_or("");
    EXPECT_EQ(tile()["primaryMetric"], "Orders");
    EXPECT_EQ(tile()["secondaryMetric"], "1 SSH");
    EXPECT_EQ(tile()["tone"], "warning");
    EXPECT_EQ(tile()["priority"], 55);
    // The tunnel looked up for the current connection has to be the very one in the list, so both
    // the profile id and the local port are compared.
    ASSERT_TRUE(model.connections().activeTunnelForCurrentConnection().has_value());
    EXPECT_EQ(model.connections().activeTunnelForCurrentConnection()->connectionID, profile.id);
    EXPECT_EQ(model.connections().activeTunnelForCurrentConnection()->localPort,
              model.connections().activeTunnels().front().localPort);

    // The tunnel of the profile left behind stays open and is still counted.
    const auto local = sqliteProfile("Local", std::nullopt);
    ASSERT_TRUE(studio.addAndConnect(local));
    // The SQLite connection has no tunnel of its own, yet the tile still says "1 SSH" for the one
    // Orders left open. The lookup goes by the current connection, the count by all open tunnels.
    EXPECT_FALSE(model.connections().activeTunnelForCurrentConnection().has_value());
    EXPECT_EQ(tile()["primaryMetric"], "Local");
    EXPECT_EQ(tile()["secondaryMetric"], "1 SSH");

    // Neither a changed list of profiles nor a closed tunnel rewrites the tile.
    const std::string before = written();
    model.connections().saveConnection(sqliteProfile("Another", std::nullopt), std::nullopt, false);
    model.connections().deleteConnection(profile);
    EXPECT_TRUE(model.connections().activeTunnels().empty());
    // Compares the whole text. The tile therefore still says "1 SSH" although the tunnel has just
    // closed, and since written() waits for the workers first, a late rewrite would be noticed.
    EXPECT_EQ(written(), before);

    model.connections().disconnectCurrent();
    // With no tunnel open the metric counts profiles instead: Orders, Local and Another were saved
    // and Orders was deleted, which leaves 2.
    EXPECT_EQ(tile()["secondaryMetric"], "2 DBs");
    EXPECT_EQ(tile()["tone"], "neutral");
}

TEST(DBStudioViewModelServerFlow, DeletingATunnelledProfileStopsItsTunnel)
{
    VORN_REQUIRE_SERVICE(sshdRunning() && postgreSQLRunning(), "an sshd and a PostgreSQL server");
    TestSSH ssh;
    ServerFlow studio(ssh.manager());
    auto &model = *studio.model;
    auto first = TestSSH::tunnelled(postgreSQLProfile());
    auto second = TestSSH::tunnelled(postgreSQLProfile());
    VORN_REQUIRE_SERVICE(studio.save(first, "First") && studio.save(second, "Second"),
                         "a Secret Service (scripts/services session)");

    // The connected profile.
    ASSERT_TRUE(studio.connect(first)) << model.context().toastMessage().value_or("");
    // Two profiles are saved but one ssh runs: saving opens no tunnel, connecting does.
    ASSERT_EQ(childrenNamed("ssh").size(), 1U);
    model.connections().deleteConnection(first);
    // Deleting the profile in use also ends its connection, so no active id may remain that points
    // to a deleted profile.
    EXPECT_FALSE(model.connections().activeConnectionID().has_value());
    EXPECT_TRUE(model.connections().activeTunnels().empty());
    EXPECT_TRUE(childrenNamed("ssh").empty());

    // A profile left behind by a connect to another one keeps its tunnel until it is deleted.
    ASSERT_TRUE(studio.connect(second)) << model.context().toastMessage().value_or("");
    makeDatabase(studio.dir / "local.sqlite", "CREATE TABLE t(x);");
    ASSERT_TRUE(studio.addAndConnect(sqliteProfile("Local", studio.dir / "local.sqlite")));
    // The one tunnel left is that of the second profile: the first one's went with its deletion,
    // and SQLite opens none.
    ASSERT_EQ(model.connections().activeTunnels().size(), 1U);
    model.connections().deleteConnection(second);
    EXPECT_TRUE(model.connections().activeTunnels().empty());
    EXPECT_TRUE(childrenNamed("ssh").empty());
    EXPECT_TRUE(model.connections().activeConnection().has_value()); // the other connection stays
}

// A psql that, once a "hold" file appears, holds its next run back until a "release" file appears.
struct HeldPSQL {
    HeldPSQL()
    {
        // The real psql is found by the driver's own lookup, so the script passes on to the client
        // the studio would otherwise use. If none is found, the bare name is left for the shell to
        // look up.
        const auto real = CLIProcessDatabaseDriver::locateBinary(DatabaseEngine::postgresql);
        script = folder / "psql";
        // The script removes "hold" before it waits, so just one run is held and later ones go
        // straight on. The wait ends after 600 rounds of 0.1 s, about 60 s, so a missing release
        // delays the test but cannot hang it. The exec replaces the shell with psql, passing the
        // arguments on unchanged and giving the caller psql's own exit status.
        vorn::test::writeFile(script, "#!/bin/sh\n"
                                      "if [ -e '" +
                                          (folder / "hold").string() +
                                          "' ]; then\n"
                                          "  rm -f '" +
                                          (folder / "hold").string() +
                                          "'\n"
                                          "  i=0\n"
                                          "  while [ ! -e '" +
                                          (folder / "release").string() +
                                          "' ] && [ $i -lt 600 ]; do\n"
                                          "    sleep 0.1; i=$((i + 1))\n"
                                          "  done\n"
                                          "fi\n"
                                          "exec '" +
                                          (real ? real->string() : "psql") + "' \"$@\"\n");
        // A newly written file is not executable, and the driver has to start this one as a
        // program.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    std::shared_ptr<CLIProcessDatabaseDriver> driver() const
    {
        // The lambda keeps its own copy of the path, but the file itself lives in this object's
        // folder, so the HeldPSQL has to outlive every use of the driver. Other engines get their
        // usual client, which lets MariaDB connect while psql is held.
        return std::make_shared<CLIProcessDatabaseDriver>([path = script](DatabaseEngine engine) {
            return engine == DatabaseEngine::postgresql ? std::optional(path)
                                                        : CLIProcessDatabaseDriver::locateBinary(engine);
        });
    }
    void hold() const { vorn::test::writeFile(folder / "hold", ""); }
    // The script does not remove this file, so after one release a later hold() on the same object
    // no longer delays anything.
    void release() const { vorn::test::writeFile(folder / "release", ""); }

    vorn::test::TempDir folder;
    std::filesystem::path script;
};

// Connect A (PostgreSQL), refresh, connect B (MariaDB) before A's refresh ends: no state shown after
// B was asked for may hold A's objects. A's refresh is held back until B is connected.
TEST(DBStudioViewModelServerFlow, ASlowRefreshOfAnEarlierConnectionNeverShowsUnderTheNextOne)
{
    VORN_REQUIRE_SERVICE(postgreSQLRunning() && mariaDBRunning(), "a PostgreSQL and a MariaDB server");
    ServerFlow studio;
    auto &model = *studio.model;
    HeldPSQL psql;
    // Set before the first connect, so the studio's psql runs go through the script. direct()
    // builds a driver of its own, so set-up and clean-up are not held.
    model.context().setCLIDriver(psql.driver());
    auto a = postgreSQLProfile();
    auto b = mariaDBProfile();
    VORN_REQUIRE_SERVICE(studio.save(a, "A") && studio.save(b, "B"), "a Secret Service (scripts/services session)");
    const std::string tableA = "a0_" + uniqueName("race");
    const std::string tableB = uniqueName("race_b");
    direct(a, "CREATE TABLE " + tableA + " (id int PRIMARY KEY)");
    direct(b, "CREATE TABLE " + tableB + " (id INT PRIMARY KEY)");
    // Releases first: if an ASSERT ends the test early, a held psql would otherwise go on waiting
    // for up to its 60 s.
    const AtEnd cleanup{[&] {
        psql.release();
        direct(a, "DROP TABLE IF EXISTS " + tableA);
        direct(b, "DROP TABLE IF EXISTS " + tableB);
    }};

    ASSERT_TRUE(studio.connect(a)) << model.context().toastMessage().value_or("");
    ASSERT_TRUE(studio.lists(tableA));

    // Showing A's table is right until B is asked for, so leaks are counted from that moment on.
    bool askedForB = false;
    int leaks = 0;
    const auto showsA = [&] {
        // A's table could show in three places: the object list, the selection and the loaded
        // table schemas. One of them is enough to count as a leak.
        return studio.lists(tableA) || model.browser().selectedTableName() == tableA ||
               std::any_of(model.browser().allTableSchemas().begin(), model.browser().allTableSchemas().end(),
                           [&](const auto &table) { return table.name == tableA; });
    };
    // Runs at each change signal, so a state that appears briefly and is then corrected still
    // counts. Looking at the end alone would miss it.
    const auto check = [&] { leaks += askedForB && showsA() ? 1 : 0; };
    QObject::connect(&model.browser(), &StudioTableBrowser::schemaChanged, check);
    QObject::connect(&model.browser(), &StudioTableBrowser::tableBrowserChanged, check);

    std::vector<char> finished;
    // Has to come after the connect to A has finished, or a psql run of that connect would use up
    // the hold and the refresh would run freely.
    psql.hold();
    model.browser().refreshSchema([&] { finished.push_back('A'); });
    // Set after the refresh has been started, so signals sent while starting it, when A is still
    // the rightful connection, are not counted.
    askedForB = true;
    model.connections().connect(b, [&] {
        finished.push_back('B');
        // Releasing in B's callback is what fixes the order: A's refresh can go on once B's
        // connect has ended, whether that connect succeeded or not.
        psql.release();
    });
    // The 90 s outlast the script's own limit of about 60 s, so the refresh can still finish
    // inside this wait if the release comes late.
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 2; }, 90s));

    // Proves that the race really took place. Had the refresh ended first, the checks below would
    // pass without testing anything.
    EXPECT_EQ(finished, (std::vector<char>{'B', 'A'}));
    EXPECT_EQ(model.connections().activeConnectionID(), b.id) << model.context().toastMessage().value_or("");
    EXPECT_TRUE(studio.lists(tableB));
    EXPECT_FALSE(showsA());
    EXPECT_EQ(leaks, 0);
}

TEST(DBStudioViewModelServerFlow, AProductionPostgreSQLProfileHoldsADeleteUntilConfirmed)
{
    VORN_REQUIRE_SERVICE(postgreSQLRunning(), "a PostgreSQL server");
    ServerFlow studio;
    auto &model = *studio.model;
    auto profile = postgreSQLProfile();
    profile.environment = EnvironmentTag::production;
    VORN_REQUIRE_SERVICE(studio.save(profile, "Production"), "a Secret Service (scripts/services session)");
    const std::string table = uniqueName("guard");
    // Five rows tell the outcomes apart: 5 means nothing ran, 4 that the statement for one id ran,
    // and 0 that the DELETE without a WHERE did.
    direct(profile,
           "CREATE TABLE " + table + " (id int PRIMARY KEY); INSERT INTO " + table + " SELECT generate_series(1, 5)");
    const AtEnd cleanup{[&] { direct(profile, "DROP TABLE IF EXISTS " + table); }};
    // Asks the server directly, so the count does not depend on the studio, its guard or its
    // result view.
    const auto count = [&] {
        return direct(profile, "SELECT count(*) FROM " + table).rows[0].values[0].displayString();
    };

    ASSERT_TRUE(studio.connect(profile)) << model.context().toastMessage().value_or("");
    const std::string held = "DELETE FROM " + table + " WHERE id = 1";
    // The request completes as soon as the statement is held, so run() returns true here although
    // no row has been deleted.
    ASSERT_TRUE(studio.run(held));
    ASSERT_TRUE(model.guard().held().has_value());
    EXPECT_EQ(model.guard().held()->text, held);
    EXPECT_EQ(model.guard().held()->environment, EnvironmentTag::production);
    EXPECT_EQ(count(), "5");

    // The tab's text changes meanwhile: confirming runs the held statement, not the new text.
    model.workbench().setQueryTabSQL(model.workbench().activeQueryTabID(), "DELETE FROM " + table);
    ASSERT_TRUE(runToCompletion([&](auto done) { model.guard().confirm(std::move(done)); }, 30s));
    EXPECT_FALSE(model.guard().held().has_value());
    EXPECT_EQ(count(), "4");
    EXPECT_EQ(model.workbench().history().front().sql, held);
    EXPECT_TRUE(model.workbench().history().front().succeeded)
        << model.workbench().history().front().errorMessage.value_or("");

    // The same profile read-only: refused before any confirmation, nothing runs.
    model.connections().disconnectCurrent();
    // The copy stays a production profile, so the refusal below shows that read-only is decided
    // before the guard would hold the statement. Saving gives the copy an id of its own.
    auto readOnly = profile;
    readOnly.readOnly = true;
    VORN_REQUIRE_SERVICE(studio.save(readOnly, "Production read-only"), "a Secret Service");
    ASSERT_TRUE(studio.connect(readOnly)) << model.context().toastMessage().value_or("");
    // Taken after the connect, so the later comparison covers just the refused statement, which
    // must leave no history entry.
    const auto runs = model.workbench().history().size();
    ASSERT_TRUE(studio.run("DELETE FROM " + table + " WHERE id = 2"));
    EXPECT_FALSE(model.guard().held().has_value());
    EXPECT_TRUE(model.context().toastIsError());
    // The message is made of the driver error in the current language, the reason, and the refused
    // statement in full.
    EXPECT_EQ(model.context().toastMessage(),
              DatabaseDriverError::readOnlyConnection().errorDescription(model.context().language()) +
                  " Refused as not known to change nothing: DELETE FROM " + table + " WHERE id = 2");
    EXPECT_EQ(model.workbench().history().size(), runs);
    EXPECT_EQ(count(), "4");
}

TEST(DBStudioViewModelServerFlow, TheERGraphOfAPostgreSQLSchemaShowsItsForeignKey)
{
    VORN_REQUIRE_SERVICE(postgreSQLRunning(), "a PostgreSQL server");
    ServerFlow studio;
    auto &model = *studio.model;
    auto profile = postgreSQLProfile();
    VORN_REQUIRE_SERVICE(studio.save(profile, "Shop"), "a Secret Service (scripts/services session)");
    // Sorted before "public": described by the refresh whatever else the database holds.
    const std::string schema = "a1_" + uniqueName("er");
    // The schema holds a single foreign key, members.team_id to teams.id, so the expected edge is
    // known exactly.
    direct(profile, "CREATE SCHEMA " + schema + "; CREATE TABLE " + schema +
                        ".teams (id int PRIMARY KEY, name text); CREATE TABLE " + schema +
                        ".members (id int PRIMARY KEY, team_id int REFERENCES " + schema +
                        ".teams(id) ON DELETE CASCADE)");
    const AtEnd cleanup{[&] { direct(profile, "DROP SCHEMA IF EXISTS " + schema + " CASCADE"); }};

    ASSERT_TRUE(studio.connect(profile)) << model.context().toastMessage().value_or("");
    // No refresh is asked for: connecting alone has to load the schema and build the graph.
    const auto &graph = model.browser().erGraph();
    const auto node = [&](const std::string &name) {
        // Accepts a bare name or one with the schema in front, so "teams" also matches the schema
        // name followed by ".teams".
        return std::any_of(graph.nodes.begin(), graph.nodes.end(),
                           [&](const auto &n) { return n.tableName == name || n.tableName == schema + "." + name; });
    };
    EXPECT_TRUE(node("teams"));
    EXPECT_TRUE(node("members"));
    const auto edge =
        std::find_if(graph.edges.begin(), graph.edges.end(), [](const auto &e) { return e.fromColumn == "team_id"; });
    // An ASSERT, because the lines below dereference the edge, which must not happen with the end
    // iterator. The graph's source is printed to show what was found instead.
    ASSERT_NE(edge, graph.edges.end()) << graph.mermaidSource;
    EXPECT_TRUE(edge->fromTable.ends_with("members")) << edge->fromTable;
    EXPECT_TRUE(edge->toTable.ends_with("teams")) << edge->toTable;
    EXPECT_EQ(edge->toColumn, "id");
    EXPECT_NE(graph.mermaidSource.find("team_id"), std::string::npos) << graph.mermaidSource;
}

// SQL from outside (a link, a suite command) meets the same dialect, gate and client guards as typed SQL:
// nothing it carries runs on this machine, on a read-only profile or any other.
TEST(DBStudioViewModelServerFlow, SQLFromOutsideRunsNothingOnThisMachine)
{
    VORN_REQUIRE_SERVICE(mariaDBRunning(), "a MariaDB server");
    ServerFlow studio;
    auto &model = *studio.model;
    const vorn::test::TempDir folder;
    // The file serves as the detector: each text below tries to create it with touch, so its
    // existence means a command ran on this machine.
    const auto file = folder / "created-by-the-link";
    for (const bool readOnly : {false, true}) {
        auto profile = mariaDBProfile();
        profile.readOnly = readOnly;
        VORN_REQUIRE_SERVICE(studio.save(profile, readOnly ? "Reader" : "Writer"),
                             "a Secret Service (scripts/services session)");
        // "system" and "\!" are commands of the mysql client itself, which start a shell locally.
        // The first text puts a vertical tab before the command. The third depends on where a
        // comment ends: if at the carriage return, the quote opens a string that hides the command
        // up to the last quote; if at the newline, the command stands in the open.
        for (const std::string &sql :
             {"SELECT 1;\n\v system touch " + file.string(), "SELECT 1;\n\\! touch " + file.string(),
              "SELECT 1 -- x\r'\n; system touch " + file.string() + "; -- '"}) {
            SCOPED_TRACE(sql);
            // Nothing has connected beforehand: the link names the profile, and handling it has to
            // do the rest. The suite command further down carries the SQL alone.
            const DBURLCommand link{DBURLCommand::RunQuery{.connectionName = profile.name, .sql = sql}};
            ASSERT_TRUE(runToCompletion(
                [&](auto done) {
                    model.handleURLCommand(link, DBStudioViewModel::URLCommandOrigin::suite, std::move(done));
                },
                60s));
            // Not even the leading SELECT 1 may leave a result, so the text is not run in part up
            // to the client command.
            EXPECT_EQ(model.workbench().activeQueryTab()->result, nullptr);
            ASSERT_TRUE(runToCompletion(
                [&](auto done) {
                    model.handleSuiteCommand({.timestamp = std::chrono::system_clock::now(),
                                              .kind = vorn::VornSuiteCommandKind::dbRunQuery,
                                              .payload = sql},
                                             std::move(done));
                },
                60s));
            EXPECT_EQ(model.workbench().activeQueryTab()->result, nullptr);
            // Checked after both routes for each text, so the trace names the SQL that created the
            // file.
            EXPECT_FALSE(std::filesystem::exists(file));
        }
    }
}

} // namespace
} // namespace vorndb::test

namespace vorndb::test {
namespace {

// The keyring lost the password a profile keeps there (another program removed it): the connect says so in the
// user's language with psql's own complaint behind it, and the editor opens asking for the password; the editor
// says "stored in keyring" only while the keyring holds it.
TEST(DBStudioViewModelServerFlow, APasswordTheKeyringLostIsAskedFor)
{
    VORN_REQUIRE_SERVICE(postgreSQLRunning(), "the test PostgreSQL server");
    VORN_REQUIRE_SERVICE(vorn::test::secretServiceReachable(), "a Secret Service (scripts/services session)");
    StudioFixture studio;
    auto &model = *studio.model;
    auto profile = postgreSQLProfile();
    profile.id = UUID::random();
    profile.name = "Lost";
    ASSERT_TRUE(saveWithPassword(model, profile, passwordOf(profile)));
    ASSERT_FALSE(model.connections().connections().empty());
    // A copy of the profile as the model saved it. Its key id and keychain account are what the
    // removal and the connect below work with.
    const DatabaseConnectionProfile saved = model.connections().connections().front();
    ASSERT_TRUE(saved.passwordKeyID.has_value());
    // Builds a new form on each call, so the keyring is asked again. The answer arrives later,
    // hence the wait while the state is "checking". The form takes the model's editing connection,
    // which must be set before the call.
    const auto storedState = [&model] {
        ConnectionEditorForm form(model.context(), model.connections(), model.editingConnection());
        form.populateInitialValues();
        EXPECT_TRUE(
            waitUntil([&form] { return form.storedPassword() != ConnectionEditorForm::StoredPassword::checking; }));
        return form.storedPassword();
    };
    model.setEditingConnection(saved);
    EXPECT_EQ(storedState(), ConnectionEditorForm::StoredPassword::present);

    // Goes past the model, so the saved profile still has its key id and still expects a password
    // in the keyring.
    vorn::VornKeychainStore::remove(std::string(ConnectionStore::keychainService), saved.effectiveKeychainAccount());
    // Cleared so that the editing connection found after the connect can only have been set by the
    // failure itself.
    model.setEditingConnection(std::nullopt);
    // A language other than English shows that the message is really translated; an English text
    // would fail the comparison.
    model.context().setLanguage(vorn::VornLanguage::tr);
    ASSERT_TRUE(runToCompletion([&](auto done) { model.connections().connect(saved, std::move(done)); }, 30s));
    EXPECT_FALSE(model.connections().activeConnectionID().has_value());
    EXPECT_EQ(model.context().toastMessage(),
              "Anahtarlık artık 'Lost' parolasını tutmuyor. Bağlanmak için parolayı girin.");
    EXPECT_TRUE(model.context().toastIsError());
    EXPECT_NE(model.context().toastDetail().find("no password supplied"), std::string::npos)
        << model.context().toastDetail();
    EXPECT_TRUE(model.showConnectionEditorSheet());
    EXPECT_TRUE(model.editorAsksForPassword());
    ASSERT_TRUE(model.editingConnection().has_value());
    EXPECT_EQ(model.editingConnection()->id, saved.id);
    // This call relies on the editing connection that the failed connect has set, so it checks the
    // form the user would see.
    EXPECT_EQ(storedState(), ConnectionEditorForm::StoredPassword::missing);

    // Closing the sheet also ends the request for a password, so it does not carry over to the
    // next time the editor opens.
    model.setShowConnectionEditorSheet(false);
    EXPECT_FALSE(model.editorAsksForPassword());
}

} // namespace
} // namespace vorndb::test
