// Credentials that carry no password keyword (connection-string pairs, tokens in a path's query, command
// lines the server runs, Redis scripts), run through the studio on the real servers: the history file,
// the log and the Redis console's transcript keep none of them.
#include "StudioServerSupport.h"
#include "StudioTestSupport.h"

#include "VornDBCore/RedisRESPDriver/RedisClient.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vorndb::test {
namespace {

using namespace std::chrono_literals;

bool runSQL(StudioFixture &studio, const std::string &sql)
{
    auto &workbench = studio.model->workbench();
    return runToCompletion([&](auto done) { workbench.executeSQL(sql, workbench.activeQueryTabID(), std::move(done)); },
                           30s);
}

bool connectWithPassword(StudioFixture &studio, const DatabaseConnectionProfile &profile,
                         const std::optional<std::string> &password)
{
    saveWithPassword(*studio.model, profile, password);
    if (studio.model->context().toastIsError()) {
        return false;
    }
    return runToCompletion([&](auto done) { studio.model->connections().connect(profile, std::move(done)); }, 30s) &&
           studio.model->connections().activeConnectionID() == profile.id;
}

// Runs each statement through the workbench and checks that none of the secrets is kept: neither in
// the history file nor in the log. Each statement must have reached the history (in memory whole).
void expectKeptWithout(StudioFixture &studio, const std::vector<std::string> &statements,
                       const std::vector<std::string> &secrets)
{
    for (const std::string &sql : statements) {
        ASSERT_TRUE(runSQL(studio, sql)) << sql;
        ASSERT_FALSE(studio.model->workbench().history().empty());
    }
    ASSERT_TRUE(waitForSaves(*studio.model));
    const std::string history = vorn::test::readFile(studio.store->historyURL());
    const auto logFile = studio.model->context().logger().currentLogFileURL();
    const std::string log = std::filesystem::exists(logFile) ? vorn::test::readFile(logFile) : "";
    ASSERT_NE(history.find("[REDACTED]"), std::string::npos) << history;
    for (const std::string &secret : secrets) {
        EXPECT_EQ(history.find(secret), std::string::npos) << secret << " in\n" << history;
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in\n" << log;
    }
}

TEST(DBStudioViewModelHistorySecrets, PostgreSQLCommandLinesOfCopyFromProgram)
{
    VORN_REQUIRE_SERVICE(postgreSQLRunning(), "a PostgreSQL server");
    StudioFixture studio;
    auto profile = postgreSQLProfile();
    profile.id = UUID::random();
    profile.name = "PG";
    ASSERT_TRUE(connectWithPassword(studio, profile, envOr("PGPASSWORD")))
        << studio.model->context().toastMessage().value_or("");
    // The server refuses programs to a user without the right to run them, and each program would fail at
    // once (port 1); the last statement's syntax error makes the server echo its line.
    const std::string table = "CREATE TEMP TABLE hs (a text); ";
    expectKeptWithout(
        studio,
        {table + "COPY hs FROM PROGRAM 'curl -sf -u app:pgcurl-s3cret http://127.0.0.1:1/x.csv'",
         table + "COPY hs FROM PROGRAM 'PGPASSWORD=pgenv-s3cret psql -h 127.0.0.1 -p 1 -c \"SELECT 1\"'",
         table + "COPY hs FROM PROGRAM 'mariadb -h 127.0.0.1 -P 1 -u app -pmyopt-s3cret -e \"SELECT 1\"'",
         table + "COPY hs TO PROGRAM $$curl -sf -H 'Authorization: Bearer pghdr-s3cret' -T - http://127.0.0.1:1/$$ "
                 "WITH oops"},
        {"pgcurl-s3cret", "pgenv-s3cret", "myopt-s3cret", "pghdr-s3cret"});
    // Unguarded, the server's message repeats the credential: the tab shows it whole.
    const auto tab = studio.model->workbench().activeQueryTab();
    ASSERT_TRUE(tab && tab->errorMessage);
    EXPECT_NE(tab->errorMessage->find("pghdr-s3cret"), std::string::npos) << *tab->errorMessage;
}

TEST(DBStudioViewModelHistorySecrets, MariaDBConnectTableConnectionStrings)
{
    VORN_REQUIRE_SERVICE(mariaDBRunning(), "a MariaDB server");
    StudioFixture studio;
    auto profile = mariaDBProfile();
    profile.id = UUID::random();
    profile.name = "My";
    ASSERT_TRUE(connectWithPassword(studio, profile, envOr("MYSQL_PWD")))
        << studio.model->context().toastMessage().value_or("");
    const std::string table = uniqueName("hs_connect");
    // The server refuses the engine where it has no CONNECT plugin; either way the statement is kept.
    expectKeptWithout(studio,
                      {"SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_ENGINE_SUBSTITUTION'); CREATE TABLE " + table +
                           " (a int) ENGINE=CONNECT TABLE_TYPE=ODBC TABNAME='t' "
                           "CONNECTION='DSN=remote;UID=app;PWD=myodbc-s3cret'",
                       "CREATE TABLE " + table +
                           "_2 (a int) ENGINE=CONNECT TABLE_TYPE=MYSQL OPTION_LIST='host=h,user=u,Pwd=myopt2-s3cret'"},
                      {"myodbc-s3cret", "myopt2-s3cret"});
    runSQL(studio, "DROP TABLE IF EXISTS " + table + ", " + table + "_2");
}

TEST(DBStudioViewModelHistorySecrets, DuckDBStorageKeysAndTokensInAnAttachedPath)
{
    std::optional<vorn::test::ScopedEnv> path;
    VORN_REQUIRE_SERVICE(reachDuckDB(path), "a duckdb program or its test stand-in");
    StudioFixture studio;
    DatabaseConnectionProfile profile;
    profile.id = UUID::random();
    profile.name = "Duck";
    profile.engine = DatabaseEngine::duckdb;
    profile.filePath = (studio.dir / "app.duckdb").string();
    CLIProcessDatabaseDriver().executeQuery({profile, std::nullopt}, "CREATE TABLE t (a int)");
    ASSERT_TRUE(studio.addAndConnect(profile)) << studio.model->context().toastMessage().value_or("");
    // The attach fails on a folder that does not exist, and the engine's error names the path.
    expectKeptWithout(
        studio,
        {"ATTACH '" + (studio.dir / "nowhere" / "r.duckdb").string() + "?sas_token=duckattach-s3cret' AS r (READ_ONLY)",
         "SELECT 'DefaultEndpointsProtocol=https;AccountName=a;AccountKey=duckkey-s3cret' AS c"},
        {"duckattach-s3cret", "duckkey-s3cret"});
}

TEST(DBStudioViewModelHistorySecrets, RedisScriptsThatSetOrUseACredential)
{
    VORN_REQUIRE_SERVICE(std::getenv("REDIS_PORT") != nullptr && envOr("REDIS_PASSWORD").size() >= 4,
                         "a Redis server with a password");
    StudioFixture studio;
    DatabaseConnectionProfile profile;
    profile.id = UUID::random();
    profile.name = "Cache";
    profile.engine = DatabaseEngine::redis;
    profile.host = envOr("REDIS_HOST", "127.0.0.1");
    profile.port = std::stoll(envOr("REDIS_PORT", "6379"));
    profile.redisDBIndex = 38;
    const std::string password = envOr("REDIS_PASSWORD");
    RedisClient direct(profile.host, profile.port, false, 10);
    direct.connect();
    direct.auth(std::nullopt, password);
    ASSERT_TRUE(connectWithPassword(studio, profile, password)) << studio.model->context().toastMessage().value_or("");
    auto &redis = studio.model->redis();
    // Scripts and functions rate destructive: each line is confirmed, as a user would, and then runs.
    const auto console = [&](const std::string &line) {
        redis.setRedisRawCommandInput(line);
        if (!runToCompletion([&](auto done) { redis.runRawRedisCommand(std::move(done)); })) {
            return false;
        }
        return !studio.model->guard().held() ||
               runToCompletion([&](auto done) { studio.model->guard().confirm(std::move(done)); });
    };
    // The server refuses these commands inside scripts; the lines are kept all the same.
    ASSERT_TRUE(console("EVAL \"return redis.call('CONFIG', 'SET', 'masterauth', ARGV[1])\" 0 evalarg-s3cret"));
    ASSERT_TRUE(console("EVAL \"return redis.call('CONFIG', 'SET', 'masterauth', 'evalbody-s3cret')\" 0"));
    ASSERT_TRUE(console("EVAL \"return redis.call('AUTH', '" + password + "')\" 0")); // refused in a script
    ASSERT_TRUE(console("FUNCTION LOAD REPLACE \"#!lua name=vornhs\\nredis.register_function('vornhs_set', "
                        "function(keys, args) return redis.call('CONFIG', 'SET', 'masterauth', args[1]) end)\""));
    ASSERT_TRUE(console("FCALL vornhs_set 0 fcallarg-s3cret"));
    const std::string transcript = redis.redisRawCommandOutput();

    expectKeptWithout(
        studio, {"FCALL vornhs_set 0 wbfcall-s3cret", "EVAL \"return redis.call('AU'..'TH', 'wbeval-s3cret')\" 0"},
        {"wbfcall-s3cret", "wbeval-s3cret", password});
    direct.sendCommand({"FUNCTION", "DELETE", "vornhs"});
    studio.model->connections().prepareForTermination();

    for (const std::string secret : {"evalarg-s3cret", "evalbody-s3cret", "fcallarg-s3cret", password.c_str()}) {
        EXPECT_EQ(transcript.find(secret), std::string::npos) << secret << " in\n" << transcript;
    }
    for (const auto &entry : studio.model->workbench().history()) {
        EXPECT_EQ(entry.sql.find("s3cret"), std::string::npos) << entry.sql;
    }
}

} // namespace
} // namespace vorndb::test
