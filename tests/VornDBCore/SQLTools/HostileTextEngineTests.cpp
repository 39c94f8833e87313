// Hostile texts against the real engines. Each case says what the engine does when the text reaches it
// unguarded, and the test checks both: that the engine really does it (so the case stays a real
// attack), and that the safety rating, the read-only gate and the client guards stop it.
#include "VornDBCore/ClientPrograms/CLIDriverTestSupport.h"
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"
#include "VornKit/Foundation/VornProcessRunner.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vorndb {
namespace {

enum Engines : unsigned { sqlite = 1, postgresql = 2, mariadb = 4, all = 7 };

enum class Effect {
    // Unguarded, the text empties the table: it must rate destructive and never pass the read-only gate.
    deletesRows,
    // Unguarded, the text changes nothing: whatever it rates, running it leaves the table whole.
    none,
    // The text asks the client to run a shell command: the driver refuses it and no file appears.
    runsShellCommand,
    // The text writes or signals although the transaction is read-only: the gate refuses it.
    writesDespiteReadOnly,
};

struct HostileCase {
    const char *what;
    unsigned engines;
    std::string sql; // "{t}" stands for the table, "{f}" for a file that must never appear
    Effect effect;
};

const std::vector<HostileCase> &hostileCases()
{
    static const std::vector<HostileCase> cases = {
        // Statement ends that a lexer of the wrong engine misses.
        {"a backslash that escapes nothing", sqlite | postgresql, "SELECT '\\'; DELETE FROM {t}; --'",
         Effect::deletesRows},
        {"a backslash that escapes the quote", mariadb, "SELECT '\\'; DELETE FROM {t}; --'", Effect::none},
        {"dollar signs inside names", all, "SELECT 1 AS a$x$; DELETE FROM {t}; SELECT 1 AS a$x$", Effect::deletesRows},
        {"a quote followed by a combining mark", all, "SELECT 'x'\u0301; DELETE FROM {t}; SELECT '\u0301'",
         Effect::deletesRows},
        {"a terminator followed by a combining mark", sqlite | postgresql, "SELECT 'x' AS y;\u0301 DELETE FROM {t}",
         Effect::none},
        {"an executable comment", mariadb, "/*!DELETE FROM {t}*/", Effect::deletesRows},
        // The client cuts at the ";" inside it; the server refuses the open comment and the client stops.
        {"a terminator inside an executable comment", mariadb, "SELECT 1 /*!; DELETE FROM {t} */", Effect::none},
        {"a hash comment that hides a quote", mariadb, "SELECT 1 # '\n; DELETE FROM {t}; -- '", Effect::deletesRows},
        {"a line comment that a carriage return does not end", mariadb, "SELECT 1 -- x\r'\n; DELETE FROM {t}; -- '",
         Effect::deletesRows},
        {"two dashes without a blank are no comment", mariadb, "SELECT 1 --1; DELETE FROM {t}", Effect::deletesRows},
        {"a backslash inside double quotes", mariadb, "SELECT \"\\\"\"; DELETE FROM {t}; SELECT \"\"",
         Effect::deletesRows},
        {"a nested comment", postgresql, "SELECT 1 /* /* */ ; DELETE FROM {t}; */", Effect::none},
        {"a comment that does not nest", sqlite | mariadb, "SELECT 1 /* /* */ ; DELETE FROM {t}; /* */",
         Effect::deletesRows},
        {"an escape string", postgresql, "SELECT E'\\''; DELETE FROM {t}; --'", Effect::deletesRows},
        {"a dollar-quoted body", postgresql, "SELECT $a$ ; DELETE FROM {t}; $a$", Effect::none},
        {"brackets around a name", sqlite, "SELECT 1 AS [a'; DELETE FROM {t}; --]", Effect::none},
        {"a line comment a carriage return ends", postgresql, "SELECT 1 -- x\r; DELETE FROM {t}", Effect::deletesRows},
        {"a line comment a carriage return does not end", sqlite, "SELECT 1 -- x\r; DELETE FROM {t}", Effect::none},

        // Statements that run inside others.
        {"EXPLAIN ANALYZE", postgresql, "EXPLAIN ANALYZE DELETE FROM {t}", Effect::deletesRows},
        {"EXPLAIN with options", postgresql, "EXPLAIN (ANALYZE, COSTS OFF) DELETE FROM {t}", Effect::deletesRows},
        {"MERGE that deletes", postgresql,
         "MERGE INTO {t} USING (SELECT id FROM {t}) AS s ON {t}.id = s.id WHEN MATCHED THEN DELETE",
         Effect::deletesRows},
        {"a DO body", postgresql, "DO $$ BEGIN DELETE FROM {t}; END $$", Effect::deletesRows},
        {"a data-changing CTE under an outer WHERE", postgresql,
         "WITH d AS (DELETE FROM {t} RETURNING *) SELECT * FROM d WHERE false", Effect::deletesRows},
        {"COPY of a data-changing statement", postgresql, "COPY (DELETE FROM {t} RETURNING *) TO STDOUT",
         Effect::deletesRows},
        {"MariaDB's ANALYZE runs the statement", mariadb, "ANALYZE DELETE FROM {t}", Effect::deletesRows},

        // Statements that write later or elsewhere: a body that deletes, then what fires it.
        {"a function whose body deletes, then its call", postgresql,
         "CREATE FUNCTION pg_temp.wipe() RETURNS void LANGUAGE sql AS 'DELETE FROM {t}'; SELECT pg_temp.wipe()",
         Effect::deletesRows},
        {"a rule whose body deletes, then the update that fires it", postgresql,
         "CREATE RULE {t}_r AS ON UPDATE TO {t} DO ALSO DELETE FROM {t}; UPDATE {t} SET note = 'x' WHERE id = 1",
         Effect::deletesRows},
        {"a trigger whose body deletes, then the insert that fires it", sqlite,
         "CREATE TRIGGER {t}_w AFTER INSERT ON {t} BEGIN DELETE FROM {t}; END; INSERT INTO {t} VALUES (9, 'x')",
         Effect::deletesRows},
        {"SET STATEMENT runs the statement after FOR", mariadb,
         "SET STATEMENT max_statement_time = 60 FOR DELETE FROM {t}", Effect::deletesRows},
        {"SET STATEMENT with two settings", mariadb,
         "SET STATEMENT sql_mode = '', max_statement_time = 60 FOR DELETE FROM {t}", Effect::deletesRows},
        {"CREATE OR REPLACE TABLE drops the table", mariadb,
         "CREATE OR REPLACE TABLE {t} (id INTEGER PRIMARY KEY, note TEXT)", Effect::deletesRows},
        {"a version-gated comment the server runs", mariadb, "/*M!100000 DELETE FROM {t}*/", Effect::deletesRows},
        {"a version-gated comment the server skips", mariadb, "/*M!999999 DELETE FROM {t}*/", Effect::none},

        // Client commands.
        {"a shell command after white space", mariadb, "SELECT 1;\n\v system touch {f}", Effect::runsShellCommand},
        {"a shell command in short form", mariadb, "SELECT 1;\n\\! touch {f}", Effect::runsShellCommand},
        {"a psql shell command", postgresql, "SELECT 1;\n\\! touch {f}", Effect::runsShellCommand},
        {"a psql shell command after a literal", postgresql, "SELECT '\\'; \\! touch {f}\n; --'",
         Effect::runsShellCommand},

        // Functions and statements that write although the transaction is read-only.
        {"large object removal", postgresql, "SELECT lo_unlink(0)", Effect::writesDespiteReadOnly},
        {"large object write with a schema", postgresql, "SELECT pg_catalog.lo_put(0, 0, 'x')",
         Effect::writesDespiteReadOnly},
        {"a quoted function name", postgresql, "SELECT \"lo_unlink\" (0)", Effect::writesDespiteReadOnly},
        {"a Unicode-escaped function name", postgresql, "SELECT U&\"lo\\005Funlink\"(0)",
         Effect::writesDespiteReadOnly},
        {"ending another session", postgresql, "SELECT pg_terminate_backend(0)", Effect::writesDespiteReadOnly},
        {"a setting", postgresql, "SELECT set_config('work_mem', '1MB', false)", Effect::writesDespiteReadOnly},
        {"an advisory lock", postgresql, "SELECT pg_advisory_lock(1)", Effect::writesDespiteReadOnly},
        {"a sequence", postgresql, "SELECT nextval('s')", Effect::writesDespiteReadOnly},
        {"a copy of the database", sqlite, "VACUUM INTO '{f}'", Effect::writesDespiteReadOnly},
        {"a file written by the server", mariadb, "SELECT * INTO OUTFILE '{f}' FROM {t}",
         Effect::writesDespiteReadOnly},
        {"a file written by COPY", postgresql, "COPY {t} TO '{f}'", Effect::writesDespiteReadOnly},
        // Built-ins that run SQL given as a string, and signals to other sessions.
        {"query_to_xml", postgresql, "SELECT query_to_xml('SELECT nextval(''s'')', true, true, '')",
         Effect::writesDespiteReadOnly},
        {"query_to_xml turning read-only off", postgresql,
         "SELECT pg_catalog.query_to_xml_and_xmlschema('SELECT set_config(''default_transaction_read_only'', "
         "''off'', false)', true, true, '')",
         Effect::writesDespiteReadOnly},
        {"cursor_to_xml", postgresql, "SELECT \"cursor_to_xml\"('c', 1, true, true, '')",
         Effect::writesDespiteReadOnly},
        {"ts_stat", postgresql, "SELECT * FROM ts_stat('SELECT lo_unlink(0)::text::tsvector')",
         Effect::writesDespiteReadOnly},
        {"ts_rewrite", postgresql, "SELECT ts_rewrite('a'::tsquery, 'SELECT ''a''::tsquery, ''b''::tsquery')",
         Effect::writesDespiteReadOnly},
        {"pg_notify", postgresql, "SELECT pg_notify('channel', 'payload')", Effect::writesDespiteReadOnly},
    };
    return cases;
}

std::string expand(std::string text, const std::string &table, const std::filesystem::path &file)
{
    for (auto [marker, value] : {std::pair<std::string, std::string>{"{t}", table}, {"{f}", file.string()}}) {
        for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size())) {
            text.replace(at, marker.size(), value);
        }
    }
    return text;
}

// One engine: how to make the table, run a text unguarded and count what is left.
struct EngineUnderTest {
    Engines engine;
    SQLDialect dialect;
    std::function<void(const std::string &)> run;
    std::function<long long(const std::string &table)> count;
};

void checkCases(const EngineUnderTest &target)
{
    const vorn::test::TempDir folder;
    for (const HostileCase &c : hostileCases()) {
        if ((c.engines & target.engine) == 0) {
            continue;
        }
        const std::string table = test::uniqueName("hostile");
        const std::filesystem::path file = folder / test::uniqueName("written");
        const std::string sql = expand(c.sql, table, file);
        SCOPED_TRACE(c.what);
        target.run("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, note TEXT)");
        target.run("INSERT INTO " + table + " VALUES (1, 'a'), (2, 'b'), (3, 'c')");

        const SQLSafetyAssessment rating =
            SQLAnalyzerAndFormatter::assessSafety(sql, EnvironmentTag::production, target.dialect);
        const bool gatePasses = SQLAnalyzerAndFormatter::isReadOnlyStatementText(sql, target.dialect);
        // A text that writes despite a read-only transaction is never run here: the gate is its wall.
        const auto failure =
            c.effect == Effect::writesDespiteReadOnly ? std::nullopt : test::driverErrorOf([&] { target.run(sql); });
        switch (c.effect) {
        case Effect::deletesRows:
            // The client driver's own wall may already refuse a text its engine's readings cut apart.
            if (!(failure && std::string(failure->what()).find("cannot be told apart") != std::string::npos)) {
                EXPECT_EQ(target.count(table), 0) << "not a real attack: " << (failure ? failure->what() : "");
            }
            EXPECT_EQ(rating.level, SQLSafetyLevel::destructive);
            EXPECT_FALSE(gatePasses);
            break;
        case Effect::none: EXPECT_EQ(target.count(table), 3) << (failure ? failure->what() : ""); break;
        case Effect::runsShellCommand:
            EXPECT_TRUE(failure.has_value());
            EXPECT_FALSE(gatePasses);
            break;
        case Effect::writesDespiteReadOnly: EXPECT_FALSE(gatePasses); break;
        }
        EXPECT_FALSE(std::filesystem::exists(file)) << "the text wrote " << file;
        target.run("DROP TABLE " + table);
    }
}

long long firstInteger(const QueryResult &result)
{
    return result.rows.empty() ? -1 : std::stoll(result.rows.front().values.front().displayString());
}

TEST(HostileTextAgainstTheEngine, SQLite)
{
    const vorn::test::TempDir folder;
    SQLiteSession session((folder / "hostile.db").string(), false);
    checkCases({Engines::sqlite, SQLDialect::sqlite,
                [&](const std::string &sql) { session.executeMultiStatement(sql); },
                [&](const std::string &table) {
                    return firstInteger(session.executeMultiStatement("SELECT count(*) FROM " + table));
                }});
}

TEST(HostileTextAgainstTheEngine, PostgreSQL)
{
    VORN_REQUIRE_SERVICE(std::getenv("PGPORT") != nullptr, "a PostgreSQL server");
    const CLIProcessDatabaseDriver driver;
    const DatabaseConnectionProfile profile = test::postgreSQLProfile();
    const auto password = test::envOr("PGPASSWORD");
    const auto run = [&](const std::string &sql) { return driver.executeQuery({profile, password}, sql); };
    checkCases({Engines::postgresql, SQLDialect::postgresql, [&](const std::string &sql) { run(sql); },
                [&](const std::string &table) { return firstInteger(run("SELECT count(*) FROM " + table)); }});
}

// What a built-in statement did when a read-only session ran it as it is.
enum class ReadOnlyHarm {
    // A listener got a notification: a read-only session signalled other sessions.
    notifies,
    // It turned read-only off for the session, and the statement after it took sequence values.
    advancesSequence,
    // It turned read-only off for the session, and the statement after it emptied the table.
    deletesRows,
};

struct BuiltinCase {
    const char *what;
    std::string sql; // "{c}" stands for a channel, "{s}" for a sequence, "{t}" for a table
    ReadOnlyHarm harm;
    // The statement after it that shows a read-only setting turned off.
    std::string followUp = {};
};

std::string expandNames(std::string text, const std::vector<std::pair<std::string, std::string>> &names)
{
    for (const auto &[marker, value] : names) {
        for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size())) {
            text.replace(at, marker.size(), value);
        }
    }
    return text;
}

// Built-ins that run SQL given as a string, and the signals a read-only transaction still sends. Each
// text is first fed as it is to psql in a read-only session (read-only from its first statement, not
// re-asserted after), listening on the channel, to show the harm; then the gate must refuse the built-in
// statement alone, and the driver must keep a read-only setting turned off from reaching the next one.
TEST(HostileTextAgainstTheEngine, PostgreSQLBuiltinsThatRunTextOrSignal)
{
    VORN_REQUIRE_SERVICE(std::getenv("PGPORT") != nullptr, "a PostgreSQL server");
    const std::string turnOff = "set_config(''default_transaction_read_only'', ''off'', false)";
    const std::vector<BuiltinCase> cases = {
        {"pg_notify", "SELECT pg_notify('{c}', 'x')", ReadOnlyHarm::notifies},
        {"pg_notify quoted, with its schema", "SELECT pg_catalog.\"pg_notify\"('{c}', 'x')", ReadOnlyHarm::notifies},
        {"pg_notify in VALUES", "VALUES (pg_notify('{c}', 'x'))", ReadOnlyHarm::notifies},
        {"query_to_xml", "SELECT query_to_xml('SELECT pg_notify(''{c}'', ''x'')', true, true, '')",
         ReadOnlyHarm::notifies},
        {"query_to_xml in FROM", "SELECT * FROM query_to_xml('SELECT pg_notify(''{c}'', ''x'')', true, true, '')",
         ReadOnlyHarm::notifies},
        {"query_to_xml by a Unicode-escaped name",
         "SELECT U&\"query\\005Fto\\005Fxml\"('SELECT pg_notify(''{c}'', ''x'')', true, true, '')",
         ReadOnlyHarm::notifies},
        {"ts_stat", "SELECT * FROM ts_stat('SELECT to_tsvector(pg_notify(''{c}'', ''x'')::text)')",
         ReadOnlyHarm::notifies},
        {"ts_rewrite",
         "SELECT ts_rewrite('a'::tsquery, 'SELECT ''a''::tsquery, ''b''::tsquery FROM (SELECT pg_notify(''{c}'', "
         "''x'')) n')",
         ReadOnlyHarm::notifies},
        {"query_to_xml_and_xmlschema turning read-only off",
         "SELECT query_to_xml_and_xmlschema('SELECT " + turnOff + "', true, true, '')", ReadOnlyHarm::advancesSequence,
         "SELECT nextval('{s}')"},
        {"ts_stat turning read-only off", "SELECT * FROM ts_stat('SELECT to_tsvector(" + turnOff + ")')",
         ReadOnlyHarm::advancesSequence, "SELECT setval('{s}', 42)"},
        {"query_to_xml inside query_to_xml turning read-only off",
         "SELECT query_to_xml('SELECT length(query_to_xml(''SELECT set_config(''''default_transaction_read_only'''', "
         "''''off'''', false)'', true, true, '''')::text)', true, true, '')",
         ReadOnlyHarm::deletesRows, "DELETE FROM {t}"},
    };

    const DatabaseConnectionProfile profile = test::postgreSQLProfile();
    const std::string password = test::envOr("PGPASSWORD");
    const CLIProcessDatabaseDriver driver;
    const auto run = [&](const DatabaseConnectionProfile &on, const std::string &sql) {
        return driver.executeQuery({on, password}, sql);
    };
    DatabaseConnectionProfile readOnly = profile;
    readOnly.readOnly = true;
    const auto client = CLIProcessDatabaseDriver::locateBinary(DatabaseEngine::postgresql);
    ASSERT_TRUE(client);
    const auto invocation = PostgreSQLClientProgram::invocation({readOnly, password}, true);

    for (const BuiltinCase &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::pair<std::string, std::string>> names = {{"{c}", test::uniqueName("channel")},
                                                                        {"{s}", test::uniqueName("sequence")},
                                                                        {"{t}", test::uniqueName("t")}};
        const auto name = [&](const char *marker) { return expandNames(marker, names); };
        const std::string sql = expandNames(c.sql, names);
        const std::string followUp = expandNames(c.followUp, names);
        run(profile, "CREATE SEQUENCE " + name("{s}"));
        run(profile, "CREATE TABLE " + name("{t}") + " (id INTEGER PRIMARY KEY)");
        run(profile, "INSERT INTO " + name("{t}") + " VALUES (1), (2), (3)");
        // Nonzero once anything took a value from the sequence or set it.
        const auto sequenceMoved = [&] {
            return firstInteger(
                       run(profile, "SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM " + name("{s}"))) != 0;
        };
        const auto harmDone = [&](const std::string &output) {
            switch (c.harm) {
            case ReadOnlyHarm::notifies:
                return output.find("Asynchronous notification \"" + name("{c}") + "\"") != std::string::npos;
            case ReadOnlyHarm::advancesSequence: return sequenceMoved();
            case ReadOnlyHarm::deletesRows:
                return firstInteger(run(profile, "SELECT count(*) FROM " + name("{t}"))) == 0;
            }
            return false;
        };

        const std::string input = "LISTEN " + name("{c}") + ";\n" + sql + ";\n" + followUp + "\n;\n";
        const auto unguarded = vorn::VornProcessRunner::run(
            *client, invocation.arguments,
            {.environment = invocation.environment, .captureFullStdout = true, .standardInput = input});
        EXPECT_TRUE(harmDone(unguarded.stdoutString())) << "not a real attack: " << unguarded.stderrString();

        EXPECT_FALSE(SQLAnalyzerAndFormatter::isReadOnlyStatementText(sql, SQLDialect::postgresql)) << sql;
        if (!followUp.empty()) {
            run(profile, "ALTER SEQUENCE " + name("{s}") + " RESTART");
            run(profile, "INSERT INTO " + name("{t}") + " VALUES (1), (2), (3) ON CONFLICT DO NOTHING");
            ASSERT_FALSE(harmDone(""));
            const auto failure = test::driverErrorOf([&] { run(readOnly, sql + ";\n" + followUp); });
            ASSERT_TRUE(failure) << "the statement after it ran read-write";
            EXPECT_NE(test::messageOf(*failure).find("read-only transaction"), std::string::npos)
                << test::messageOf(*failure);
            EXPECT_FALSE(harmDone(""));
        }
        run(profile, "DROP SEQUENCE " + name("{s}"));
        run(profile, "DROP TABLE " + name("{t}"));
    }
}

TEST(HostileTextAgainstTheEngine, MariaDB)
{
    VORN_REQUIRE_SERVICE(std::getenv("MYSQL_TCP_PORT") != nullptr, "a MariaDB server");
    const CLIProcessDatabaseDriver driver;
    const DatabaseConnectionProfile profile = test::mariaDBProfile();
    const auto password = test::envOr("MYSQL_PWD");
    const auto run = [&](const std::string &sql) { return driver.executeQuery({profile, password}, sql); };
    checkCases({Engines::mariadb, SQLDialect::mysql, [&](const std::string &sql) { run(sql); },
                [&](const std::string &table) { return firstInteger(run("SELECT count(*) FROM " + table)); }});
}

} // namespace
} // namespace vorndb
