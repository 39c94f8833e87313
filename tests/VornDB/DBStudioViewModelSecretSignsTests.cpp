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

// The secret percent-encoded, as \x escapes and as its character codes.
std::vector<std::string> otherForms(std::string_view s)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string percent;
    std::string escapes;
    std::string codes;
    for (const unsigned char c : s) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.' || c == '~';
        percent += plain ? std::string(1, static_cast<char>(c)) : std::string{'%', digits[c >> 4], digits[c & 15]};
        escapes += std::string{'\\', 'x', digits[c >> 4], digits[c & 15]};
        codes += (codes.empty() ? "" : ",") + std::to_string(c);
    }
    return {percent, escapes, codes};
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
        // Every number written, in order: a secret's character codes show as a run of them however they
        // were joined (chr(112) || chr(97), CHAR(112, 97)).
        std::string numbers;
        for (std::size_t at = 0; at < all.size();) {
            if (all[at] < '0' || all[at] > '9') {
                ++at;
                continue;
            }
            const std::size_t end = std::min(all.find_first_not_of("0123456789", at), all.size());
            numbers += all.substr(at, end - at) + ",";
            at = end;
        }
        for (const Case &c : cases) {
            const std::string &s = c.secret;
            EXPECT_EQ(all.find(s), std::string::npos) << c.kind << ": " << c.sql;
            EXPECT_EQ(all.find(hex(s)), std::string::npos) << c.kind << " in hex";
            for (const std::string &form : otherForms(s)) {
                EXPECT_TRUE(form == s || all.find(form) == std::string::npos) << c.kind << " as " << form;
            }
            EXPECT_EQ(numbers.find("," + otherForms(s).back() + ","), std::string::npos)
                << c.kind << " as character codes: " << c.sql;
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

// The test server's PostgreSQL as a saved profile with its password, connected.
bool connectToPostgreSQL(StudioFixture &studio)
{
    auto profile = postgreSQLProfile();
    profile.id = UUID::random();
    profile.name = "PG";
    return connectWithPassword(studio, profile, envOr("PGPASSWORD"));
}

// The test server's MariaDB as a saved profile with its password, connected.
bool connectToMariaDB(StudioFixture &studio)
{
    auto profile = mariaDBProfile();
    profile.id = UUID::random();
    profile.name = "My";
    return connectWithPassword(studio, profile, envOr("MYSQL_PWD"));
}

TEST(DBStudioViewModelSecretSigns, PostgreSQL)
{
    VORN_REQUIRE_SERVICE(postgreSQLRunning(), "a PostgreSQL server");
    WrittenFiles files;
    StudioFixture studio;
    ASSERT_TRUE(connectToPostgreSQL(studio)) << studio.model->context().toastMessage().value_or("");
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
    ASSERT_TRUE(connectToMariaDB(studio)) << studio.model->context().toastMessage().value_or("");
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

// Staged edits write the values the user typed into columns whose names mean a secret, in English and
// in other languages; a failed commit is logged with the server's message.
TEST(DBStudioViewModelSecretSigns, StagedCommitsOfSecretColumns)
{
    VORN_REQUIRE_SERVICE(postgreSQLRunning(), "a PostgreSQL server");
    WrittenFiles files;
    StudioFixture studio;
    ASSERT_TRUE(connectToPostgreSQL(studio)) << studio.model->context().toastMessage().value_or("");
    auto &model = *studio.model;
    const std::string t = uniqueName("ss_staged");
    ASSERT_TRUE(runSQL(studio, "CREATE TABLE " + t +
                                   " (id int PRIMARY KEY, password text UNIQUE, parola text UNIQUE, \"şifre\" text, "
                                   "totp_seed text, n int CHECK (n > 0))"));
    ASSERT_TRUE(runSQL(studio, "INSERT INTO " + t + " (id, n) VALUES (1, 1)"));
    ASSERT_TRUE(runToCompletion([&](auto done) { model.browser().selectTable(t, std::move(done)); }, 30s));
    const auto commit = [&] {
        return runToCompletion([&](auto done) { model.stagedEdits().requestCommitStagedChanges(std::move(done)); },
                               30s);
    };
    int id = 2;
    for (const auto &[column, secret] : std::vector<std::pair<std::string, std::string>>{
             {"password", "pgS1-staged-s3cret"}, {"parola", "pgS3-parola-s3cret"}}) {
        SCOPED_TRACE(column);
        model.stagedEdits().stageNewRow({{"id", std::to_string(id++)}, {column, secret}, {"n", "1"}});
        ASSERT_TRUE(commit());
        model.stagedEdits().stageNewRow({{"id", std::to_string(id++)}, {column, secret}, {"n", "1"}});
        ASSERT_TRUE(commit());
        EXPECT_TRUE(model.context().toastIsError());
        model.stagedEdits().discardStagedChanges();
    }
    model.stagedEdits().stageNewRow({{"id", std::to_string(id)},
                                     {"password", "pgS2-check-s3cret"},
                                     {"şifre", "pgS4-sifre-s3cret"},
                                     {"totp_seed", "pgS5-seed-s3cret"},
                                     {"n", "-1"}});
    ASSERT_TRUE(commit());
    EXPECT_TRUE(model.context().toastIsError());
    model.stagedEdits().discardStagedChanges();
    runSQL(studio, "DROP TABLE IF EXISTS " + t);
    ASSERT_TRUE(waitForSaves(model));
    files.expectNoTrace({studio.store->historyURL().parent_path(), logFolder(studio)},
                        {{"staged duplicate", "", "pgS1-staged-s3cret"},
                         {"staged duplicate", "", "pgS3-parola-s3cret"},
                         {"staged check", "", "pgS2-check-s3cret"},
                         {"staged check", "", "pgS4-sifre-s3cret"},
                         {"staged check", "", "pgS5-seed-s3cret"}},
                        false);
}

// The cases, and the short pieces a secret was typed in: each piece alone must not be kept either.
std::vector<Case> withPieces(std::vector<Case> cases, const std::vector<std::string> &pieces)
{
    for (const std::string &piece : pieces) {
        cases.push_back({"piece", "", piece});
    }
    return cases;
}

std::string chrChain(std::string_view text, std::string_view call, std::string_view joiner)
{
    std::string out;
    for (const unsigned char c : text) {
        out += (out.empty() ? "" : std::string(joiner)) + std::string(call) + "(" + std::to_string(c) + ")";
    }
    return out;
}

std::string codeList(std::string_view text)
{
    std::string out;
    for (const unsigned char c : text) {
        out += (out.empty() ? "" : ",") + std::to_string(c);
    }
    return out;
}

// Secrets read by meaning, per class: literals written in another form than the value the server builds,
// names that mean a secret in other languages or as short forms, credentials in command lines and
// connection strings, and keys handed to functions and settings.
TEST(DBStudioViewModelSecretSigns, ByMeaningPostgreSQL)
{
    VORN_REQUIRE_SERVICE(postgreSQLRunning(), "a PostgreSQL server");
    WrittenFiles files;
    StudioFixture studio;
    ASSERT_TRUE(connectToPostgreSQL(studio)) << studio.model->context().toastMessage().value_or("");
    const std::string t = uniqueName("sm_acct");
    const std::string url = "postgres://app:pgv3-escaped-s3cret@db/app";
    const std::vector<Case> cases = {
        // Literals read as the server reads them.
        {"joined pieces", "SELECT 'sk_live_' || 'pgV1Rk7p' || 'X2mQ9vLs' || '4TnB8wYc' AS k",
         "pgV1Rk7pX2mQ9vLs4TnB8wYc"},
        {"joined in a row",
         "INSERT INTO " + t + " (id, note) VALUES (40, 'sk_live_' || 'pgV2Qa8r' || 'Z3nW7kLp' || '5YcT2hGd')",
         "pgV2Qa8rZ3nW7kLp5YcT2hGd"},
        {"escape string", "SELECT E'postgres\\x3a//app\\x3apgV3-escaped-s3cret\\x40db/app' AS dsn",
         "pgv3-escaped-s3cret"},
        {"unicode escapes", "SELECT U&'postgres!003A//app!003ApgV4-uescape-s3cret!0040db/app' UESCAPE '!' AS dsn",
         "pgv4-uescape-s3cret"},
        {"chr chain", "SELECT " + chrChain(url, "chr", " || ") + " AS dsn", "pgv3-escaped-s3cret"},
        {"bytea hex", "SELECT convert_from('\\x" + hex("mysql://app:pgv5-bytea-s3cret@db") + "', 'UTF8')",
         "pgv5-bytea-s3cret"},
        {"bare alias", "SELECT 1 AS sk_live_pgV6Tq3mW8zLx5RbN2vKc7", "pgV6Tq3mW8zLx5RbN2vKc7"},
        {"quoted alias", "SELECT 1 AS \"sk_live_pgV7Hs4nQ9wMy6TcP3xLd8\"", "pgV7Hs4nQ9wMy6TcP3xLd8"},
        // Names that mean a secret.
        {"parola", "UPDATE " + t + " SET parola = 'pgw1-parola-s3cret' WHERE id = 1", "pgw1-parola-s3cret"},
        {"şifre", "UPDATE " + t + " SET \"şifre\" = 'pgw2-sifre-s3cret' WHERE id = 1", "pgw2-sifre-s3cret"},
        {"Passwort", "UPDATE " + t + " SET \"Passwort\" = 'pgw3-passwort-s3cret' WHERE id = 1", "pgw3-passwort-s3cret"},
        {"passcode", "INSERT INTO " + t + " (id, passcode) VALUES (41, 'pgw4-passcode-s3cret')",
         "pgw4-passcode-s3cret"},
        {"totp_seed", "SELECT id FROM " + t + " WHERE totp_seed = 'pgw5-totpseed-s3cret'", "pgw5-totpseed-s3cret"},
        {"пароль", "UPDATE " + t + " SET \"пароль\" = 'pgw6-parol-s3cret' WHERE id = 2", "pgw6-parol-s3cret"},
        {"mot_de_passe", "SELECT 'pgw7-mdp-s3cret' AS mot_de_passe", "pgw7-mdp-s3cret"},
        {"session_id", "UPDATE " + t + " SET session_id = 'pgw8-sessionid-s3cret' WHERE id = 2",
         "pgw8-sessionid-s3cret"},
        // Command lines and connection strings.
        {"lftp", "COPY " + t + " (note) FROM PROGRAM 'exit 3; lftp -u backup,pgx1-lftp-s3cret sftp://h -e \"cat x\"'",
         "pgx1-lftp-s3cret"},
        {"sqlcmd", "COPY " + t + " (note) FROM PROGRAM 'exit 3; sqlcmd -S db -U sa -P pgx2-sqlcmd-s3cret -Q x'",
         "pgx2-sqlcmd-s3cret"},
        {"mongoexport", "COPY " + t + " (note) FROM PROGRAM 'exit 3; mongoexport -u app -p pgx3-mongo-s3cret -c y'",
         "pgx3-mongo-s3cret"},
        {"oracle jdbc", "SELECT 'jdbc:oracle:thin:scott/pgx4-oracle-s3cret@//db:1521/ORCLPDB1' AS url",
         "pgx4-oracle-s3cret"},
        {"server options",
         "CREATE SERVER " + t +
             "_srv FOREIGN DATA WRAPPER oracle_fdw OPTIONS (dbserver "
             "'scott/pgx5-server-s3cret@ORCLPDB1')",
         "pgx5-server-s3cret"},
        {"pgpass", "INSERT INTO " + t + " (id, note) VALUES (42, 'db.internal:5432:app:app:pgx6-pgpass-s3cret')",
         "pgx6-pgpass-s3cret"},
        {"note", "INSERT INTO " + t + " (id, note) VALUES (43, 'mysql -h db -u app -ppgX7-note-s3cret app')",
         "pgx7-note-s3cret"},
        // Keys handed to functions and settings.
        {"md5", "SELECT md5('pgy1-md5-s3cret' || note) FROM " + t, "pgy1-md5-s3cret"},
        {"set_config", "SELECT set_config('myapp.aes_key', 'pgy2-aeskey-s3cret', false)", "pgy2-aeskey-s3cret"},
        {"setting", "SET myapp.totp_seed = 'pgy3-seed-s3cret'", "pgy3-seed-s3cret"},
        {"sha256", "SELECT sha256(convert_to('pgy4-sha-s3cret', 'UTF8'))", "pgy4-sha-s3cret"},
    };
    runAll(studio,
           {"CREATE TABLE " + t +
                " (id int, note text, parola text, \"şifre\" text, \"Passwort\" text, passcode text, totp_seed text, "
                "\"пароль\" text, session_id text)",
            "INSERT INTO " + t + " (id, note) VALUES (1, 'a'), (2, 'b')"},
           cases,
           {"SELECT passenger, pinned, compass FROM (SELECT 'Ann' AS passenger, true AS pinned, 'N' AS compass) s",
            "SELECT 'pass the salt' AS note, 'monkey' || 'keyboard' AS m, chr(65) || chr(66)",
            "SELECT count(*) AS session_count, 'sidebar' AS place FROM " + t + " WHERE note <> 'bypass'",
            "SELECT md5(note), set_config('app.page_size', '50', false) FROM " + t + " WHERE id = 1",
            "SELECT E'tab\\there', U&'caf\\00E9', $$dollar 'quoted'$$, 'Oturum açıldı' AS durum",
            "SELECT 'see docs/v2 or mailto:ann@example.com' AS contact, '12:30' AS hour",
            "UPDATE " + t + " SET note = 'Schlüsselwort: keyword' WHERE id = 2"});
    runSQL(studio, "DROP TABLE IF EXISTS " + t);
    files.expectNoTrace({studio.store->historyURL().parent_path(), logFolder(studio)},
                        withPieces(cases, {"pgV1Rk7p", "X2mQ9vLs", "4TnB8wYc", "pgV2Qa8r", "Z3nW7kLp", "5YcT2hGd"}));
}

TEST(DBStudioViewModelSecretSigns, ByMeaningMariaDB)
{
    VORN_REQUIRE_SERVICE(mariaDBRunning(), "a MariaDB server");
    WrittenFiles files;
    StudioFixture studio;
    ASSERT_TRUE(connectToMariaDB(studio)) << studio.model->context().toastMessage().value_or("");
    const std::string t = uniqueName("sm_acct");
    const std::string url = "mysql://app:myv2-char-s3cret@db/app";
    const std::vector<Case> cases = {
        {"concat", "SELECT CONCAT('sk_live_', 'myV1Rk7p', 'X2mQ9vLs', '4TnB8wYc') AS k", "myV1Rk7pX2mQ9vLs4TnB8wYc"},
        {"char chain", "SELECT CHAR(" + codeList(url) + " USING utf8mb4) AS dsn", "myv2-char-s3cret"},
        {"0x number", "INSERT INTO " + t + " (id, note) VALUES (40, 0x" + hex("sk_live_myV3Pq8sL2xN7vKd4RmT") + ")",
         "myV3Pq8sL2xN7vKd4RmT"},
        {"x string", "SELECT X'" + hex("mysql://app:myv4-xstring-s3cret@db") + "' AS dsn", "myv4-xstring-s3cret"},
        {"backslash escapes", "SELECT 'mysql\\:\\/\\/app\\:myv5-backslash-s3cret\\@db' AS dsn",
         "myv5-backslash-s3cret"},
        {"adjacent strings", "SELECT 'sk_live_myV6Wr' '3tYp9Lq2' 'Zx7cB4nM' AS k", "myV6Wr3tYp9Lq2Zx7cB4nM"},
        {"şifre", "UPDATE " + t + " SET `şifre` = 'myw1-sifre-s3cret' WHERE id = 1", "myw1-sifre-s3cret"},
        {"sifre", "INSERT INTO " + t + " (id, kullanici_sifresi) VALUES (41, 'myw2-sifresi-s3cret')",
         "myw2-sifresi-s3cret"},
        {"Kennwort", "UPDATE " + t + " SET Kennwort = 'myw3-kennwort-s3cret' WHERE id = 1", "myw3-kennwort-s3cret"},
        {"contraseña", "SELECT 'myw4-contrasena-s3cret' AS `contraseña`", "myw4-contrasena-s3cret"},
        {"user_pin", "UPDATE " + t + " SET user_pin = 'myw5-pin-s3cret' WHERE id = 2", "myw5-pin-s3cret"},
        {"note", "INSERT INTO " + t + " (id, note) VALUES (42, 'deploy: mysql -u app -pmyX1-note-s3cret -h db app')",
         "myx1-note-s3cret"},
        {"oracle", "INSERT INTO " + t + " (id, note) VALUES (43, 'scott/myx2-tns-s3cret@ORCLPDB1')", "myx2-tns-s3cret"},
        {"no scheme", "SELECT 'app:myx3-noscheme-s3cret@db.internal:3306/app' AS dsn", "myx3-noscheme-s3cret"},
        {"sha2", "SELECT SHA2(CONCAT('myy1-sha2-s3cret', note), 256) FROM " + t, "myy1-sha2-s3cret"},
        {"filekey", "SET GLOBAL file_key_management_filekey = 'myy2-filekey-s3cret'", "myy2-filekey-s3cret"},
        {"variable", "SET @db_pw = 'myy3-dbpw-s3cret'", "myy3-dbpw-s3cret"},
        {"md5", "SELECT MD5('myy4-md5-s3cret')", "myy4-md5-s3cret"},
    };
    runAll(studio,
           {"CREATE TABLE " + t +
                " (id int, note text, `şifre` text, kullanici_sifresi text, Kennwort text, user_pin text)",
            "INSERT INTO " + t + " (id, note) VALUES (1, 'a'), (2, 'b')"},
           cases,
           {"SELECT 'passenger' AS who, 'pinned' AS state, CONCAT('key', 'board') AS k",
            "SELECT CHAR(72, 105) AS hi, 0x414243 AS abc, X'4142' AS ab",
            "UPDATE " + t + " SET note = 'it''s a monkey' WHERE id = 2",
            "SELECT MD5(note), COUNT(*) AS session_count FROM " + t + " GROUP BY note",
            "SELECT 'run mysql -u app -p then type it' AS how, 'refs/heads/main@{1}' AS ref",
            "SELECT 'sidebar' 'compass' AS joined"});
    runSQL(studio, "DROP TABLE IF EXISTS " + t);
    files.expectNoTrace(
        {studio.store->historyURL().parent_path(), logFolder(studio)},
        withPieces(cases, {"myV1Rk7p", "X2mQ9vLs", "4TnB8wYc", "sk_live_myV6Wr", "3tYp9Lq2", "Zx7cB4nM"}));
}

TEST(DBStudioViewModelSecretSigns, ByMeaningSQLiteAndDuckDB)
{
    WrittenFiles files;
    StudioFixture studio;
    DatabaseConnectionProfile lite = sqliteProfile("Lite", studio.dir.path() / "app.sqlite");
    lite.id = UUID::random();
    ASSERT_TRUE(studio.addAndConnect(lite)) << studio.model->context().toastMessage().value_or("");
    const std::string url = "postgres://app:litev1-char-s3cret@db/app";
    std::vector<Case> cases = {
        {"char", "SELECT char(" + codeList(url) + ") AS dsn", "litev1-char-s3cret"},
        {"blob", "SELECT CAST(X'" + hex("mysql://app:litev2-blob-s3cret@db") + "' AS TEXT)", "litev2-blob-s3cret"},
        {"pieces", "SELECT 'sk_live_' || 'liteV3Rk' || '7pX2mQ9v' || 'Ls4TnB8w' AS k", "liteV3Rk7pX2mQ9vLs4TnB8w"},
        {"parola", "UPDATE users SET parola = 'litew1-parola-s3cret' WHERE id = 1", "litew1-parola-s3cret"},
        {"Schlüssel", "UPDATE users SET \"Schlüssel\" = 'litew2-schluessel-s3cret' WHERE id = 1",
         "litew2-schluessel-s3cret"},
        {"pw", "INSERT INTO users (id, pw) VALUES (7, 'litew3-pw-s3cret')", "litew3-pw-s3cret"},
        {"attach uri",
         "ATTACH 'file:" + (studio.dir.path() / "other.db").string() + "?mode=rwc&key=litey1-attach-s3cret' AS o",
         "litey1-attach-s3cret"},
        {"oracle", "SELECT 'scott/litex1-oracle-s3cret@//db:1521/svc' AS url", "litex1-oracle-s3cret"},
        {"sshpass", "INSERT INTO users (id, name) VALUES (8, 'sshpass -p litex2-sshpass-s3cret ssh h')",
         "litex2-sshpass-s3cret"},
    };
    runAll(studio,
           {"CREATE TABLE users (id INTEGER PRIMARY KEY, name TEXT, parola TEXT, \"Schlüssel\" TEXT, pw TEXT)",
            "INSERT INTO users (id, name) VALUES (1, 'ann')"},
           cases,
           {"SELECT 'compass' AS c, 'bypass' AS b, char(72, 105) AS hi FROM users WHERE id = 1",
            "INSERT INTO users (name) VALUES ('pass the salt')",
            "SELECT name, X'4142' FROM users WHERE name <> 'seeds'", "SELECT 'a' || 'b' || 'c' AS abc, 'Oturum' AS o",
            "SELECT 'see docs/v2 for details', '10:30:00'"});

    std::optional<vorn::test::ScopedEnv> path;
    if (reachDuckDB(path) && CLIProcessDatabaseDriver::locateBinary(DatabaseEngine::duckdb)) {
        DatabaseConnectionProfile duck;
        duck.id = UUID::random();
        duck.name = "Duck";
        duck.engine = DatabaseEngine::duckdb;
        duck.filePath = (studio.dir.path() / "app.duckdb").string();
        ASSERT_TRUE(studio.addAndConnect(duck)) << studio.model->context().toastMessage().value_or("");
        const std::string duckURL = "postgres://app:duckv1-chr-s3cret@db/app";
        const std::vector<Case> duckCases = {
            {"chr chain", "SELECT " + chrChain(duckURL, "chr", "||") + " AS dsn", "duckv1-chr-s3cret"},
            {"concat", "SELECT concat('sk_live_', 'duckV2Rk', '7pX2mQ9v', 'Ls4TnB8w') AS k",
             "duckV2Rk7pX2mQ9vLs4TnB8w"},
            {"variable", "SET VARIABLE db_pw = 'ducky1-dbpw-s3cret'", "ducky1-dbpw-s3cret"},
            {"sha256", "SELECT sha256('ducky2-sha-s3cret')", "ducky2-sha-s3cret"},
            {"pgpass", "SELECT 'db.internal:5432:app:app:duckx1-pgpass-s3cret' AS line", "duckx1-pgpass-s3cret"},
            {"senha", "INSERT INTO d (id, senha) VALUES (1, 'duckw1-senha-s3cret')", "duckw1-senha-s3cret"},
        };
        runAll(studio, {"CREATE TABLE d (id int, senha varchar)"}, duckCases,
               {"SELECT id, 'plain' AS note, md5(CAST(id AS VARCHAR)) FROM d",
                "SELECT chr(72) || chr(105) AS hi, 'keyboard' AS k",
                "SELECT concat('pin', 'ned') AS state, 'session_count' AS label",
                "SELECT 'mailto:ann@example.com' AS contact", "SELECT 42 AS answer, 'monkey' AS animal"});
        cases.insert(cases.end(), duckCases.begin(), duckCases.end());
    }
    files.expectNoTrace(
        {studio.store->historyURL().parent_path(), logFolder(studio)},
        withPieces(cases, {"liteV3Rk", "7pX2mQ9v", "Ls4TnB8w", "duckV2Rk"}), true,
        {studio.dir.path() / "app.sqlite", studio.dir.path() / "app.duckdb", studio.dir.path() / "other.db"});
}

} // namespace
} // namespace vorndb::test
