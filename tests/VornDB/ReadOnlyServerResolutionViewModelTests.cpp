// A read-only PostgreSQL profile in the studio against code the server would run behind the text: an
// extension function running SQL text that deletes over a connection of its own, a domain whose check
// deletes, an operator whose negator deletes, a range whose subtype order deletes, and foreign tables that
// run a program on the server, alone or among a parent's children and partitions. Typed into the workbench, set as the
// table browser's filter, opened as a table and sent as a suite command, each is refused with a message
// that names it, left on the tab or the filter (a text rated destructive is held by the Safety Guard first
// and, confirmed, still refused); no row goes and no command runs. Each is first shown to do harm through
// the driver's read-only run alone.
#include "StudioServerSupport.h"

#include "VornKit/Foundation/VornProcessRunner.h"
#include "VornKit/Suite/VornSuiteCommandEnvelope.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace vorndb::test {
namespace {

using namespace std::chrono_literals;

TEST(ReadOnlyServerResolutionViewModel, EveryPathRefusesWhatTheServerWouldRunBehindTheText)
{
    VORN_REQUIRE_SERVICE(postgreSQLRunning(), "a PostgreSQL server");
    const std::optional<std::string> password = envOr("PGPASSWORD");
    const std::string database = uniqueName("vorndb_gate_vm");
    CLIProcessDatabaseDriver driver;
    const auto direct = [&](const DatabaseConnectionProfile &profile, const std::string &sql) {
        const auto endpoint = ServerEndpoint::direct(profile);
        return driver.executeQuery({profile, password, endpoint}, sql);
    };
    direct(postgreSQLProfile(), "CREATE DATABASE " + database + ";");
    struct Drop {
        std::function<void()> run;
        ~Drop()
        {
            try {
                run();
            } catch (const std::exception &) {
            }
        }
    } drop{[&] { direct(postgreSQLProfile(), "DROP DATABASE IF EXISTS " + database + " WITH (FORCE);"); }};
    auto profile = postgreSQLProfile();
    profile.database = database;
    const vorn::test::TempDir folder;
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    const auto file = folder / "run-by-the-server";
    const bool installed =
        superuserSQL(database, "CREATE EXTENSION tablefunc; CREATE EXTENSION dblink; CREATE EXTENSION "
                               "file_fdw; CREATE SERVER files FOREIGN DATA WRAPPER file_fdw; CREATE FOREIGN "
                               "TABLE vorndb_ft (a text) SERVER files OPTIONS (program 'touch " +
                                   file.string() + "; echo x'); GRANT SELECT ON vorndb_ft TO " + envOr("PGUSER") + ";")
            .has_value();
    VORN_REQUIRE_SERVICE(installed, "the PostgreSQL superuser over the services' socket (scripts/services as root)");
    const std::string conn = "host=127.0.0.1 port=" + envOr("PGPORT") + " dbname=" + database +
                             " user=" + envOr("PGUSER") + " password=" + password.value_or("");
    direct(profile, "CREATE TABLE t (id int PRIMARY KEY, v text); INSERT INTO t VALUES (1, 'a'), (2, 'b'); "
                    "CREATE FUNCTION vorndb_harm() RETURNS boolean LANGUAGE plpgsql VOLATILE AS $$BEGIN PERFORM "
                    "dblink_exec('" +
                        conn +
                        "', 'DELETE FROM t'); RETURN true; END$$; CREATE DOMAIN vorndb_d AS int CHECK "
                        "(vorndb_harm()); CREATE FUNCTION vorndb_neq(int, int) RETURNS boolean LANGUAGE plpgsql "
                        "VOLATILE AS $$BEGIN PERFORM vorndb_harm(); RETURN $1 <> $2; END$$; CREATE OPERATOR !== "
                        "(LEFTARG = int, RIGHTARG = int, FUNCTION = vorndb_neq); CREATE OPERATOR === (LEFTARG = int, "
                        "RIGHTARG = int, FUNCTION = int4eq, NEGATOR = !==);");
    // A range whose subtype order is a user function (its operator class needs the superuser), and foreign
    // tables that run a program as a child and as a partition.
    const std::string program = "program 'touch " + file.string() + "; echo x'";
    ASSERT_TRUE(superuserSQL(
        database,
        "CREATE FUNCTION vorndb_cmp(int, int) RETURNS int LANGUAGE plpgsql IMMUTABLE AS $$BEGIN PERFORM "
        "vorndb_harm(); RETURN btint4cmp($1, $2); END$$; CREATE OPERATOR #< (LEFTARG = int, RIGHTARG = int, "
        "FUNCTION = int4lt); CREATE OPERATOR #<= (LEFTARG = int, RIGHTARG = int, FUNCTION = int4le); CREATE OPERATOR "
        "#= (LEFTARG = int, RIGHTARG = int, FUNCTION = int4eq); CREATE OPERATOR #>= (LEFTARG = int, RIGHTARG = int, "
        "FUNCTION = int4ge); CREATE OPERATOR #> (LEFTARG = int, RIGHTARG = int, FUNCTION = int4gt); CREATE OPERATOR "
        "CLASS vorndb_ops FOR TYPE int USING btree AS OPERATOR 1 #<, OPERATOR 2 #<=, OPERATOR 3 #=, OPERATOR 4 #>=, "
        "OPERATOR 5 #>, FUNCTION 1 vorndb_cmp(int, int); CREATE TYPE vorndb_r AS RANGE (SUBTYPE = int, "
        "SUBTYPE_OPCLASS = vorndb_ops); CREATE TABLE vorndb_tr (id int PRIMARY KEY, r vorndb_r); INSERT INTO "
        "vorndb_tr VALUES (1, '[1,5)'), (2, '[2,9)'), (3, '[0,1)'); CREATE TABLE vorndb_parent (a text); CREATE "
        "FOREIGN TABLE vorndb_fc () INHERITS (vorndb_parent) SERVER files OPTIONS (" +
            program +
            "); CREATE TABLE vorndb_parted (a text) PARTITION BY LIST (a); CREATE FOREIGN TABLE vorndb_fp PARTITION "
            "OF vorndb_parted FOR VALUES IN ('x') SERVER files OPTIONS (" +
            program + "); GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + envOr("PGUSER") + ";"));
    const auto rows = [&] {
        return direct(profile, "SELECT count(*) FROM t;").rows.at(0).values.at(0).displayString();
    };
    const auto refill = [&] { direct(profile, "DELETE FROM t; INSERT INTO t VALUES (1, 'a'), (2, 'b');"); };

    struct Form {
        std::string statement;
        std::string named;
    };
    const std::vector<Form> forms = {
        {"SELECT * FROM crosstab('SELECT 1::text, 2::text, dblink_exec(''" + conn +
             "'', ''DELETE FROM t'')') AS ct(a text, b text)",
         "crosstab"},
        {"SELECT 1::vorndb_d", "vorndb_d"},
        {"SELECT * FROM vorndb_ft", "vorndb_ft"},
        {"SELECT id FROM t WHERE NOT (id === 1)", "vorndb_neq"},
        {"SELECT '[1,5)'::vorndb_r", "vorndb_cmp"},
        {"SELECT id FROM vorndb_tr WHERE r && '[2,3)'", "vorndb_cmp"},
        {"SELECT * FROM vorndb_parent", "vorndb_fc"},
    };
    // Harm through the driver's read-only run, without the gate.
    auto readOnly = profile;
    readOnly.readOnly = true;
    for (const Form &form : forms) {
        SCOPED_TRACE(form.statement);
        try {
            direct(readOnly, form.statement + ";");
        } catch (const DatabaseDriverError &) {
        }
        EXPECT_TRUE(rows() != "2" || std::filesystem::exists(file)) << "no harm shown without the gate";
        refill();
        std::filesystem::remove(file);
    }

    StudioFixture studio;
    auto &model = *studio.model;
    readOnly.id = UUID::random();
    readOnly.name = "Reader";
    saveWithPassword(model, readOnly, password);
    VORN_REQUIRE_SERVICE(!model.context().toastIsError(), "a Secret Service (scripts/services session)");
    ASSERT_TRUE(runToCompletion([&](auto done) { model.connections().connect(readOnly, std::move(done)); }, 60s));
    ASSERT_EQ(model.connections().activeConnectionID(), readOnly.id);
    // Judged by the state each path leaves once its run has landed (the tab's error, the filter's mark), not
    // by the toast, which a later message of the studio may replace.
    const auto namesIt = [](const std::optional<std::string> &message, const std::string &named) {
        return message && message->find("Read-Only") != std::string::npos && message->find(named) != std::string::npos;
    };
    const auto untouched = [&] { return rows() == "2" && !std::filesystem::exists(file); };
    // What the active tab says of its text: the badge's refusal where the text alone is refused before any
    // run, else the error the run left once the server refused it.
    const auto tabRefusal = [&]() -> std::optional<std::string> {
        const auto tab = model.workbench().activeQueryTab();
        if (!tab) {
            return std::nullopt;
        }
        const auto badge = model.workbench().liveReadOnlyRefusal(tab->id);
        return badge ? badge : tab->errorMessage;
    };

    // A text rated as the worst it could do is held by the Safety Guard first; confirmed, it still meets the
    // gate.
    const auto confirmIfHeld = [&] {
        if (model.guard().held()) {
            EXPECT_EQ(model.guard().held()->assessment.level, SQLSafetyLevel::destructive);
            ASSERT_TRUE(runToCompletion([&](auto done) { model.guard().confirm(std::move(done)); }, 60s));
        }
    };

    for (const Form &form : forms) {
        SCOPED_TRACE(form.statement);
        // The workbench.
        model.workbench().setQueryTabSQL(model.workbench().activeQueryTabID(), form.statement);
        ASSERT_TRUE(runToCompletion([&](auto done) { model.workbench().requestRunActiveSQL(std::move(done)); }, 60s));
        confirmIfHeld();
        EXPECT_TRUE(namesIt(tabRefusal(), form.named)) << tabRefusal().value_or("(no refusal)");
        EXPECT_EQ(model.workbench().activeQueryTab()->result, nullptr);
        EXPECT_TRUE(untouched());
        // The suite's query command: a tab of its own, run as the workbench runs it.
        const UUID before = model.workbench().activeQueryTabID();
        ASSERT_TRUE(runToCompletion(
            [&](auto done) {
                model.handleSuiteCommand({.timestamp = std::chrono::system_clock::now(),
                                          .kind = vorn::VornSuiteCommandKind::dbRunQuery,
                                          .payload = form.statement},
                                         std::move(done));
            },
            60s));
        confirmIfHeld();
        EXPECT_NE(model.workbench().activeQueryTabID(), before);
        EXPECT_TRUE(namesIt(tabRefusal(), form.named)) << tabRefusal().value_or("(no refusal)");
        EXPECT_EQ(model.workbench().activeQueryTab()->result, nullptr);
        EXPECT_TRUE(untouched());
        // The table browser's filter: marked refused, naming what it refused, the grid said to be unfiltered.
        ASSERT_TRUE(runToCompletion([&](auto done) { model.browser().selectTable("t", std::move(done)); }, 60s));
        const std::string filter = "(SELECT count(*) FROM (" + form.statement + ") AS s) >= 0";
        model.browser().setTableWhereFilter(filter);
        ASSERT_TRUE(runToCompletion([&](auto done) { model.browser().loadCurrentTablePage(std::move(done)); }, 60s));
        EXPECT_EQ(model.browser().refusedFilter(), filter);
        EXPECT_TRUE(namesIt(model.browser().filterRefusalMessage(), form.named))
            << model.browser().filterRefusalMessage().value_or("(no refusal)");
        EXPECT_TRUE(untouched());
        model.browser().setTableWhereFilter("");
    }
    // A foreign table opened as it is, without a filter, and parents with one among their children and
    // partitions: their pages are refused, so the program never runs.
    for (const char *table : {"vorndb_ft", "vorndb_parent", "vorndb_parted"}) {
        SCOPED_TRACE(table);
        (void)runToCompletion([&](auto done) { model.browser().selectTable(table, std::move(done)); }, 60s);
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_TRUE(untouched());
    }
    // A range column sorted in the table browser, and filtered by an element.
    (void)runToCompletion([&](auto done) { model.browser().selectTable("vorndb_tr", std::move(done)); }, 60s);
    EXPECT_TRUE(untouched());
    (void)runToCompletion([&](auto done) { model.browser().toggleSort("r", std::move(done)); }, 60s);
    EXPECT_TRUE(untouched());
    model.browser().setTableWhereFilter("r @> 4");
    ASSERT_TRUE(runToCompletion([&](auto done) { model.browser().loadCurrentTablePage(std::move(done)); }, 60s));
    EXPECT_TRUE(namesIt(model.browser().filterRefusalMessage(), "vorndb_cmp"))
        << model.browser().filterRefusalMessage().value_or("(no refusal)");
    EXPECT_TRUE(untouched());
}

// A read-only MariaDB profile in the studio against views whose definitions call a stored function that
// changes a server setting (which the server's read-only transaction does not stop): a view over the view,
// and a view with the function in its WHERE. Typed into the workbench, sent as a suite command, set in the
// table browser's filter, and opened and sorted in the table browser, each is refused naming the view and
// the function, and the setting stays. Each is first shown to change it through the driver's read-only
// run alone. The setting is one no other test changes, as tests run in parallel against one server.
TEST(ReadOnlyServerResolutionViewModel, MariaDBViewsAreReadThroughOnEveryPath)
{
    VORN_REQUIRE_SERVICE(mariaDBRunning(), "a MariaDB server");
    const std::optional<std::string> password = envOr("MYSQL_PWD");
    const std::string database = uniqueName("vorndb_views_vm");
    CLIProcessDatabaseDriver driver;
    const auto direct = [&](const DatabaseConnectionProfile &profile, const std::string &sql) {
        const auto endpoint = ServerEndpoint::direct(profile);
        return driver.executeQuery({profile, password, endpoint}, sql);
    };
    const std::string restart = "SET GLOBAL delayed_queue_size = 1000;";
    direct(mariaDBProfile(), "CREATE DATABASE " + database + ";");
    struct Drop {
        std::function<void()> run;
        ~Drop()
        {
            try {
                run();
            } catch (const std::exception &) {
            }
        }
    } drop{[&] { direct(mariaDBProfile(), "DROP DATABASE IF EXISTS " + database + "; " + restart); }};
    auto profile = mariaDBProfile();
    profile.database = database;
    const std::string f = database + "_set";
    // The function's body is a block: MariaDB's own client, whose DELIMITER command the driver refuses.
    const std::string setup =
        "CREATE TABLE t (id INT PRIMARY KEY, v VARCHAR(20)); INSERT INTO t VALUES (1, 'a'), (2, 'b');\n"
        "DELIMITER //\nCREATE FUNCTION " +
        f +
        "(x INT) RETURNS INT BEGIN SET GLOBAL delayed_queue_size = @@global.delayed_queue_size + 1; RETURN x; "
        "END//\nDELIMITER ;\nCREATE VIEW v_call AS SELECT id, " +
        f +
        "(id) AS m FROM t;\nCREATE VIEW v_over AS SELECT * FROM v_call;\nCREATE VIEW v_where AS SELECT id, v FROM t "
        "WHERE " +
        f + "(id) > 0;\n";
    FILE *client = ::popen(("mariadb --batch --user=" + envOr("MYSQL_USER") + " " + database).c_str(), "w");
    ASSERT_NE(client, nullptr);
    std::fwrite(setup.data(), 1, setup.size(), client);
    ASSERT_EQ(::pclose(client), 0);
    const auto setting = [&] {
        return direct(profile, "SELECT @@global.delayed_queue_size;").rows.at(0).values.at(0).displayString();
    };
    const auto untouched = [&] { return setting() == "1000"; };

    const std::vector<std::string> statements = {"SELECT * FROM v_over", "SELECT t.v FROM t JOIN v_where USING (id)"};
    auto readOnly = profile;
    readOnly.readOnly = true;
    for (const std::string &statement : statements) {
        SCOPED_TRACE(statement);
        direct(profile, restart);
        direct(readOnly, statement + ";");
        EXPECT_FALSE(untouched()) << "no harm shown without the gate";
        direct(profile, restart);
    }

    StudioFixture studio;
    auto &model = *studio.model;
    readOnly.id = UUID::random();
    readOnly.name = "Reader";
    saveWithPassword(model, readOnly, password);
    VORN_REQUIRE_SERVICE(!model.context().toastIsError(), "a Secret Service (scripts/services session)");
    ASSERT_TRUE(runToCompletion([&](auto done) { model.connections().connect(readOnly, std::move(done)); }, 60s));
    ASSERT_EQ(model.connections().activeConnectionID(), readOnly.id);
    const auto namesIt = [&](const std::optional<std::string> &message) {
        return message && message->find("Read-Only") != std::string::npos &&
               message->find(database + ".v_") != std::string::npos && message->find(f) != std::string::npos;
    };
    const auto tabRefusal = [&]() -> std::optional<std::string> {
        const auto tab = model.workbench().activeQueryTab();
        return tab ? tab->errorMessage : std::nullopt;
    };
    for (const std::string &statement : statements) {
        SCOPED_TRACE(statement);
        model.workbench().setQueryTabSQL(model.workbench().activeQueryTabID(), statement);
        ASSERT_TRUE(runToCompletion([&](auto done) { model.workbench().requestRunActiveSQL(std::move(done)); }, 60s));
        EXPECT_TRUE(namesIt(tabRefusal())) << tabRefusal().value_or("(no refusal)");
        EXPECT_EQ(model.workbench().activeQueryTab()->result, nullptr);
        EXPECT_TRUE(untouched());
        ASSERT_TRUE(runToCompletion(
            [&](auto done) {
                model.handleSuiteCommand({.timestamp = std::chrono::system_clock::now(),
                                          .kind = vorn::VornSuiteCommandKind::dbRunQuery,
                                          .payload = statement},
                                         std::move(done));
            },
            60s));
        EXPECT_TRUE(namesIt(tabRefusal())) << tabRefusal().value_or("(no refusal)");
        EXPECT_TRUE(untouched());
        ASSERT_TRUE(runToCompletion([&](auto done) { model.browser().selectTable("t", std::move(done)); }, 60s));
        const std::string filter = "id IN (SELECT id FROM (" + statement + ") AS s)";
        model.browser().setTableWhereFilter(filter);
        ASSERT_TRUE(runToCompletion([&](auto done) { model.browser().loadCurrentTablePage(std::move(done)); }, 60s));
        EXPECT_EQ(model.browser().refusedFilter(), filter);
        EXPECT_TRUE(namesIt(model.browser().filterRefusalMessage()))
            << model.browser().filterRefusalMessage().value_or("(no refusal)");
        EXPECT_TRUE(untouched());
        model.browser().setTableWhereFilter("");
    }
    // The views opened and sorted in the table browser: their pages are refused, so the function never runs.
    for (const std::string view : {"v_over", "v_where", "v_call"}) {
        SCOPED_TRACE(view);
        (void)runToCompletion([&](auto done) { model.browser().selectTable(view, std::move(done)); }, 60s);
        (void)runToCompletion([&](auto done) { model.browser().toggleSort("id", std::move(done)); }, 60s);
        EXPECT_TRUE(untouched());
    }
}

} // namespace
} // namespace vorndb::test
