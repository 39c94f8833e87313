// Server messages that quote or echo data, raised by the engines themselves on statements run through
// the studio, and Redis lines that show a sign of a secret: the tab and the toast show the whole message,
// while the history, the log, the console's transcript and every file the program writes under the
// home, XDG and temporary folders keep none of the secret, as typed, in hex, in base64 or as any run of
// twelve of its bytes. Each secret comes from the data, not the statement, unless the statement's own
// copy is one the history already masks: only the message can leak it.
#include "RedisStudioSupport.h"
#include "StudioServerSupport.h"
#include "StudioTestSupport.h"

#include "VornDBCore/Models/Base64.h"
#include "VornDBCore/Models/SecretNames.h"
#include "VornDBCore/RedisRESPDriver/RedisClient.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fmt/format.h>
#include <map>

namespace vorndb::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Case {
    std::string kind;
    std::string sql;
    std::string secret;
};

// The forms a kept secret could take.
std::vector<std::string> tracesOf(const std::string &secret)
{
    std::vector<std::string> traces{secret};
    std::string hex;
    std::string upper;
    for (const unsigned char c : secret) {
        hex += fmt::format("{:02x}", c);
        upper += fmt::format("{:02X}", c);
    }
    traces.push_back(hex);
    traces.push_back(upper);
    std::string base64 = base64Encode({reinterpret_cast<const std::uint8_t *>(secret.data()), secret.size()});
    while (!base64.empty() && base64.back() == '=') {
        base64.pop_back();
    }
    traces.push_back(base64.substr(0, base64.size() - 1)); // the last digit depends on what follows
    constexpr std::size_t run = 12;
    for (std::size_t at = 0; at + run <= secret.size(); ++at) {
        traces.push_back(secret.substr(at, run));
    }
    return traces;
}

class ServerMessageSecrets : public ::testing::Test {
protected:
    // Set before the studio exists, so the program and the clients it starts write their temporary
    // files where the test can search them.
    vorn::test::TempDir tmp;
    vorn::test::ScopedEnv tmpEnv{"TMPDIR", tmp.path().string()};
    StudioFixture studio;
    std::vector<fs::path> databaseFiles; // the user's own data, which holds the secrets by design

    bool connect(const DatabaseConnectionProfile &profile, const std::optional<std::string> &password)
    {
        saveWithPassword(*studio.model, profile, password);
        return runToCompletion([&](auto done) { studio.model->connections().connect(profile, std::move(done)); },
                               30s) &&
               studio.model->connections().activeConnectionID() == profile.id;
    }

    bool runSQL(const std::string &sql)
    {
        auto &workbench = studio.model->workbench();
        return runToCompletion(
            [&](auto done) { workbench.executeSQL(sql, workbench.activeQueryTabID(), std::move(done)); }, 30s);
    }

    // Runs each case: it fails, the tab shows the whole message with the secret in it.
    void runFailing(const std::vector<Case> &cases)
    {
        for (const Case &c : cases) {
            ASSERT_TRUE(runSQL(c.sql)) << c.sql;
            const auto tab = studio.model->workbench().activeQueryTab();
            ASSERT_TRUE(tab && tab->errorMessage) << c.kind << ": " << c.sql << " did not fail";
            EXPECT_NE(tab->errorMessage->find(c.secret), std::string::npos)
                << c.kind << ": the live message lost the secret: " << *tab->errorMessage;
        }
    }

    // No trace of any secret in a file under the program's folders, in the history the studio holds or in
    // the console's transcript.
    void expectNoTrace(const std::vector<std::string> &secrets)
    {
        ASSERT_TRUE(waitForSaves(*studio.model));
        std::vector<fs::path> roots{tmp.path(), studio.dir.path()};
        for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            if (const char *value = std::getenv(name)) {
                roots.emplace_back(value);
            }
        }
        const auto isDatabase = [&](const fs::path &file) {
            return std::any_of(databaseFiles.begin(), databaseFiles.end(),
                               [&](const fs::path &database) { return file.string().starts_with(database.string()); });
        };
        // In memory: the transcript, the errors of the history and its Redis lines.
        std::string kept = studio.model->redis().redisRawCommandOutput();
        for (const auto &entry : studio.model->workbench().history()) {
            kept += (entry.engine == DatabaseEngine::redis ? entry.sql : "") + "\n" + entry.errorMessage.value_or("") +
                    "\n";
        }
        for (const fs::path &root : roots) {
            std::error_code error;
            for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
                 it != end; it.increment(error)) {
                if (error || !it->is_regular_file() || isDatabase(it->path())) {
                    continue;
                }
                const std::string text = vorn::test::readFile(it->path());
                for (const std::string &secret : secrets) {
                    for (const std::string &trace : tracesOf(secret)) {
                        EXPECT_EQ(text.find(trace), std::string::npos)
                            << it->path() << " holds " << trace << " of " << secret;
                    }
                }
            }
        }
        for (const std::string &secret : secrets) {
            for (const std::string &trace : tracesOf(secret)) {
                EXPECT_EQ(kept.find(trace), std::string::npos) << trace << " of " << secret << " kept in\n" << kept;
            }
        }
    }

    // A Redis line, the secret it carries (none where empty) and a secret word it relies on, which the one
    // list must know or the line is skipped.
    struct RedisLine {
        std::string line;
        std::string secret;
        std::string word = {};
    };

    static bool relied(const RedisLine &l) { return l.word.empty() || SecretNames::meansSecret(l.word); }

    // Runs the lines in the console, confirming the guard where it holds one; the secrets they carried.
    std::vector<std::string> runInConsole(const std::vector<RedisLine> &lines)
    {
        auto &redis = studio.model->redis();
        std::vector<std::string> secrets;
        for (const RedisLine &l : lines) {
            if (!relied(l)) {
                std::cout << "[ SKIPPED  ] " << l.line << ": the list of secret words lacks " << l.word << "\n";
                continue;
            }
            redis.setRedisRawCommandInput(l.line);
            EXPECT_TRUE(runToCompletion([&](auto done) { redis.runRawRedisCommand(std::move(done)); }) &&
                        (!studio.model->guard().held() ||
                         runToCompletion([&](auto done) { studio.model->guard().confirm(std::move(done)); })))
                << l.line;
            if (!l.secret.empty()) {
                secrets.push_back(l.secret);
            }
        }
        return secrets;
    }

    // The same lines from the workbench of the connection.
    void runInWorkbench(const std::vector<RedisLine> &lines)
    {
        for (const RedisLine &l : lines) {
            if (relied(l)) {
                EXPECT_TRUE(runSQL(l.line)) << l.line;
            }
        }
    }

    // A client of the test's own on the profile's database, beside the studio.
    static std::unique_ptr<RedisClient> directClient(const DatabaseConnectionProfile &profile)
    {
        auto direct = std::make_unique<RedisClient>(profile.host, profile.port, false, 10);
        direct->connect();
        direct->auth(std::nullopt, envOr("REDIS_PASSWORD"));
        direct->sendCommand({"SELECT", std::to_string(profile.redisDBIndex)});
        return direct;
    }

    static std::vector<std::string> secretsOf(const std::vector<Case> &cases)
    {
        std::vector<std::string> secrets;
        for (const Case &c : cases) {
            secrets.push_back(c.secret);
        }
        return secrets;
    }
};

TEST_F(ServerMessageSecrets, PostgreSQL)
{
    VORN_REQUIRE_SERVICE(postgreSQLRunning(), "a PostgreSQL server");
    auto profile = postgreSQLProfile();
    profile.id = UUID::random();
    profile.name = "PG";
    const std::string t = uniqueName("sm_data");
    const std::string u = t + "_u";
    // The data the messages will quote, put there behind the studio's back.
    const std::vector<std::pair<int, std::string>> rows = {{1, "pgrel_s3cretrelation_1"},
                                                           {2, "pgrel_s3cretrelation_2"},
                                                           {3, "pgguc_S3cretParameter_3"},
                                                           {4, "pgguc_S3cretParameter_4"},
                                                           {5, "pgquery_S3cretValue_5"},
                                                           {6, "pgdetail_S3cretKey_6"},
                                                           {7, "{\"a\": \"pgjson_S3cretMember_7\""},
                                                           {9, "pgraise_S3cretText_9"},
                                                           {10, "pgraise_S3cretText_10"},
                                                           {11, "pgassert_S3cretText_11"}};
    std::string setup = "CREATE TABLE " + t + " (id int, v text); CREATE TABLE " + u + " (k text UNIQUE);";
    for (const auto &[id, value] : rows) {
        setup += fmt::format(" INSERT INTO {} VALUES ({}, $v${}$v$);", t, id, value);
    }
    setup += " INSERT INTO " + u + " SELECT v FROM " + t + " WHERE id = 6;";
    CLIProcessDatabaseDriver().executeQuery({profile, envOr("PGPASSWORD")}, setup);
    ASSERT_TRUE(connect(profile, envOr("PGPASSWORD"))) << studio.model->context().toastMessage().value_or("");
    const auto from = [&](int id) { return fmt::format("(SELECT v FROM {} WHERE id = {})", t, id); };
    const std::vector<Case> cases = {
        {"relation", "SELECT " + from(1) + "::regclass", "pgrel_s3cretrelation_1"},
        {"relation", "SELECT v::regclass::oid FROM " + t + " WHERE id = 2", "pgrel_s3cretrelation_2"},
        {"parameter", "SELECT current_setting(v) FROM " + t + " WHERE id = 3", "pgguc_S3cretParameter_3"},
        {"parameter", "SELECT set_config(v, 'x', false) FROM " + t + " WHERE id = 4", "pgguc_S3cretParameter_4"},
        {"QUERY and CONTEXT",
         "DO $$DECLARE x text; BEGIN x := " + from(5) + "; EXECUTE 'SELECT ' || quote_literal(x) || '::int'; END$$",
         "pgquery_S3cretValue_5"},
        {"DETAIL", "INSERT INTO " + u + " SELECT v FROM " + t + " WHERE id = 6", "pgdetail_S3cretKey_6"},
        {"CONTEXT", "SELECT v::jsonb FROM " + t + " WHERE id = 7", "pgjson_S3cretMember_7"},
        // The statement's own copy is masked; the server echoes a window of it that starts in the literal.
        {"LINE", "UPDATE " + t + " SET password = '" + std::string(100, 'a') + "pgline_S3cretLiteral_8' oops",
         "pgline_S3cretLiteral_8"},
        {"RAISE", "DO $$BEGIN RAISE EXCEPTION 'password rejected: %', " + from(9) + "; END$$", "pgraise_S3cretText_9"},
        {"RAISE", "DO $$BEGIN RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = " + from(10) + "; END$$",
         "pgraise_S3cretText_10"},
        {"ASSERT", "DO $$BEGIN ASSERT false, " + from(11) + "; END$$", "pgassert_S3cretText_11"},
    };
    runFailing(cases);
    // The kind and code stay in the history, and an error raised by the database's code keeps its code only.
    const auto &history = studio.model->workbench().history();
    ASSERT_GE(history.size(), cases.size());
    EXPECT_EQ(history[0].errorMessage, "ERROR:  P0004");
    EXPECT_EQ(history[1].errorMessage, "ERROR:  22023");
    EXPECT_EQ(history[2].errorMessage, "ERROR:  P0001");
    EXPECT_EQ(history.back().errorMessage.value_or("").find("ERROR:  42P01: relation "), 0u);

    // A failed commit of staged edits: the toast shows the whole message, the log its first line. A value
    // with quotes of its own ends the message's quoted run early, and the rest is an echo of the value.
    const std::string s = t + "_staged";
    ASSERT_TRUE(runSQL("CREATE TABLE " + s + " (id int PRIMARY KEY, doc jsonb)"));
    ASSERT_TRUE(runToCompletion([&](auto done) { studio.model->browser().selectTable(s, std::move(done)); }, 30s));
    const std::vector<std::pair<std::map<std::string, std::string>, std::string>> staged = {
        {{{"id", "1"}, {"doc", "{\"token\": \"pgstaged_S3cretJson_12"}}, "pgstaged_S3cretJson_12"},
        {{{"id", "1\" pgquoted-staged-s3cret-value \""}, {"doc", "{}"}}, "pgquoted-staged-s3cret-value"},
    };
    for (const auto &[row, secret] : staged) {
        studio.model->stagedEdits().stageNewRow(row);
        ASSERT_TRUE(runToCompletion(
            [&](auto done) { studio.model->stagedEdits().requestCommitStagedChanges(std::move(done)); }, 30s));
        EXPECT_TRUE(studio.model->context().toastIsError());
        EXPECT_NE(studio.model->context().toastMessage().value_or("").find(secret), std::string::npos)
            << studio.model->context().toastMessage().value_or("");
        studio.model->stagedEdits().discardStagedChanges();
    }
    // A trigger raises with a text of its own: the log keeps the code only.
    const std::string g = t + "_raise";
    ASSERT_TRUE(runSQL("CREATE TABLE " + g + " (id int PRIMARY KEY); CREATE FUNCTION " + g +
                       "_f() RETURNS trigger LANGUAGE plpgsql AS $f$BEGIN RAISE EXCEPTION 'password rejected %', "
                       "(SELECT v FROM " +
                       t + " WHERE id = 13); END$f$; CREATE TRIGGER " + g + "_t BEFORE INSERT ON " + g +
                       " FOR EACH ROW EXECUTE FUNCTION " + g + "_f()"));
    ASSERT_TRUE(runSQL("INSERT INTO " + t + " VALUES (13, $v$pgtrigger_S3cretText_13$v$)"));
    ASSERT_TRUE(runToCompletion([&](auto done) { studio.model->browser().selectTable(g, std::move(done)); }, 30s));
    studio.model->stagedEdits().stageNewRow({{"id", "1"}});
    ASSERT_TRUE(runToCompletion(
        [&](auto done) { studio.model->stagedEdits().requestCommitStagedChanges(std::move(done)); }, 30s));
    EXPECT_NE(studio.model->context().toastMessage().value_or("").find("pgtrigger_S3cretText_13"), std::string::npos)
        << studio.model->context().toastMessage().value_or("");
    studio.model->stagedEdits().discardStagedChanges();
    runSQL("DROP TABLE IF EXISTS " + t + ", " + u + ", " + s + ", " + g + "; DROP FUNCTION IF EXISTS " + g + "_f()");

    auto secrets = secretsOf(cases);
    for (const auto &row : staged) {
        secrets.push_back(row.second);
    }
    secrets.push_back("pgtrigger_S3cretText_13");
    expectNoTrace(secrets);
}

TEST_F(ServerMessageSecrets, MariaDB)
{
    VORN_REQUIRE_SERVICE(mariaDBRunning(), "a MariaDB server");
    auto profile = mariaDBProfile();
    profile.id = UUID::random();
    profile.name = "My";
    const std::string t = uniqueName("sm_data");
    CLIProcessDatabaseDriver().executeQuery(
        {profile, envOr("MYSQL_PWD")},
        "CREATE TABLE " + t + " (id int, v text, n int); INSERT INTO " + t +
            " (id, v) VALUES (1, 'myvalue_S3cretMode_1'), (2, 'mytz_S3cretZone_2'), (4, 'password rejected "
            "mysignal_S3cretText_4'), (5, 'mysignal_S3cretText_5'), (6, 'myint_S3cretValue_6'), (8, "
            "'mysignal-plain-hidden-words'); CREATE TABLE " +
            t + "_g (id int); CREATE TRIGGER " + t + "_gi BEFORE INSERT ON " + t +
            "_g FOR EACH ROW SIGNAL SQLSTATE '22023' SET MYSQL_ERRNO = 999, MESSAGE_TEXT = 'password rejected "
            "mytrigger-plain-hidden-words'");
    ASSERT_TRUE(connect(profile, envOr("MYSQL_PWD"))) << studio.model->context().toastMessage().value_or("");
    const auto from = [&](int id) { return fmt::format("(SELECT v FROM {} WHERE id = {})", t, id); };
    const std::vector<Case> cases = {
        // A number of the SIGNAL's own choosing, from the statement and from a trigger.
        {"SIGNAL errno", "SET @m = " + from(8) + "; SIGNAL SQLSTATE '22012' SET MYSQL_ERRNO = 5100, MESSAGE_TEXT = @m",
         "mysignal-plain-hidden-words"},
        {"trigger SIGNAL", "INSERT INTO " + t + "_g VALUES (1)", "mytrigger-plain-hidden-words"},
        {"value of", "SET SESSION sql_mode = " + from(1), "myvalue_S3cretMode_1"},
        {"quoted value", "SET SESSION time_zone = " + from(2), "mytz_S3cretZone_2"},
        // The statement's own copy is masked; the server's "near" cuts it short.
        {"near",
         "UPDATE " + t + " SET api_key = 'x', oops oops api_key = 'mynear_S3cretLiteral_3" + std::string(100, 'a') +
             "' WHERE id = 0",
         "mynear_S3cretLiteral_3"},
        {"SIGNAL", "SET @m = " + from(4) + "; SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = @m", "mysignal_S3cretText_4"},
        {"SIGNAL", "SET @m = " + from(5) + "; SIGNAL SQLSTATE '22012' SET MESSAGE_TEXT = @m", "mysignal_S3cretText_5"},
        {"row value", "UPDATE " + t + " SET n = v WHERE id = 6", "myint_S3cretValue_6"},
    };
    runFailing(cases);
    const auto &history = studio.model->workbench().history();
    ASSERT_GE(history.size(), 3u);
    EXPECT_EQ(history[1].errorMessage, "ERROR 1644 (22012)");
    EXPECT_EQ(history[2].errorMessage, "ERROR 1644 (45000)");
    EXPECT_EQ(history[history.size() - 1].errorMessage, "ERROR 5100 (22012)");
    EXPECT_EQ(history[history.size() - 2].errorMessage, "ERROR 999 (22023)");

    ASSERT_TRUE(runToCompletion([&](auto done) { studio.model->browser().selectTable(t, std::move(done)); }, 30s));
    const std::vector<std::pair<std::map<std::string, std::string>, std::string>> staged = {
        {{{"id", "7"}, {"n", "mystaged_S3cretValue_7"}}, "mystaged_S3cretValue_7"},
        {{{"id", "7"}, {"n", "x' myquoted-staged-s3cret-value '"}}, "myquoted-staged-s3cret-value"},
    };
    for (const auto &[row, secret] : staged) {
        studio.model->stagedEdits().stageNewRow(row);
        ASSERT_TRUE(runToCompletion(
            [&](auto done) { studio.model->stagedEdits().requestCommitStagedChanges(std::move(done)); }, 30s));
        EXPECT_NE(studio.model->context().toastMessage().value_or("").find(secret), std::string::npos)
            << studio.model->context().toastMessage().value_or("");
        studio.model->stagedEdits().discardStagedChanges();
    }
    ASSERT_TRUE(
        runToCompletion([&](auto done) { studio.model->browser().selectTable(t + "_g", std::move(done)); }, 30s));
    studio.model->stagedEdits().stageNewRow({{"id", "2"}});
    ASSERT_TRUE(runToCompletion(
        [&](auto done) { studio.model->stagedEdits().requestCommitStagedChanges(std::move(done)); }, 30s));
    EXPECT_NE(studio.model->context().toastMessage().value_or("").find("mytrigger-plain-hidden-words"),
              std::string::npos)
        << studio.model->context().toastMessage().value_or("");
    studio.model->stagedEdits().discardStagedChanges();
    runSQL("DROP TABLE IF EXISTS " + t + ", " + t + "_g");

    auto secrets = secretsOf(cases);
    for (const auto &row : staged) {
        secrets.push_back(row.second);
    }
    expectNoTrace(secrets);
}

TEST_F(ServerMessageSecrets, SQLiteAndDuckDB)
{
    DatabaseConnectionProfile lite;
    lite.id = UUID::random();
    lite.name = "Lite";
    lite.engine = DatabaseEngine::sqlite;
    const fs::path liteFile = studio.dir.path() / "app.sqlite";
    lite.filePath = liteFile.string();
    databaseFiles.push_back(liteFile);
    {
        SQLiteSession session(liteFile.string(), false);
        session.executeMultiStatement(
            "CREATE TABLE t (id INTEGER, v TEXT); INSERT INTO t VALUES (1, 'litepath_S3cretPath_1');"
            "CREATE TABLE g (v); INSERT INTO g VALUES (0);"
            "CREATE TRIGGER g_insert BEFORE INSERT ON g BEGIN SELECT RAISE(ABORT, 'password rejected "
            "literaise_S3cretText_2'); END;"
            "CREATE TRIGGER g_update BEFORE UPDATE ON g BEGIN SELECT RAISE(FAIL, 'token literaise_S3cretText_3'); "
            "END;"
            // A text that reads as the engine's own constraint message.
            "CREATE TABLE h (id INTEGER PRIMARY KEY, v);"
            "CREATE TRIGGER h_insert BEFORE INSERT ON h BEGIN SELECT RAISE(ABORT, 'UNIQUE constraint failed: "
            "literaise-plain-hidden-words'); END;");
    }
    ASSERT_TRUE(studio.addAndConnect(lite)) << studio.model->context().toastMessage().value_or("");
    const std::vector<Case> liteCases = {
        {"JSON path", "SELECT json_extract('{}', v) FROM t WHERE id = 1", "litepath_S3cretPath_1"},
        {"RAISE", "INSERT INTO g VALUES (1)", "literaise_S3cretText_2"},
        {"RAISE", "UPDATE g SET v = 2", "literaise_S3cretText_3"},
        {"RAISE as a constraint", "INSERT INTO h VALUES (1, 1)", "literaise-plain-hidden-words"},
    };
    runFailing(liteCases);
    EXPECT_EQ(studio.model->workbench().history().front().errorMessage, "SQLite (1811)");
    auto secrets = secretsOf(liteCases);
    // The same from a failed commit of staged edits, whose message the log keeps.
    ASSERT_TRUE(runToCompletion([&](auto done) { studio.model->browser().selectTable("h", std::move(done)); }, 30s));
    studio.model->stagedEdits().stageNewRow({{"id", "2"}, {"v", "2"}});
    ASSERT_TRUE(runToCompletion(
        [&](auto done) { studio.model->stagedEdits().requestCommitStagedChanges(std::move(done)); }, 30s));
    EXPECT_NE(studio.model->context().toastMessage().value_or("").find("literaise-plain-hidden-words"),
              std::string::npos)
        << studio.model->context().toastMessage().value_or("");
    studio.model->stagedEdits().discardStagedChanges();

    std::optional<vorn::test::ScopedEnv> path;
    if (reachDuckDB(path)) {
        DatabaseConnectionProfile duck;
        duck.id = UUID::random();
        duck.name = "Duck";
        duck.engine = DatabaseEngine::duckdb;
        const fs::path duckFile = studio.dir.path() / "app.duckdb";
        duck.filePath = duckFile.string();
        databaseFiles.push_back(duckFile);
        CLIProcessDatabaseDriver().executeQuery({duck, std::nullopt},
                                                "CREATE TABLE d (id int, v varchar); INSERT INTO d VALUES (1, "
                                                "'duckconv_S3cretValue_1'), (2, 'password rejected "
                                                "duckerror_S3cretText_2'), (3, '$.a[duckpath_S3cretPath_3')");
        ASSERT_TRUE(studio.addAndConnect(duck)) << studio.model->context().toastMessage().value_or("");
        const std::vector<Case> duckCases = {
            {"conversion", "SELECT CAST(v AS INTEGER) FROM d WHERE id = 1", "duckconv_S3cretValue_1"},
            {"error()", "SELECT error(v) FROM d WHERE id = 2", "duckerror_S3cretText_2"},
            {"JSON path", "SELECT json_extract('{}', v) FROM d WHERE id = 3", "duckpath_S3cretPath_3"},
        };
        runFailing(duckCases);
        const auto more = secretsOf(duckCases);
        secrets.insert(secrets.end(), more.begin(), more.end());
        // A staged value with quotes of its own, repeated by the conversion's message past its quotes.
        ASSERT_TRUE(
            runToCompletion([&](auto done) { studio.model->browser().selectTable("d", std::move(done)); }, 30s));
        studio.model->stagedEdits().stageNewRow({{"id", "1' duckquoted-staged-s3cret-value '"}, {"v", "x"}});
        ASSERT_TRUE(runToCompletion(
            [&](auto done) { studio.model->stagedEdits().requestCommitStagedChanges(std::move(done)); }, 30s));
        EXPECT_NE(studio.model->context().toastMessage().value_or("").find("duckquoted-staged-s3cret-value"),
                  std::string::npos)
            << studio.model->context().toastMessage().value_or("");
        studio.model->stagedEdits().discardStagedChanges();
        secrets.push_back("duckquoted-staged-s3cret-value");
    }
    expectNoTrace(secrets);
}

TEST_F(ServerMessageSecrets, RedisConsoleAndWorkbench)
{
    VORN_REQUIRE_SERVICE(std::getenv("REDIS_PORT") != nullptr && envOr("REDIS_PASSWORD").size() >= 4,
                         "a Redis server with a password");
    const DatabaseConnectionProfile profile = redisProfile(46);
    ASSERT_TRUE(connect(profile, envOr("REDIS_PASSWORD"))) << studio.model->context().toastMessage().value_or("");
    const std::string k = uniqueName("sm");
    const std::string jwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJyZWRpc2p3dFMzY3JldCJ9.redisjwt_S3cretSignature_2";
    const std::vector<RedisLine> lines = {
        {"HSET " + k + ":u authorization \"Bearer redisbearer_S3cretToken_1\"", "redisbearer_S3cretToken_1"},
        {"HSET " + k + ":u jwt " + jwt, "redisjwt_S3cretSignature_2"},
        {"HSET " + k + ":u pass redispass_S3cretValue_3", "redispass_S3cretValue_3", "pass"},
        {"HSET " + k +
             ":u private_key_pem \"-----BEGIN PRIVATE KEY-----\\nredispem_S3cretKeyBody_4\\n-----END "
             "PRIVATE KEY-----\"",
         "redispem_S3cretKeyBody_4"},
        {"MSET " + k + ":host smtp " + k + ":SMTP_PASS redissmtp_S3cretValue_5", "redissmtp_S3cretValue_5", "pass"},
        {"XADD " + k + ":audit * user ann password redisxadd_S3cretValue_6", "redisxadd_S3cretValue_6"},
        {"RPUSH " + k + ":password redisrpush_S3cretValue_7", "redisrpush_S3cretValue_7"},
        {"SADD " + k + ":secrets redissadd_S3cretValue_8", "redissadd_S3cretValue_8"},
        {"SET " + k + ":session '{\"user\":\"ann\",\"access_token\":\"redisjson_S3cretToken_9\"}'",
         "redisjson_S3cretToken_9"},
        {"SET " + k + ":db postgres://app:redisurl_S3cretPassword_10@db:5432/app", "redisurl_S3cretPassword_10"},
        {"EVAL \"local unused = 'redisevalbody_S3cretLiteral_11' return 1\" 0", "redisevalbody_S3cretLiteral_11"},
        {"SCRIPT LOAD \"return 'redisscript_S3cretLiteral_12'\"", "redisscript_S3cretLiteral_12"},
        {"FUNCTION LOAD REPLACE \"#!lua name=" + k + "\\nredis.register_function('" + k +
             "_f', function() return 'redisfn_S3cretLiteral_13' end)\"",
         "redisfn_S3cretLiteral_13"},
        // Refused by the server, which repeats the arguments in its message.
        {"HSETEX " + k + ":u FIELDS 1 password redishsetex_S3cretValue_14", "redishsetex_S3cretValue_14"},
        {"AUHT u redisauht_S3cretPassword_15", "redisauht_S3cretPassword_15"},
        {"AUTHH default redisauthh_S3cretPassword_16", "redisauthh_S3cretPassword_16"},
    };
    const std::vector<std::string> secrets = runInConsole(lines);
    runInWorkbench(lines);
    // The server stored what was typed: the values were hidden, not changed.
    const auto direct = directClient(profile);
    EXPECT_EQ(direct->sendCommand({"HGET", k + ":u", "jwt"}).stringValue().value_or(""), jwt);
    direct->sendCommand({"DEL", k + ":u", k + ":host", k + ":SMTP_PASS", k + ":audit", k + ":password", k + ":secrets",
                         k + ":session", k + ":db"});
    direct->sendCommand({"FUNCTION", "DELETE", k});
    studio.model->connections().prepareForTermination();
    // What the transcript keeps of the refusals still tells what went wrong.
    EXPECT_NE(studio.model->redis().redisRawCommandOutput().find("(error) ERR unknown command"), std::string::npos)
        << studio.model->redis().redisRawCommandOutput();
    expectNoTrace(secrets);
}

// Notices come on the same stream as the error, and their text may hold any line: one that reads as an
// error line, before the statement's real error, is not what the history and the log keep.
TEST_F(ServerMessageSecrets, PostgreSQLNoticesCannotPassForTheError)
{
    VORN_REQUIRE_SERVICE(postgreSQLRunning(), "a PostgreSQL server");
    auto profile = postgreSQLProfile();
    profile.id = UUID::random();
    profile.name = "PG";
    const std::string t = uniqueName("sm_notice");
    // Plain words, which no shape of a credential gives away: only the choice of line keeps them out.
    const std::vector<std::pair<int, std::string>> rows = {
        {1, "x\nERROR:  42P01: pgnotice plain hidden alpha"},
        {2, "\nFATAL:  XX000: pgwarning plain hidden bravo\n"},
        {3, "ERROR:  22012: pgfirst plain hidden charlie"},
        {4, "a\nERROR:  pgnocode plain hidden delta"},
        {5, "b\nERROR:  23505: pgfunction plain hidden echo"},
        {6, "c\nERROR:  23505: pgtrigger plain hidden foxtrot"},
        {7, "d\nERROR:  22P02: pgtwice plain hidden golf\nERROR:  22P02: pgtwice plain hidden golf"},
    };
    std::string setup = "CREATE TABLE " + t + " (id int, v text); CREATE TABLE " + t + "_u (k int UNIQUE);";
    for (const auto &[id, value] : rows) {
        setup += fmt::format(" INSERT INTO {} VALUES ({}, $v${}$v$);", t, id, value);
    }
    // A function that speaks before the statement fails, and a trigger that does the same on a write.
    setup += " CREATE FUNCTION " + t + "_say(int) RETURNS int LANGUAGE plpgsql AS $f$BEGIN RAISE NOTICE '%', " +
             "(SELECT v FROM " + t + " WHERE id = $1); RETURN $1; END$f$;";
    setup += " CREATE FUNCTION " + t + "_tf() RETURNS trigger LANGUAGE plpgsql AS $f$BEGIN RAISE WARNING '%', " +
             "(SELECT v FROM " + t + " WHERE id = 6); RETURN NEW; END$f$; CREATE TRIGGER " + t +
             "_t BEFORE INSERT ON " + t + "_u FOR EACH ROW EXECUTE FUNCTION " + t + "_tf();" + " INSERT INTO " + t +
             "_u VALUES (1);";
    CLIProcessDatabaseDriver().executeQuery({profile, envOr("PGPASSWORD")}, setup);
    ASSERT_TRUE(connect(profile, envOr("PGPASSWORD"))) << studio.model->context().toastMessage().value_or("");
    const auto from = [&](int id) { return fmt::format("(SELECT v FROM {} WHERE id = {})", t, id); };
    const std::vector<Case> cases = {
        {"notice", "DO $$BEGIN RAISE NOTICE '%', " + from(1) + "; PERFORM 1/0; END$$", "pgnotice plain hidden alpha"},
        {"warning", "DO $$BEGIN RAISE WARNING '%', " + from(2) + "; PERFORM 1/0; END$$",
         "pgwarning plain hidden bravo"},
        {"notice first", "DO $$BEGIN RAISE NOTICE '%', " + from(3) + "; PERFORM 'x'::int; END$$",
         "pgfirst plain hidden charlie"},
        {"no code", "DO $$BEGIN RAISE INFO '%', " + from(4) + "; PERFORM 1/0; END$$", "pgnocode plain hidden delta"},
        {"function", "SELECT " + t + "_say(5) / 0", "pgfunction plain hidden echo"},
        {"trigger", "INSERT INTO " + t + "_u VALUES (1)", "pgtrigger plain hidden foxtrot"},
        {"repeated", "SELECT (" + t + "_say(7) || 'x')::int", "pgtwice plain hidden golf"},
    };
    runFailing(cases);
    const auto &history = studio.model->workbench().history();
    ASSERT_GE(history.size(), cases.size());
    // Each keeps its own error: its code and the first line of its message.
    EXPECT_EQ(history[cases.size() - 1].errorMessage, "ERROR:  22012: division by zero");
    EXPECT_EQ(history[1].errorMessage.value_or("").find("ERROR:  23505: duplicate key value"), 0u)
        << history[1].errorMessage.value_or("");

    // The same trigger under a staged commit, whose failure goes to the log.
    ASSERT_TRUE(
        runToCompletion([&](auto done) { studio.model->browser().selectTable(t + "_u", std::move(done)); }, 30s));
    studio.model->stagedEdits().stageNewRow({{"k", "1"}});
    ASSERT_TRUE(runToCompletion(
        [&](auto done) { studio.model->stagedEdits().requestCommitStagedChanges(std::move(done)); }, 30s));
    EXPECT_TRUE(studio.model->context().toastIsError());
    studio.model->stagedEdits().discardStagedChanges();
    runSQL("DROP TABLE IF EXISTS " + t + ", " + t + "_u; DROP FUNCTION IF EXISTS " + t + "_say(int), " + t + "_tf()");
    studio.model->context().logger().flush();
    expectNoTrace(secretsOf(cases));
}

// Names the server could not find, built from stored values: they keep nothing of the name.
TEST_F(ServerMessageSecrets, NamesBuiltFromStoredValues)
{
    VORN_REQUIRE_SERVICE(postgreSQLRunning() && mariaDBRunning(), "PostgreSQL and MariaDB servers");
    const std::string t = uniqueName("sm_names");
    {
        auto profile = postgreSQLProfile();
        profile.id = UUID::random();
        profile.name = "PG";
        CLIProcessDatabaseDriver().executeQuery(
            {profile, envOr("PGPASSWORD")},
            "CREATE TABLE " + t + " (id int, v text); INSERT INTO " + t +
                " VALUES (1, 'pgfn_s3cretname_1'), (2, '~@#~@#~@#~@#~@#'), (3, 'pgproc_s3cretname_3'), "
                "(4, 'pgcol_s3cretname_4'), (5, 'pgagg_s3cretname_5')");
        ASSERT_TRUE(connect(profile, envOr("PGPASSWORD"))) << studio.model->context().toastMessage().value_or("");
        const auto exec = [&](const std::string &text) { return "DO $$BEGIN EXECUTE " + text + "; END$$"; };
        const auto from = [&](int id) { return fmt::format("(SELECT v FROM {} WHERE id = {})", t, id); };
        const std::vector<Case> cases = {
            {"function", exec("'SELECT ' || " + from(1) + " || '(1)'"), "pgfn_s3cretname_1"},
            {"operator", exec("'SELECT 1 ' || " + from(2) + " || ' 1'"), "~@#~@#~@#~@#~@#"},
            {"procedure", exec("'CALL ' || " + from(3) + " || '()'"), "pgproc_s3cretname_3"},
            {"qualified column", exec("'SELECT " + t + ".' || " + from(4) + " || ' FROM " + t + "'"),
             "pgcol_s3cretname_4"},
            {"aggregate", exec("'SELECT ' || " + from(5) + " || '(*) FROM " + t + "'"), "pgagg_s3cretname_5"},
        };
        runFailing(cases);
        runSQL("DROP TABLE IF EXISTS " + t);
        expectNoTrace(secretsOf(cases));
    }
    {
        auto profile = mariaDBProfile();
        profile.id = UUID::random();
        profile.name = "My";
        CLIProcessDatabaseDriver().executeQuery({profile, envOr("MYSQL_PWD")},
                                                "CREATE TABLE " + t + " (id int, v text); INSERT INTO " + t +
                                                    " VALUES (1, 'myfn_s3cretname_1'), (2, 'myproc_s3cretname_2')");
        ASSERT_TRUE(connect(profile, envOr("MYSQL_PWD"))) << studio.model->context().toastMessage().value_or("");
        const auto prepared = [&](const std::string &head, int id, const std::string &tail) {
            return fmt::format("SET @q = CONCAT('{}', (SELECT v FROM {} WHERE id = {}), '{}'); PREPARE s FROM @q; "
                               "EXECUTE s",
                               head, t, id, tail);
        };
        const std::vector<Case> cases = {
            {"function", prepared("SELECT ", 1, "()"), "myfn_s3cretname_1"},
            {"procedure", prepared("CALL ", 2, "()"), "myproc_s3cretname_2"},
        };
        runFailing(cases);
        runSQL("DROP TABLE IF EXISTS " + t);
        expectNoTrace(secretsOf(cases));
    }
    std::optional<vorn::test::ScopedEnv> path;
    if (reachDuckDB(path)) {
        DatabaseConnectionProfile duck;
        duck.id = UUID::random();
        duck.name = "Duck";
        duck.engine = DatabaseEngine::duckdb;
        const fs::path duckFile = studio.dir.path() / "names.duckdb";
        duck.filePath = duckFile.string();
        databaseFiles.push_back(duckFile);
        CLIProcessDatabaseDriver().executeQuery({duck, std::nullopt},
                                                "CREATE TABLE d (id int, v varchar); INSERT INTO d VALUES (1, "
                                                "'ducktable_s3cretname_1'), (2, 'main.ducktable_s3cretname_2')");
        ASSERT_TRUE(studio.addAndConnect(duck)) << studio.model->context().toastMessage().value_or("");
        const std::vector<Case> cases = {
            {"table", "SET VARIABLE t = (SELECT v FROM d WHERE id = 1); SELECT * FROM query_table(getvariable('t'))",
             "ducktable_s3cretname_1"},
            {"qualified table",
             "SET VARIABLE t = (SELECT v FROM d WHERE id = 2); SELECT * FROM query_table(getvariable('t'))",
             "ducktable_s3cretname_2"},
        };
        runFailing(cases);
        expectNoTrace(secretsOf(cases));
    }
}

// Rules of ACL SETUSER however typed, and errors inside the replies of EXEC and of other arrays.
TEST_F(ServerMessageSecrets, RedisRulesAndRepliesInsideArrays)
{
    VORN_REQUIRE_SERVICE(std::getenv("REDIS_PORT") != nullptr && envOr("REDIS_PASSWORD").size() >= 4,
                         "a Redis server with a password");
    const DatabaseConnectionProfile profile = redisProfile(37);
    ASSERT_TRUE(connect(profile, envOr("REDIS_PASSWORD"))) << studio.model->context().toastMessage().value_or("");
    const std::string k = uniqueName("sm_acl");
    const std::string user = k + "_user";
    const std::vector<RedisLine> lines = {
        {"ACL SETUSER " + user + " on redisacl_S3cretPlain_1 ~* +@all", "redisacl_S3cretPlain_1"},
        {"ACL SETUSER " + user + " resetpass redisacl_S3cretPlain_2", "redisacl_S3cretPlain_2"},
        {"acl setuser " + user + " ON +redisacl_S3cretRule_3", "redisacl_S3cretRule_3"},
        {"ACL SETUSER " + user + " on >redisacl_S3cretSigned_4 nopass", "redisacl_S3cretSigned_4"},
        {"MULTI", ""},
        {"EVAL \"return redis.error_reply('rejected ' .. ARGV[1])\" 0 redisexec_S3cretReply_5",
         "redisexec_S3cretReply_5"},
        {"EVAL \"error('rejected ' .. ARGV[1])\" 0 redisexec_S3cretError_6", "redisexec_S3cretError_6"},
        {"HSET " + k + ":h f v", ""},
        {"EXEC", ""},
        {"EVAL \"return {1, redis.error_reply('rejected ' .. ARGV[1])}\" 0 redisarray_S3cretReply_7",
         "redisarray_S3cretReply_7"},
        {"EVAL \"return {{redis.error_reply(ARGV[1])}}\" 0 redisnested_S3cretReply_8", "redisnested_S3cretReply_8"},
        // Fields and keys the one list of secret words names.
        {"HSET " + k + ":u pw redispw_S3cretField_9", "redispw_S3cretField_9", "pw"},
        {"HSET " + k + ":u parola redisparola_S3cretField_10", "redisparola_S3cretField_10", "parola"},
        {"SET " + k + ":totp_seed redistotp_S3cretSeed_11", "redistotp_S3cretSeed_11", "totp_seed"},
        {"SET " + k + ":session_id redissid_S3cretValue_12", "redissid_S3cretValue_12", "session_id"},
    };
    const std::vector<std::string> secrets = runInConsole(lines);
    // EXEC's reply still shows which command failed, and with what code where the server chose it.
    EXPECT_NE(
        studio.model->redis().redisRawCommandOutput().find("1) (error) [REDACTED]\n2) (error) ERR\n3) (integer) 1"),
        std::string::npos)
        << studio.model->redis().redisRawCommandOutput();
    // The workbench keeps the same lines as the history does.
    runInWorkbench(lines);
    const auto direct = directClient(profile);
    direct->sendCommand({"DEL", k + ":h", k + ":u", k + ":totp_seed", k + ":session_id"});
    direct->sendCommand({"ACL", "DELUSER", user});
    studio.model->connections().prepareForTermination();
    expectNoTrace(secrets);
}

} // namespace
} // namespace vorndb::test
