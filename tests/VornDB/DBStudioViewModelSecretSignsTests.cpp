// Statements that carry a secret in a shape no rule names (a value reaching a secret's column indirectly,
// a credential without a name beside it, a credential setting), run through the studio on the real engines:
// with any sign of a secret, every literal and comment is masked, so the secret's bytes reach no file the
// program writes under the home, XDG and temporary folders. Statements without a sign are kept as typed,
// and run again when loaded back.
#include "StudioServerSupport.h"
#include "StudioTestSupport.h"

#include "VornDBCore/Models/Base64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vorndb::test {
namespace {

using namespace std::chrono_literals;

struct Case {
    std::string kind;
    std::string sql;
    std::string secret;
};

std::string hex(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The folders the program may write to: home, the XDG folders, the temporary folder (private to the test),
// and the store's folder. The databases themselves hold what the statements wrote, so their files (a
// database's path, and its journal beside it) are not read.
class WrittenFiles {
public:
    WrittenFiles() : tmp_("TMPDIR", tmpDir_.path().string()) {}

    void expectNoTrace(const std::vector<std::filesystem::path> &more, const std::vector<Case> &cases,
                       bool masked = true, const std::vector<std::filesystem::path> &databases = {}) const
    {
        std::vector<std::filesystem::path> roots = more;
        roots.push_back(tmpDir_.path());
        for (const char *variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            if (const char *value = std::getenv(variable)) {
                roots.emplace_back(value);
            }
        }
        std::string all;
        for (const auto &root : roots) {
            std::error_code error;
            for (auto it = std::filesystem::recursive_directory_iterator(root, error);
                 !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
                const std::string file = it->path().string();
                const bool database = std::any_of(databases.begin(), databases.end(),
                                                  [&](const auto &path) { return file.starts_with(path.string()); });
                if (it->is_regular_file() && !database) {
                    std::ifstream in(it->path(), std::ios::binary);
                    std::ostringstream bytes;
                    bytes << in.rdbuf();
                    all += bytes.str();
                    all += '\n';
                }
            }
        }
        if (masked) {
            ASSERT_NE(all.find("[REDACTED]"), std::string::npos) << "nothing was masked";
        }
        for (const Case &c : cases) {
            const std::string &s = c.secret;
            EXPECT_EQ(all.find(s), std::string::npos) << c.kind << ": " << c.sql;
            EXPECT_EQ(all.find(hex(s)), std::string::npos) << c.kind << " in hex";
            EXPECT_EQ(all.find(base64Encode({reinterpret_cast<const std::uint8_t *>(s.data()), s.size()})),
                      std::string::npos)
                << c.kind << " in base64";
            for (std::size_t at = 0; at + 12 <= s.size(); ++at) {
                if (all.find(s.substr(at, 12)) != std::string::npos) {
                    ADD_FAILURE() << c.kind << ": " << c.sql << "\nleaves " << s.substr(at, 12);
                    break;
                }
            }
        }
    }

private:
    vorn::test::TempDir tmpDir_;
    vorn::test::ScopedEnv tmp_;
};

bool runSQL(StudioFixture &studio, const std::string &sql)
{
    auto &workbench = studio.model->workbench();
    return runToCompletion([&](auto done) { workbench.executeSQL(sql, workbench.activeQueryTabID(), std::move(done)); },
                           30s);
}

bool connectWithPassword(StudioFixture &studio, DatabaseConnectionProfile profile,
                         const std::optional<std::string> &password)
{
    saveWithPassword(*studio.model, profile, password);
    if (studio.model->context().toastIsError()) {
        return false;
    }
    return runToCompletion([&](auto done) { studio.model->connections().connect(profile, std::move(done)); }, 30s) &&
           studio.model->connections().activeConnectionID() == profile.id;
}

// Runs the setup and the cases, then the ordinary statements; the ordinary ones are kept as typed, and each,
// loaded back from the saved history into the tab, runs again without an error.
void runAll(StudioFixture &studio, const std::vector<std::string> &setup, const std::vector<Case> &cases,
            const std::vector<std::string> &ordinary)
{
    auto &workbench = studio.model->workbench();
    for (const std::string &sql : setup) {
        ASSERT_TRUE(runSQL(studio, sql)) << sql;
        ASSERT_TRUE(workbench.history().front().succeeded) << sql << ": " << *workbench.history().front().errorMessage;
    }
    // A schema read after the setup, as the sidebar has it when the user types.
    ASSERT_TRUE(runToCompletion([&](auto done) { studio.model->browser().refreshSchema(std::move(done)); }, 30s));
    for (const Case &c : cases) {
        ASSERT_TRUE(runSQL(studio, c.sql)) << c.sql;
    }
    for (const std::string &sql : ordinary) {
        ASSERT_TRUE(runSQL(studio, sql)) << sql;
    }
    ASSERT_TRUE(waitForSaves(*studio.model));
    const auto kept = studio.store->loadHistory();
    for (const std::string &sql : ordinary) {
        const auto entry = std::find_if(kept.begin(), kept.end(), [&](const auto &e) { return e.sql == sql; });
        ASSERT_NE(entry, kept.end()) << "not kept as typed: " << sql;
        workbench.setQueryTabSQL(workbench.activeQueryTabID(), entry->sql);
        ASSERT_TRUE(runSQL(studio, workbench.currentQueryTab()->sql));
        EXPECT_TRUE(workbench.history().front().succeeded)
            << sql << ": " << workbench.history().front().errorMessage.value_or("");
    }
    ASSERT_TRUE(waitForSaves(*studio.model));
}

std::filesystem::path logFolder(StudioFixture &studio)
{
    studio.model->context().logger().flush();
    return studio.model->context().logger().currentLogFileURL().parent_path();
}

TEST(DBStudioViewModelSecretSigns, PostgreSQL)
{
    VORN_REQUIRE_SERVICE(postgreSQLRunning(), "a PostgreSQL server");
    WrittenFiles files;
    StudioFixture studio;
    auto profile = postgreSQLProfile();
    profile.id = UUID::random();
    profile.name = "PG";
    ASSERT_TRUE(connectWithPassword(studio, profile, envOr("PGPASSWORD")))
        << studio.model->context().toastMessage().value_or("");
    const std::string t = uniqueName("ss_acct");
    const std::string users = uniqueName("ss_users");
    const std::vector<Case> cases = {
        {"row", "UPDATE " + t + " SET (password, note) = ('pgA1-row-s3cret', 'x') WHERE id = 1", "pgA1-row-s3cret"},
        {"from values",
         "UPDATE " + t + " SET password = v.pw FROM (VALUES (1, 'pgA2-values-s3cret')) v(id, pw) WHERE " + t +
             ".id = v.id",
         "pgA2-values-s3cret"},
        {"union branch", "INSERT INTO " + t + " (id, password) SELECT 2, 'x' UNION ALL SELECT 3, 'pgA3-union-s3cret'",
         "pgA3-union-s3cret"},
        {"cte",
         "WITH s(id, p) AS (VALUES (4, 'pgA4-cte-s3cret')) INSERT INTO " + t + " (id, password) SELECT id, p FROM s",
         "pgA4-cte-s3cret"},
        {"unnamed columns", "INSERT INTO " + users + " VALUES (13, 'eve', 'pgA5-unnamed-s3cret')",
         "pgA5-unnamed-s3cret"},
        {"case", "UPDATE " + t + " SET password = CASE WHEN id = 1 THEN 'pgA6-case-s3cret' ELSE password END",
         "pgA6-case-s3cret"},
        {"function argument", "UPDATE " + t + " SET password = md5(upper('pgA7-func-s3cret')) WHERE id = 2",
         "pgA7-func-s3cret"},
        {"jsonb_set",
         "UPDATE " + t + " SET creds = jsonb_set(creds, '{refresh_token}', '\"pgA8-jsonb-s3cret\"') WHERE id = 1",
         "pgA8-jsonb-s3cret"},
        {"json_object", "SELECT json_object('{password,pgA9-jsonobj-s3cret}')", "pgA9-jsonobj-s3cret"},
        {"bearer member", "SELECT '{\"bearer\": \"pgA10-member-s3cret\"}'::jsonb", "pgA10-member-s3cret"},
        {"in list", "SELECT id FROM " + t + " WHERE token IN ('pgA11-inlist-s3cret')", "pgA11-inlist-s3cret"},
        {"reversed", "SELECT id FROM " + t + " WHERE 'pgA12-reverse-s3cret' = api_key", "pgA12-reverse-s3cret"},
        {"like", "SELECT id FROM " + t + " WHERE password LIKE 'pgA13-like-s3cret%'", "pgA13-like-s3cret"},
        {"alias", "SELECT 'pgA14-alias-s3cret' AS password", "pgA14-alias-s3cret"},
        {"inside a name", "UPDATE " + t + " SET password_confirmation = 'pgA15-confirm-s3cret'",
         "pgA15-confirm-s3cret"},
        {"bearer text", "INSERT INTO " + t + " (id, note) VALUES (20, 'Bearer pgB1Tok3nAbCdEfGh1234')",
         "pgB1Tok3nAbCdEfGh1234"},
        {"jwt text",
         "INSERT INTO " + t + " (id, note) VALUES (21, 'eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJwZ0IyIn0.cGdCMi1qd3Qtc2lnbg')",
         "eyJzdWIiOiJwZ0IyIn0.cGdCMi1qd3Qtc2lnbg"},
        {"pem",
         "INSERT INTO " + t +
             " (id, note) VALUES (22, '-----BEGIN PRIVATE KEY-----\nMIIBpgB3pemS3cretBody\n-----END PRIVATE KEY-----')",
         "MIIBpgB3pemS3cretBody"},
        {"url joined", "SELECT 'postgres://app:' || 'pgB4-joined-s3cret' || '@db/app' AS dsn", "pgB4-joined-s3cret"},
        {"yaml", "INSERT INTO " + t + " (id, note) VALUES (23, 'aws_secret_access_key: pgB5-yaml-s3cret')",
         "pgB5-yaml-s3cret"},
        {"comment", "-- ALTER ROLE app PASSWORD 'pgB6-comment-s3cret'\nSELECT 1", "pgB6-comment-s3cret"},
        {"random key", "INSERT INTO " + t + " (id, note) VALUES (24, 'k_Q7pgWz3Rt8Lm2Nx5Vb9Kc4Hd6Jf1Sg0')",
         "Q7pgWz3Rt8Lm2Nx5Vb9Kc4Hd6Jf1Sg0"},
        {"passphrase command", "ALTER SYSTEM SET ssl_passphrase_command = 'echo pgC1-passcmd-s3cret'",
         "pgC1-passcmd-s3cret"},
        {"archive command", "ALTER SYSTEM SET archive_command = 'scp %p u@h:/a/%f # pgC2-arch-s3cret'",
         "pgC2-arch-s3cret"},
        {"copy data", "COPY " + t + " (id, password) FROM STDIN;\n30\tpgA16-copy-s3cret\n\\.\n", "pgA16-copy-s3cret"},
        {"error", "SELECT 'pgD1-error-s3cret'::int AS password", "pgD1-error-s3cret"},
    };
    runAll(studio,
           {"CREATE TABLE " + t +
                " (id int, note text, password text, password_confirmation text, creds jsonb DEFAULT '{}', "
                "token text, api_key text)",
            "INSERT INTO " + t + " (id, note) VALUES (1, 'a'), (2, 'b')",
            "CREATE TABLE " + users + " (id int, name text, password text)"},
           cases,
           {"SELECT id, 'plain text' AS note FROM " + t + " WHERE id = 1",
            "UPDATE " + t + " SET note = 'carol' WHERE id = 2 -- a fix",
            "SELECT encode('abc'::bytea, 'hex'), 'https://example.com/a?b=1' AS u"});
    runSQL(studio, "DROP TABLE IF EXISTS " + t + ", " + users);
    files.expectNoTrace({studio.store->historyURL().parent_path(), logFolder(studio)}, cases);
}

TEST(DBStudioViewModelSecretSigns, MariaDB)
{
    VORN_REQUIRE_SERVICE(mariaDBRunning(), "a MariaDB server");
    WrittenFiles files;
    StudioFixture studio;
    auto profile = mariaDBProfile();
    profile.id = UUID::random();
    profile.name = "My";
    ASSERT_TRUE(connectWithPassword(studio, profile, envOr("MYSQL_PWD")))
        << studio.model->context().toastMessage().value_or("");
    const std::string t = uniqueName("ss_acct");
    const std::vector<Case> cases = {
        {"variable", "SET @p := 'myA1-variable-s3cret'; UPDATE " + t + " SET password = @p WHERE id = 1",
         "myA1-variable-s3cret"},
        {"case", "UPDATE " + t + " SET password = CASE WHEN id = 1 THEN 'myA2-case-s3cret' ELSE password END",
         "myA2-case-s3cret"},
        {"unnamed columns", "INSERT INTO " + t + " VALUES (7, 'x', 'myA3-unnamed-s3cret')", "myA3-unnamed-s3cret"},
        {"reversed", "SELECT id FROM " + t + " WHERE 'myA4-reverse-s3cret' = password", "myA4-reverse-s3cret"},
        {"json", "SELECT JSON_OBJECT('jwt', 'myA5-jwtfield-s3cret')", "myA5-jwtfield-s3cret"},
        {"basic", "INSERT INTO " + t + " (id, note) VALUES (8, 'Basic bXlCMS1iYXNpYy1zM2NyZXQ=')",
         "bXlCMS1iYXNpYy1zM2NyZXQ"},
        {"block comment", "SELECT 1 /* GRANT ALL ON *.* TO a IDENTIFIED BY 'myB2-comment-s3cret' */",
         "myB2-comment-s3cret"},
        {"sst auth", "SET GLOBAL wsrep_sst_auth = 'sst:myC1-sstauth-s3cret'", "myC1-sstauth-s3cret"},
        {"error", "SELECT CAST('myD1-error-s3cret' AS DATE) + password FROM " + t, "myD1-error-s3cret"},
    };
    runAll(studio, {"CREATE TABLE " + t + " (id int, note text, password text)"}, cases,
           {"SELECT 'plain' AS note, 42", "INSERT INTO " + t + " (id, note) VALUES (5, 'dave') /* a new row */"});
    runSQL(studio, "DROP TABLE IF EXISTS " + t);
    files.expectNoTrace({studio.store->historyURL().parent_path(), logFolder(studio)}, cases);
}

TEST(DBStudioViewModelSecretSigns, SQLiteAndDuckDB)
{
    WrittenFiles files;
    StudioFixture studio;
    DatabaseConnectionProfile lite = sqliteProfile("Lite", studio.dir.path() / "app.sqlite");
    lite.id = UUID::random();
    ASSERT_TRUE(studio.addAndConnect(lite)) << studio.model->context().toastMessage().value_or("");
    std::vector<Case> cases = {
        {"unnamed columns", "INSERT INTO users VALUES (13, 'eve', 'liteA1-unnamed-s3cret')", "liteA1-unnamed-s3cret"},
        {"like", "SELECT id FROM users WHERE pass LIKE 'liteA2-like-s3cret%'", "liteA2-like-s3cret"},
        {"alias", "SELECT 'liteA3-alias-s3cret' AS password", "liteA3-alias-s3cret"},
        {"pragma key", "PRAGMA key = 'liteC1-key-s3cret'", "liteC1-key-s3cret"},
        {"pragma rekey", "PRAGMA rekey = 'liteC2-rekey-s3cret'", "liteC2-rekey-s3cret"},
        {"attach key", "ATTACH DATABASE ':memory:' AS o KEY 'liteC3-attach-s3cret'", "liteC3-attach-s3cret"},
        {"json path", "SELECT json_extract('{}', '$.liteA4-path-s3cret') AS token", "liteA4-path-s3cret"},
    };
    runAll(studio, {"CREATE TABLE users (id INTEGER PRIMARY KEY, name TEXT, pass TEXT)"}, cases,
           {"SELECT 'plain', 3.5 FROM users WHERE id = 1", "INSERT INTO users (name) VALUES ('dave')"});

    std::optional<vorn::test::ScopedEnv> path;
    if (reachDuckDB(path) && CLIProcessDatabaseDriver::locateBinary(DatabaseEngine::duckdb)) {
        DatabaseConnectionProfile duck;
        duck.id = UUID::random();
        duck.name = "Duck";
        duck.engine = DatabaseEngine::duckdb;
        duck.filePath = (studio.dir.path() / "app.duckdb").string();
        ASSERT_TRUE(studio.addAndConnect(duck)) << studio.model->context().toastMessage().value_or("");
        const std::vector<Case> duckCases = {
            {"struct", "SELECT {'password': 'duckA1-struct-s3cret'} AS s", "duckA1-struct-s3cret"},
            {"map", "SELECT MAP {'api_token': 'duckA2-map-s3cret'} AS m", "duckA2-map-s3cret"},
            {"by name", "INSERT INTO d BY NAME SELECT 1 AS id, 'duckA3-byname-s3cret' AS password",
             "duckA3-byname-s3cret"},
            {"header", "SELECT http_header('Authorization', 'Bearer duckB1-header-s3cret')", "duckB1-header-s3cret"},
        };
        runAll(studio, {"CREATE TABLE d (id int, password varchar)"}, duckCases, {"SELECT id, 'plain' FROM d"});
        cases.insert(cases.end(), duckCases.begin(), duckCases.end());
    }
    files.expectNoTrace({studio.store->historyURL().parent_path(), logFolder(studio)}, cases, true,
                        {studio.dir.path() / "app.sqlite", studio.dir.path() / "app.duckdb"});
}

// Staged edits write the values the user typed; a failed commit is logged with the server's message.
TEST(DBStudioViewModelSecretSigns, StagedCommitsOfSecretColumns)
{
    VORN_REQUIRE_SERVICE(postgreSQLRunning(), "a PostgreSQL server");
    WrittenFiles files;
    StudioFixture studio;
    auto profile = postgreSQLProfile();
    profile.id = UUID::random();
    profile.name = "PG";
    ASSERT_TRUE(connectWithPassword(studio, profile, envOr("PGPASSWORD")))
        << studio.model->context().toastMessage().value_or("");
    auto &model = *studio.model;
    const std::string t = uniqueName("ss_staged");
    ASSERT_TRUE(
        runSQL(studio, "CREATE TABLE " + t + " (id int PRIMARY KEY, password text UNIQUE, n int CHECK (n > 0))"));
    ASSERT_TRUE(runSQL(studio, "INSERT INTO " + t + " (id, n) VALUES (1, 1)"));
    ASSERT_TRUE(runToCompletion([&](auto done) { model.browser().selectTable(t, std::move(done)); }, 30s));
    const auto commit = [&] {
        return runToCompletion([&](auto done) { model.stagedEdits().requestCommitStagedChanges(std::move(done)); },
                               30s);
    };
    model.stagedEdits().stageNewRow({{"id", "2"}, {"password", "pgS1-staged-s3cret"}, {"n", "1"}});
    ASSERT_TRUE(commit());
    model.stagedEdits().stageNewRow({{"id", "3"}, {"password", "pgS1-staged-s3cret"}, {"n", "1"}});
    ASSERT_TRUE(commit());
    EXPECT_TRUE(model.context().toastIsError());
    model.stagedEdits().discardStagedChanges();
    model.stagedEdits().stageNewRow({{"id", "4"}, {"password", "pgS2-check-s3cret"}, {"n", "-1"}});
    ASSERT_TRUE(commit());
    model.stagedEdits().discardStagedChanges();
    runSQL(studio, "DROP TABLE IF EXISTS " + t);
    ASSERT_TRUE(waitForSaves(model));
    files.expectNoTrace({studio.store->historyURL().parent_path(), logFolder(studio)},
                        {{"staged duplicate", "", "pgS1-staged-s3cret"}, {"staged check", "", "pgS2-check-s3cret"}},
                        false);
}

} // namespace
} // namespace vorndb::test
