// Secrets recognised by what they are bound to, run through the studio against the real engines: values
// of columns, settings, options and hash fields named like secrets, the user part of URLs, credentials on
// command lines inside SQL, keys of encryption and HMAC calls, and row values quoted by server errors.
// None reaches history.json, the log or the Redis console's transcript, while ordinary statements keep
// their text in the history.
#include "StudioServerSupport.h"
#include "StudioTestSupport.h"

#include "VornDBCore/RedisRESPDriver/RedisClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace vorndb::test {
namespace {

using namespace std::chrono_literals;

// One statement of a class and the secrets it carries (or that the server's answer to it repeats).
struct Case {
    // Only labels the case in failure messages, so several cases may share a kind.
    std::string kind;
    // Sent exactly as written. The statement may be one the server refuses, because the checks
    // look at what was written to disk, not at the result.
    std::string sql;
    // Each entry is searched for as an exact, case-sensitive piece of text, so it is listed the
    // way it is typed: the case with lower('PGIV-S3CRET23') lists the capitals. The entries hold
    // only letters, digits, hyphens, underscores and a space, which JSON does not escape, so they
    // can be looked for in the raw history file.
    std::vector<std::string> secrets;
};

// Runs one statement in the active query tab and waits up to 30 seconds. True means that the run
// came to its end, not that the server accepted the statement: the "error" cases are meant to be
// refused and are still asserted to return true.
bool runSQL(StudioFixture &studio, const std::string &sql)
{
    auto &workbench = studio.model->workbench();
    return runToCompletion([&](auto done) { workbench.executeSQL(sql, workbench.activeQueryTabID(), std::move(done)); },
                           30s);
}

// Saves the profile with its password, then connects and reports whether this profile became the
// active one. The caller must have set profile.id before the call, since the last check compares
// against it.
bool connectWithPassword(StudioFixture &studio, DatabaseConnectionProfile profile,
                         const std::optional<std::string> &password)
{
    saveWithPassword(*studio.model, profile, password);
    // The save's outcome is read from the toast, so an error toast still standing at this point
    // also ends the call with false.
    if (studio.model->context().toastIsError()) {
        return false;
    }
    // Completion alone does not tell a good connection from a refused one, hence the second test
    // that the active connection is this profile.
    return runToCompletion([&](auto done) { studio.model->connections().connect(profile, std::move(done)); }, 30s) &&
           studio.model->connections().activeConnectionID() == profile.id;
}

// Returns the text of the current log file, or an empty string if there is none. No secret can be
// found in an empty string, so a test that needs proof that something was logged has to assert it
// separately, as the staged-edit test does.
std::string logText(StudioFixture &studio)
{
    // Lines still held in the logger's buffer would be missing from the file read below, and a
    // leaked secret among them would go unnoticed.
    studio.model->context().logger().flush();
    const auto file = studio.model->context().logger().currentLogFileURL();
    return std::filesystem::exists(file) ? vorn::test::readFile(file) : "";
}

// Runs the setup, the cases and the ordinary statements through the workbench, then checks the history
// file and the log: no secret of any case, and every ordinary statement kept as it was typed.
void expectSecretsGone(StudioFixture &studio, const std::vector<std::string> &setup, const std::vector<Case> &cases,
                       const std::vector<std::string> &ordinary)
{
    // The order matters: setup creates the tables, the cases fill them, and later cases and the
    // ordinary statements read those rows. A failed ASSERT leaves only this helper; the calling
    // test carries on after it.
    for (const std::string &sql : setup) {
        ASSERT_TRUE(runSQL(studio, sql)) << sql;
    }
    for (const Case &c : cases) {
        ASSERT_TRUE(runSQL(studio, c.sql)) << c.sql;
    }
    for (const std::string &sql : ordinary) {
        ASSERT_TRUE(runSQL(studio, sql)) << sql;
    }
    // History is saved in the background, so reading the file before the saves are done could miss
    // the last statements and let a leak pass.
    ASSERT_TRUE(waitForSaves(*studio.model));
    // The raw text is searched rather than the parsed entries, so a secret is found in whichever
    // field of the file it ends up, not only in the SQL.
    const std::string history = vorn::test::readFile(studio.store->historyURL());
    const std::string log = logText(studio);
    for (const Case &c : cases) {
        for (const std::string &secret : c.secrets) {
            EXPECT_EQ(history.find(secret), std::string::npos) << c.kind << ": " << c.sql << "\nleaves " << secret;
            EXPECT_EQ(log.find(secret), std::string::npos) << c.kind << ": " << secret << " in the log";
        }
    }
    // Here the parsed entries are used, because quotes inside a statement, as in "Client Secret",
    // may be escaped in the file and a raw search for the typed SQL would then fail.
    const auto kept = studio.store->loadHistory();
    for (const std::string &sql : ordinary) {
        // The comparison is for the whole statement. This is the counterweight to the searches
        // above: hiding every literal would satisfy those, but it would change 'plain text' or
        // 'carol' and fail here.
        EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [&](const auto &entry) { return entry.sql == sql; }))
            << "not kept as typed: " << sql;
    }
}

// Rows 1 to 3 are stored by the first cases, and the "error" cases at the end make the server fail
// on those stored values. Such a statement does not contain the secret itself; only the server's
// answer can bring it in.
TEST(DBStudioViewModelSecretClasses, PostgreSQL)
{
    VORN_REQUIRE_SERVICE(postgreSQLRunning(), "a PostgreSQL server");
    StudioFixture studio;
    auto profile = postgreSQLProfile();
    profile.id = UUID::random();
    profile.name = "PG";
    ASSERT_TRUE(connectWithPassword(studio, profile, envOr("PGPASSWORD")))
        << studio.model->context().toastMessage().value_or("");
    // A fresh name for each run keeps tables left by an aborted run, or used by a parallel one,
    // from clashing with this one.
    const std::string t = uniqueName("sc_acct");
    // The second table exists to refuse rows: its api_key is UNIQUE and its n must be above 0.
    // Copying row 1's password with n = -1 breaks the CHECK, and PostgreSQL's detail then lists
    // the failing row.
    const std::string u = t + "_uk";
    // Keep the order of this list. The "error" cases need the rows inserted by the "column" cases
    // before them, and the check after expectSecretsGone picks its statement by counting four back
    // from the end, which is the api_key::int cast. A case added at the end, or among the last
    // four, shifts that choice.
    const std::vector<Case> cases = {
        // Values bound to names that mean a secret.
        {"column",
         "INSERT INTO " + t +
             " (id, name, password, api_key) VALUES (1, 'ann', 'pgpw-s3cret1', 'sk_live_pg1'), "
             "(2, 'bob', 'pgpw-s3cret2', upper('sk_live_pg2'))",
         {"pgpw-s3cret1", "pgpw-s3cret2", "sk_live_pg1", "sk_live_pg2"}},
        {"column",
         "UPDATE " + t + " SET passwd = 'pgpasswd-s3cret3', name = 'ann2' WHERE id = 1",
         {"pgpasswd-s3cret3"}},
        {"quoted column",
         "INSERT INTO " + t +
             " (id, \"Client Secret\", private_key) SELECT 3, 'pgcs-s3cret4', "
             "E'pgpk-s3cret5' || 'x'",
         {"pgcs-s3cret4", "pgpk-s3cret5"}},
        {"column in a condition",
         "SELECT id FROM " + t + " WHERE api_key = 'sk_live_pgwhere' AND id > 0",
         {"sk_live_pgwhere"}},
        {"setting", "SET app.passphrase = 'pgset-s3cret6'", {"pgset-s3cret6"}},
        {"setting", "SET SESSION app.api_token TO 'pgsetto-s3cret7'", {"pgsetto-s3cret7"}},
        {"setting", "SELECT set_config('app.api_token', 'pgcfg-s3cret8', false)", {"pgcfg-s3cret8"}},
        {"option",
         "ALTER SERVER nosuch_server OPTIONS (ADD \"password\" 'pgopt-s3cret9', token 'pgopt-s3cret10')",
         {"pgopt-s3cret9", "pgopt-s3cret10"}},
        // The user part of URLs.
        {"URL", "SELECT 'https://pgurltoken-s3cret11@example.invalid/x.csv' AS u", {"pgurltoken-s3cret11"}},
        {"URL",
         "COPY " + t + " TO PROGRAM 'git push https://pggittoken-s3cret12@127.0.0.1:1/r.git'",
         {"pggittoken-s3cret12"}},
        // Credentials on command lines the server would run.
        {"command line",
         "COPY " + t + " FROM PROGRAM 'REDISCLI_AUTH=pgenv-s3cret13 redis-cli -p 1 GET x'",
         {"pgenv-s3cret13"}},
        {"command line",
         "COPY " + t + " FROM PROGRAM 'exit 3; redis-cli -p 1 -a pgcli-s3cret14 GET x'",
         {"pgcli-s3cret14"}},
        {"command line", "COPY " + t + " TO PROGRAM 'gpg --batch --passphrase pggpg-s3cret15 -c'", {"pggpg-s3cret15"}},
        {"command line",
         "COPY " + t + " TO PROGRAM 'openssl enc -aes-256-cbc -k pgssl-s3cret16 -out /dev/null'",
         {"pgssl-s3cret16"}},
        {"command line", "COPY " + t + " TO PROGRAM 'zip -P pgzip-s3cret17 /dev/null -'", {"pgzip-s3cret17"}},
        {"command line",
         "COPY " + t + " TO PROGRAM 'smbclient //h/s -U app%pgsmb-s3cret18 -c \"put - x\"'",
         {"pgsmb-s3cret18"}},
        // Keys handed to encryption and HMAC functions.
        {"key", "SELECT encode(hmac('data', 'pghmac-s3cret19', 'sha256'), 'hex')", {"pghmac-s3cret19"}},
        {"key", "SELECT pgp_sym_encrypt('data', 'pgpgp-s3cret20')", {"pgpgp-s3cret20"}},
        {"key", "SELECT pgp_sym_decrypt('\\x00'::bytea, 'pgpgp-s3cret21')", {"pgpgp-s3cret21"}},
        {"key", "SELECT encrypt('d'::bytea, 'pgenc-s3cret22'::bytea, 'aes')", {"pgenc-s3cret22"}},
        {"key", "SELECT encrypt_iv('d'::bytea, lower('PGIV-S3CRET23')::bytea, 'x'::bytea, 'aes')", {"PGIV-S3CRET23"}},
        {"key", "SELECT crypt('pgcrypt-s3cret24', 'xx')", {"pgcrypt-s3cret24"}},
        // Server errors that quote stored values.
        {"error", "SELECT api_key::int FROM " + t + " WHERE id = 1", {"sk_live_pg1"}},
        {"error", "INSERT INTO " + u + " SELECT api_key, 1 FROM " + t + " WHERE id = 2", {"sk_live_pg2"}},
        {"error", "INSERT INTO " + u + " SELECT password, -1 FROM " + t + " WHERE id = 1", {"pgpw-s3cret1"}},
        {"error", "SELECT to_date(private_key, 'YYYY') FROM " + t + " WHERE id = 3", {"pgpk-s3cret5"}},
    };
    expectSecretsGone(studio,
                      {"CREATE TABLE " + t +
                           " (id int, name text, password text, passwd text, api_key text, "
                           "private_key text, \"Client Secret\" text)",
                       "CREATE TABLE " + u + " (api_key text UNIQUE, n int CHECK (n > 0))",
                       "INSERT INTO " + u + " (api_key, n) VALUES (upper('sk_live_pg2'), 1)"},
                      cases,
                      {"SELECT name, 'plain text' AS note FROM " + t + " WHERE id = 1",
                       "UPDATE " + t + " SET name = 'carol' WHERE id = 2",
                       "SELECT encode('abc'::bytea, 'hex'), 'https://example.com/a?b=1' AS u",
                       "INSERT INTO " + t + " (id, name) VALUES (5, 'dave')"});
    // Unguarded, the server's answer repeats the stored key: the tab shows it whole.
    ASSERT_TRUE(runSQL(studio, cases[cases.size() - 4].sql));
    // runSQL used the active tab, so the server's answer to the repeated cast is found in this
    // same tab.
    const auto tab = studio.model->workbench().activeQueryTab();
    ASSERT_TRUE(tab && tab->errorMessage);
    // Shows that there was something to hide. Row 1 holds 'sk_live_pg1', which is no integer, and
    // PostgreSQL quotes it in the cast error. If the server did not quote it, the search for this
    // secret after the error case would prove nothing.
    EXPECT_NE(tab->errorMessage->find("sk_live_pg1"), std::string::npos) << *tab->errorMessage;
    // Cleanup only, so the result is ignored. An ASSERT that fails earlier in this test skips it
    // and leaves the tables behind.
    runSQL(studio, "DROP TABLE IF EXISTS " + t + ", " + u);
}

TEST(DBStudioViewModelSecretClasses, MariaDB)
{
    VORN_REQUIRE_SERVICE(mariaDBRunning(), "a MariaDB server");
    StudioFixture studio;
    auto profile = mariaDBProfile();
    profile.id = UUID::random();
    profile.name = "My";
    ASSERT_TRUE(connectWithPassword(studio, profile, envOr("MYSQL_PWD")))
        << studio.model->context().toastMessage().value_or("");
    const std::string t = uniqueName("sc_acct");
    // The last three cases depend on the rows above them: row 1 supplies a key that collides when
    // copied to id 9, row 2 has its text key written into the integer id, and row 3, stored by
    // REPLACE, supplies a password as an id. Changing an id or a value above changes what these
    // errors quote.
    const std::vector<Case> cases = {
        {"column",
         "INSERT INTO " + t + " (id, name, password, api_key) VALUES (1, 'ann', 'mypw-s3cret1', 'sk_live_my1')",
         {"mypw-s3cret1", "sk_live_my1"}},
        {"column",
         "INSERT INTO " + t + " SET id = 2, passwd = 'mypasswd-s3cret2', api_key = 'sk_live_my2'",
         {"mypasswd-s3cret2", "sk_live_my2"}},
        {"column", "UPDATE " + t + " SET `private_key` = _utf8mb4'mypk-s3cret3' WHERE id = 1", {"mypk-s3cret3"}},
        {"quoted column",
         "REPLACE INTO " + t + " (id, `api_key`, `password`) VALUES (3, 'sk_live_my3', 'mypw-s3cret4')",
         {"sk_live_my3", "mypw-s3cret4"}},
        {"setting", "SET @api_token = 'myvar-s3cret5'", {"myvar-s3cret5"}},
        {"setting", "SET @db_password := 'myvar-s3cret6', @x = 1", {"myvar-s3cret6"}},
        {"URL", "SELECT LOAD_FILE('https://mytoken-s3cret7@example.invalid/x') AS f", {"mytoken-s3cret7"}},
        {"key", "SELECT AES_ENCRYPT('x', 'myaes-s3cret8')", {"myaes-s3cret8"}},
        {"key", "SELECT DES_ENCRYPT('x', 'mydes-s3cret9')", {"mydes-s3cret9"}},
        {"key", "SELECT HEX(AES_DECRYPT(UNHEX('00'), SHA2('myaes-s3cret10', 256)))", {"myaes-s3cret10"}},
        {"key", "SELECT ENCODE('x', 'myenc-s3cret11')", {"myenc-s3cret11"}},
        {"error", "INSERT INTO " + t + " (id, api_key) SELECT 9, api_key FROM " + t + " WHERE id = 1", {"sk_live_my1"}},
        {"error", "UPDATE " + t + " SET id = api_key WHERE id = 2", {"sk_live_my2"}},
        {"error", "INSERT INTO " + t + " (id) SELECT password FROM " + t + " WHERE id = 3", {"mypw-s3cret4"}},
    };
    // api_key is varchar(64) rather than text so that it can carry a UNIQUE key without a prefix
    // length; the copy to id 9 needs that key in order to fail.
    expectSecretsGone(studio,
                      {"CREATE TABLE " + t +
                       " (id int PRIMARY KEY, name text, password text, passwd text, "
                       "api_key varchar(64) UNIQUE, private_key text)"},
                      cases,
                      {"SELECT name, 'plain text' AS note FROM " + t + " WHERE id = 1",
                       "UPDATE " + t + " SET name = 'carol' WHERE id = 2",
                       "INSERT INTO " + t + " (id, name) VALUES (5, 'dave')"});
    runSQL(studio, "DROP TABLE IF EXISTS " + t);
}

// Needs no server: both databases are files in the fixture's directory. One studio serves both
// halves, so the second check also reads history and log after the SQLite statements have run.
TEST(DBStudioViewModelSecretClasses, SQLiteAndDuckDB)
{
    StudioFixture studio;
    DatabaseConnectionProfile lite;
    lite.id = UUID::random();
    lite.name = "Lite";
    lite.engine = DatabaseEngine::sqlite;
    lite.filePath = (studio.dir / "app.sqlite").string();
    ASSERT_TRUE(studio.addAndConnect(lite)) << studio.model->context().toastMessage().value_or("");
    // In the "named pair" case the telling name is itself a value: 'smtp_password' in k marks the
    // value in v as secret. The ordinary statement writes 'colour' and 'blue' to the same columns
    // and must stay whole, so hiding by column alone would not do.
    expectSecretsGone(
        studio,
        {"CREATE TABLE acct (id INTEGER PRIMARY KEY, name TEXT, password TEXT, \"api key\" TEXT)",
         "CREATE TABLE kv (k TEXT, v TEXT)"},
        {{"column", "INSERT INTO acct (id, name, password) VALUES (1, 'ann', 'litepw-s3cret1')", {"litepw-s3cret1"}},
         {"quoted column", "UPDATE acct SET \"api key\" = 'sk_live_lite2' || '' WHERE id = 1", {"sk_live_lite2"}},
         {"named pair", "INSERT INTO kv (k, v) VALUES ('smtp_password', 'litekv-s3cret3')", {"litekv-s3cret3"}},
         {"URL", "SELECT 'postgres://litetoken-s3cret4@db.invalid/app' AS url", {"litetoken-s3cret4"}}},
        {"SELECT name, 'plain' FROM acct WHERE id = 1", "INSERT INTO kv (k, v) VALUES ('colour', 'blue')"});

    // Declared at test scope so that whatever reachDuckDB puts into it lasts until the last DuckDB
    // statement has run.
    std::optional<vorn::test::ScopedEnv> path;
    reachDuckDB(path);
    // Without the DuckDB binary the test ends here as passed, on the strength of the SQLite half,
    // and is not reported as skipped.
    if (!CLIProcessDatabaseDriver::locateBinary(DatabaseEngine::duckdb)) {
        return;
    }
    DatabaseConnectionProfile duck;
    duck.id = UUID::random();
    duck.name = "Duck";
    duck.engine = DatabaseEngine::duckdb;
    duck.filePath = (studio.dir / "app.duckdb").string();
    // Goes straight to the driver and not through the workbench, before the studio connects. The
    // table therefore exists already, and the setup list below is empty.
    CLIProcessDatabaseDriver().executeQuery({duck, std::nullopt}, "CREATE TABLE d (id int, api_key varchar)");
    ASSERT_TRUE(studio.addAndConnect(duck)) << studio.model->context().toastMessage().value_or("");
    // The first case stores 'sk_live_duck1', and the last one fails when casting that stored text
    // to an integer.
    expectSecretsGone(
        studio, {},
        {{"column", "INSERT INTO d (id, api_key) VALUES (1, 'sk_live_duck1')", {"sk_live_duck1"}},
         {"URL", "SELECT * FROM read_csv('https://ducktoken-s3cret2@127.0.0.1:1/x.csv')", {"ducktoken-s3cret2"}},
         {"error", "SELECT CAST(api_key AS INTEGER) FROM d", {"sk_live_duck1"}}},
        {"SELECT id, 'plain' FROM d"});
}

// Sends the same commands along two paths, first the Redis console and then the workbench, and
// checks the transcript, the files and the history held in memory.
TEST(DBStudioViewModelSecretClasses, RedisHashFieldsAndKeysNamedLikeSecrets)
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
    // Indexes start at 0, so the server must be configured with at least 41 databases; Redis has
    // 16 by default.
    profile.redisDBIndex = 40;
    ASSERT_TRUE(connectWithPassword(studio, profile, envOr("REDIS_PASSWORD")))
        << studio.model->context().toastMessage().value_or("");
    auto &redis = studio.model->redis();
    const std::string k = uniqueName("sc");
    // In a hash command the field name decides, so 'name ann' is ordinary beside 'password
    // redispw-s3cret1'. In a string command the key decides: of the two pairs in MSET, only the
    // one whose key ends in db_password lists a secret. Every key used here must also be in the
    // DEL at the end.
    const std::vector<Case> cases = {
        {"hash field",
         "HSET " + k + ":user:1 name ann password redispw-s3cret1 api_key rediskey-s3cret2",
         {"redispw-s3cret1", "rediskey-s3cret2"}},
        {"hash field", "HMSET " + k + ":user:2 passphrase \"redis pp-s3cret3\" name bob", {"redis pp-s3cret3"}},
        {"hash field", "HSETNX " + k + ":user:3 \"Private Key\" redispk-s3cret4", {"redispk-s3cret4"}},
        {"key", "SET " + k + ":app:api_token redistok-s3cret5 EX 60", {"redistok-s3cret5"}},
        {"key", "MSET " + k + ":a 1 " + k + ":db_password redismset-s3cret6", {"redismset-s3cret6"}},
        {"key", "SETEX " + k + ":session:token 60 redissetex-s3cret7", {"redissetex-s3cret7"}},
        // Words of other languages and short forms.
        {"hash field",
         "HSET " + k + ":user:5 pw redispw-s3cret8 parola redisparola-s3cret9 \"şifre\" redissifre-s3cret10",
         {"redispw-s3cret8", "redisparola-s3cret9", "redissifre-s3cret10"}},
        {"key", "SET " + k + ":user:5:totp_seed redisseed-s3cret11", {"redisseed-s3cret11"}},
        {"key", "SET " + k + ":user:5:session_id redissid-s3cret12 EX 60", {"redissid-s3cret12"}},
    };
    for (const Case &c : cases) {
        // The command is taken from the console's input, so it must be set before each run.
        redis.setRedisRawCommandInput(c.sql);
        ASSERT_TRUE(runToCompletion([&](auto done) { redis.runRawRedisCommand(std::move(done)); })) << c.sql;
    }
    // Read before expectSecretsGone sends the commands again through the workbench, so this copy
    // covers the console runs alone.
    const std::string transcript = redis.redisRawCommandOutput();
    const std::string ordinary = "HSET " + k + ":user:4 name carol colour blue";
    // The cases run a second time here. That does no harm: HSETNX finds its field already present
    // and leaves it, and the other commands write the same values again.
    expectSecretsGone(studio, {}, cases, {ordinary});
    // expectSecretsGone looked at the saved file; this is the list the workbench holds in memory,
    // which could still carry the typed text even when the file does not.
    const auto &history = studio.model->workbench().history();
    for (const Case &c : cases) {
        for (const std::string &secret : c.secrets) {
            EXPECT_EQ(transcript.find(secret), std::string::npos) << secret << " in\n" << transcript;
            for (const auto &entry : history) {
                EXPECT_EQ(entry.sql.find(secret), std::string::npos) << entry.sql;
            }
        }
    }
    // The server stored what was typed: the values were hidden, not changed.
    RedisClient direct(profile.host, profile.port, false, 10);
    direct.connect();
    // A password-protected server refuses other commands until AUTH has succeeded, so this comes
    // before SELECT and HGET.
    direct.auth(std::nullopt, envOr("REDIS_PASSWORD"));
    // A new connection starts in database 0; without this the HGET would miss the keys and the DEL
    // would leave them behind.
    direct.sendCommand({"SELECT", std::to_string(profile.redisDBIndex)});
    // A missing field turns into an empty string and fails the comparison, so this catches both a
    // lost value and one replaced by its hidden form.
    EXPECT_EQ(direct.sendCommand({"HGET", k + ":user:1", "password"}).stringValue().value_or(""), "redispw-s3cret1");
    // DEL passes over keys that are already gone, such as those stored with a 60-second expiry.
    direct.sendCommand({"DEL", k + ":user:1", k + ":user:2", k + ":user:3", k + ":user:4", k + ":app:api_token",
                        k + ":a", k + ":db_password", k + ":session:token", k + ":user:5", k + ":user:5:totp_seed",
                        k + ":user:5:session_id"});
    studio.model->connections().prepareForTermination();
}

// A failed commit of staged edits is logged; the server's message quotes the row that failed.
class DBStudioViewModelSecretClassesStaged : public ::testing::TestWithParam<DatabaseEngine> {};

// Makes two commits fail on purpose, one on the UNIQUE key and one on the CHECK, and then looks in
// the log for the keys of the refused rows.
TEST_P(DBStudioViewModelSecretClassesStaged, FailedCommitLogsNoRowValue)
{
    const bool postgres = GetParam() == DatabaseEngine::postgresql;
    VORN_REQUIRE_SERVICE(postgres ? postgreSQLRunning() : mariaDBRunning(), "a database server");
    StudioFixture studio;
    auto profile = postgres ? postgreSQLProfile() : mariaDBProfile();
    profile.id = UUID::random();
    profile.name = "Server";
    ASSERT_TRUE(connectWithPassword(studio, profile, envOr(postgres ? "PGPASSWORD" : "MYSQL_PWD")))
        << studio.model->context().toastMessage().value_or("");
    auto &model = *studio.model;
    const std::string t = uniqueName("sc_staged");
    // The constraints are what make the commits fail; with n NOT NULL, each staged row has to
    // supply n.
    ASSERT_TRUE(runSQL(studio, "CREATE TABLE " + t + " (id int PRIMARY KEY, api_key varchar(64) UNIQUE, " +
                                   "n int NOT NULL CHECK (n > 0))"));
    ASSERT_TRUE(runSQL(studio, "INSERT INTO " + t + " (id, api_key, n) VALUES (1, 'sk_live_stagedkey1', 1)"));
    // stageNewRow takes no table name, so the table selected here is the one the staged rows
    // belong to.
    ASSERT_TRUE(runToCompletion([&](auto done) { model.browser().selectTable(t, std::move(done)); }, 30s));
    // Returns whether the commit finished in time. Both commits finish and fail, so the failure
    // itself is read from the toast.
    const auto commit = [&] {
        return runToCompletion([&](auto done) { model.stagedEdits().requestCommitStagedChanges(std::move(done)); },
                               30s);
    };
    // A duplicate of the stored key, then a row the check refuses.
    model.stagedEdits().stageNewRow({{"id", "2"}, {"api_key", "sk_live_stagedkey1"}, {"n", "1"}});
    ASSERT_TRUE(commit());
    EXPECT_TRUE(model.context().toastIsError());
    // Drops the refused row. If it stayed staged, the next commit would carry it too and could
    // fail on the duplicate again without reaching the CHECK.
    model.stagedEdits().discardStagedChanges();
    // The id and the key are both new, so only n = -1 can be refused. PostgreSQL's detail for a
    // broken CHECK lists the whole failing row, including this key.
    model.stagedEdits().stageNewRow({{"id", "3"}, {"api_key", "sk_live_stagedkey2"}, {"n", "-1"}});
    ASSERT_TRUE(commit());
    EXPECT_TRUE(model.context().toastIsError());
    model.stagedEdits().discardStagedChanges();
    runSQL(studio, "DROP TABLE IF EXISTS " + t);

    const std::string log = logText(studio);
    // Stops the test if the failure was not logged at all, since the two searches below would then
    // pass on a log with nothing to find.
    ASSERT_NE(log.find("Staged commit failed"), std::string::npos) << log;
    // Both servers name the repeated value in their duplicate-key message, so this key would show
    // if the message were logged as received.
    EXPECT_EQ(log.find("sk_live_stagedkey1"), std::string::npos) << log;
    EXPECT_EQ(log.find("sk_live_stagedkey2"), std::string::npos) << log;
    // The kind of the failure stays.
    EXPECT_NE(log.find(postgres ? "duplicate key" : "Duplicate entry"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Servers, DBStudioViewModelSecretClassesStaged,
                         ::testing::Values(DatabaseEngine::postgresql, DatabaseEngine::mysql),
                         [](const ::testing::TestParamInfo<DatabaseEngine> &param) {
                             // Becomes the suffix of the test's name. Any engine other than
                             // PostgreSQL maps to "MariaDB", so a third value in the list above
                             // would produce a repeated name, which GoogleTest rejects.
                             return param.param == DatabaseEngine::postgresql ? "PG" : "MariaDB";
                         });

} // namespace
} // namespace vorndb::test
