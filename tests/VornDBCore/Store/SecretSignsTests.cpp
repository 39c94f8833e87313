// A statement with any sign of a secret is kept with every literal and comment masked, whatever the shape
// that carries the secret; a statement without one keeps its literals.
#include "VornDBCore/Models/Base64.h"
#include "VornDBCore/Store/SecretRedactor.h"

#include <gtest/gtest.h>

#include <string>

namespace vorndb {
namespace {

using enum SQLDialect;

struct SignCase {
    const char *kind;
    SQLDialect dialect;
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

// The secret in none of the forms a reader could take it back from: as typed, in hex, in base64, or any
// run of 12 of its bytes.
void expectNoTrace(const std::string &kept, const std::string &secret, const std::string &what)
{
    EXPECT_EQ(kept.find(secret), std::string::npos) << what << "\n" << kept;
    EXPECT_EQ(kept.find(hex(secret)), std::string::npos) << what;
    EXPECT_EQ(kept.find(base64Encode({reinterpret_cast<const std::uint8_t *>(secret.data()), secret.size()})),
              std::string::npos)
        << what;
    for (std::size_t at = 0; at + 12 <= secret.size(); ++at) {
        EXPECT_EQ(kept.find(secret.substr(at, 12)), std::string::npos) << what << ": " << secret.substr(at, 12);
    }
}

TEST(SecretSigns, EveryLiteralOfAStatementWithASignIsMasked)
{
    const SignCase cases[] = {
        // A value reaches a secret's column other than by "column = value".
        {"row", postgresql, "UPDATE t SET (password, note) = ('pwA1-row-value', 'x') WHERE id = 1", "pwA1-row-value"},
        {"from values", postgresql,
         "UPDATE t SET password = v.pw FROM (VALUES (1, 'pwA2-from-values')) v(id, pw) WHERE t.id = v.id",
         "pwA2-from-values"},
        {"union branch", postgresql, "INSERT INTO t (id, password) SELECT 1, 'x' UNION ALL SELECT 2, 'pwA3-union-two'",
         "pwA3-union-two"},
        {"cte", postgresql,
         "WITH s(id, p) AS (VALUES (3, 'pwA4-cte-value')) INSERT INTO t (id, password) SELECT * FROM s",
         "pwA4-cte-value"},
        {"case", mysql, "UPDATE t SET password = CASE WHEN id = 1 THEN 'pwA5-case-then' ELSE 'x' END",
         "pwA5-case-then"},
        {"variable", mysql, "SET @p := 'pwA6-user-variable'; UPDATE t SET password = @p WHERE id = 1",
         "pwA6-user-variable"},
        {"function argument", postgresql, "UPDATE t SET password = md5(concat('pwA7-func', '-argument'))", "pwA7-func"},
        {"copy data", postgresql, "COPY t (id, password) FROM STDIN;\n1\tpwA8-copy-data-line\n\\.\nSELECT 1",
         "pwA8-copy-data-line"},
        {"copy data unnamed", postgresql, "COPY users FROM STDIN;\n1\teve\tpwA8b-copy-unnamed\n\\.",
         "pwA8b-copy-unnamed"},
        {"jsonb_set", postgresql, "UPDATE t SET creds = jsonb_set(creds, '{refresh_token}', '\"pwA9-jsonb-set\"')",
         "pwA9-jsonb-set"},
        {"json_object", postgresql, "SELECT json_object('{password,pwA10-json-object}')", "pwA10-json-object"},
        {"json member", postgresql, "SELECT '{\"bearer\": \"pwA11-bearer-member\"}'::jsonb", "pwA11-bearer-member"},
        {"struct", duckdb, "SELECT {'password': 'pwA12-duck-struct'} AS s", "pwA12-duck-struct"},
        {"map", duckdb, "SELECT MAP {'api_token': 'pwA13-duck-map'}", "pwA13-duck-map"},
        {"by name", duckdb, "INSERT INTO t BY NAME SELECT 1 AS id, 'pwA14-by-name' AS password", "pwA14-by-name"},
        {"in list", postgresql, "SELECT id FROM t WHERE token IN ('pwA15-in-list', 'x')", "pwA15-in-list"},
        {"reversed", mysql, "SELECT id FROM t WHERE 'pwA16-reversed-eq' = api_key", "pwA16-reversed-eq"},
        {"like", sqlite, "SELECT id FROM t WHERE password LIKE 'pwA17-like-prefix%'", "pwA17-like-prefix"},
        {"alias", sqlite, "SELECT 'pwA18-select-alias' AS password", "pwA18-select-alias"},
        {"inside a name", postgresql, "UPDATE t SET password_confirmation = 'pwA19-cnf-value'", "pwA19-cnf-value"},
        {"merge", postgresql,
         "MERGE INTO t USING (SELECT 1 AS id, 'pwA20-merge-source' AS pwd) s ON t.id = s.id "
         "WHEN MATCHED THEN UPDATE SET note = s.pwd",
         "pwA20-merge-source"},
        {"on conflict", sqlite,
         "INSERT INTO t (id, smtp_pass) VALUES (1, 'pwA21-upsert-value') ON CONFLICT (id) DO UPDATE SET "
         "smtp_pass = excluded.smtp_pass",
         "pwA21-upsert-value"},
        {"quoted alias", mysql, "SELECT `x`.`n`, 'pwA22-quoted-alias' AS `Client Secret` FROM x", "pwA22-quoted-alias"},
        {"hash field", mysql, "SELECT JSON_EXTRACT('{\"jwt\": \"pwA23-json-jwt\"}', '$.jwt')", "pwA23-json-jwt"},
        // A secret with no name beside it.
        {"bearer", postgresql, "INSERT INTO notes (body) VALUES ('Bearer abcDEF0123456789ghiJKL')",
         "abcDEF0123456789ghiJKL"},
        {"jwt", sqlite, "INSERT INTO notes (body) VALUES ('eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJlLWJ5dGVz')",
         "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJlLWJ5dGVz"},
        {"pem", postgresql,
         "INSERT INTO notes (body) VALUES ('-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjE\n"
         "-----END OPENSSH PRIVATE KEY-----')",
         "b3BlbnNzaC1rZXktdjE"},
        {"header", duckdb, "SELECT * FROM read_text('http://h/x', http_header('Authorization', 'Bearer pwB4-http'))",
         "pwB4-http"},
        {"url joined", postgresql, "SELECT 'postgres://app:' || 'pwB5-url-joined' || '@db/app' AS dsn",
         "pwB5-url-joined"},
        {"yaml", postgresql, "INSERT INTO notes (body) VALUES ('region: eu\naws_secret_access_key: pwB6-yaml-value')",
         "pwB6-yaml-value"},
        {"comment", postgresql, "-- ALTER ROLE app PASSWORD 'pwB7-line-comment'\nSELECT 1", "pwB7-line-comment"},
        {"block comment", mysql, "SELECT 1 /* GRANT ALL ON *.* TO a IDENTIFIED BY 'pwB8-block-comment' */",
         "pwB8-block-comment"},
        {"random key", sqlite, "INSERT INTO notes (body) VALUES ('ghp_R8xk2LmQ9vZt4NwPy7Hs3JdFc6Ab1Eu0')",
         "R8xk2LmQ9vZt4NwPy7Hs3JdFc6Ab1Eu0"},
        {"basic", mysql, "INSERT INTO notes (body) VALUES ('Basic YXBwOnB3QjEwLWJhc2lj')", "YXBwOnB3QjEwLWJhc2lj"},
        {"url", duckdb, "SELECT * FROM read_csv('s3://AKIAX:pwB11-url-pass@bucket/x.csv')", "pwB11-url-pass"},
        // Credential statements and settings.
        {"passphrase command", postgresql, "ALTER SYSTEM SET ssl_passphrase_command = 'echo pwC1-passphrase'",
         "pwC1-passphrase"},
        {"sst auth", mysql, "SET GLOBAL wsrep_sst_auth = 'sst:pwC2-sst-auth'", "pwC2-sst-auth"},
        {"pragma key", sqlite, "PRAGMA key = 'pwC3-pragma-key'", "pwC3-pragma-key"},
        {"pragma rekey", sqlite, "PRAGMA main.rekey = 'pwC4-pragma-rekey'", "pwC4-pragma-rekey"},
        {"attach key", sqlite, "ATTACH DATABASE 'other.db' AS o KEY 'pwC5-attach-key'", "pwC5-attach-key"},
        {"archive command", postgresql, "ALTER SYSTEM SET archive_command = 'rsync %p backup@h:/w/%f pwC6-arch'",
         "pwC6-arch"},
        {"hexkey", sqlite, "PRAGMA hexkey = '70774337'", "70774337"},
        {"attach encryption", duckdb, "ATTACH 'enc.duckdb' AS e (ENCRYPTION_KEY 'pwC8-duck-enc')", "pwC8-duck-enc"},
        {"key function", postgresql, "SELECT pgp_sym_encrypt(note, 'pwC9-key-function') FROM t", "pwC9-key-function"},
        // A text no reading can finish.
        {"open quote", postgresql, "SELECT 'pwD1-never-closed", "pwD1-never-closed"},
    };
    for (const SignCase &c : cases) {
        const std::string kept = SecretRedactor::redactSQL(c.sql, c.dialect);
        expectNoTrace(kept, c.secret, std::string(c.kind) + ": " + c.sql);
        EXPECT_EQ(SecretRedactor::redactSQL(kept, c.dialect), kept) << "a second pass changes nothing: " << c.sql;
    }
}

std::string codes(std::string_view text, std::string_view call, std::string_view joiner)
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

void expectMasked(const std::vector<SignCase> &cases)
{
    for (const SignCase &c : cases) {
        const std::string kept = SecretRedactor::redactSQL(c.sql, c.dialect);
        expectNoTrace(kept, c.secret, std::string(c.kind) + ": " + c.sql);
        EXPECT_TRUE(SecretRedactor::setsPassword(c.sql, c.dialect)) << c.kind << ": " << c.sql;
        EXPECT_EQ(SecretRedactor::redactSQL(kept, c.dialect), kept) << "a second pass changes nothing: " << c.sql;
    }
}

// Literals are read as the server reads them: escapes decoded, pieces joined, codes turned to text.
TEST(SecretSigns, ValuesAreReadAsTheServerBuildsThem)
{
    const std::string key = "Rk7pX2mQ9vLs4TnB8wYc3JhZ";
    const std::string url = "postgres://app:Hu7nter-joined@db/app";
    expectMasked({
        {"joined pieces", postgresql, "SELECT 'sk_live_' || 'Rk7pX2mQ' || '9vLs4TnB' || '8wYc3JhZ' AS k", key},
        {"joined with casts", postgresql, "SELECT 'sk_live_'::text || 'Rk7pX2mQ9vL'::text || 's4TnB8wYc3JhZ'", key},
        {"dollar pieces", postgresql, "SELECT $a$sk_live_Rk7p$a$ || $$X2mQ9vLs4TnB$$ || $b$8wYc3JhZ$b$", key},
        {"escape string", postgresql, "SELECT E'postgres\\x3a//app\\x3aHu7nter-joined\\x40db/app'", "Hu7nter-joined"},
        {"octal escapes", postgresql, "SELECT e'postgres\\072//app\\072Hu7nter-joined\\100db/app'", "Hu7nter-joined"},
        {"unicode escapes", postgresql, "SELECT U&'postgres\\003A//app\\003AHu7nter-joined\\0040db/app'",
         "Hu7nter-joined"},
        {"uescape", postgresql, "SELECT U&'postgres!003A//app!+00003AHu7nter-joined!0040db' UESCAPE '!'",
         "Hu7nter-joined"},
        {"chr chain", postgresql, "SELECT " + codes(url, "chr", " || "), "Hu7nter-joined"},
        {"bytea hex", postgresql, "SELECT convert_from('\\x" + hex(url) + "', 'UTF8')", "Hu7nter-joined"},
        {"base64", postgresql,
         "SELECT convert_from(decode('" +
             base64Encode({reinterpret_cast<const std::uint8_t *>(url.data()), url.size()}) + "', 'base64'), 'UTF8')",
         "Hu7nter-joined"},
        {"char chain", mysql, "SELECT CHAR(" + codeList(url) + " USING utf8mb4)", "Hu7nter-joined"},
        {"char calls", mysql, "SELECT CONCAT(" + codes(url, "CHAR", ", ") + ")", "Hu7nter-joined"},
        {"0x number", mysql, "INSERT INTO notes (body) VALUES (0x" + hex("sk_live_" + key) + ")", key},
        {"x string", mysql, "SELECT X'" + hex("sk_live_" + key) + "' AS k", key},
        {"unhex", mysql, "SELECT UNHEX('" + hex(url) + "')", "Hu7nter-joined"},
        {"adjacent strings", mysql, "SELECT 'sk_live_Rk7p' 'X2mQ9vLs4TnB' \"8wYc3JhZ\"", key},
        {"concat", mysql, "SELECT CONCAT('sk_live_', 'Rk7pX2mQ', _utf8mb4'9vLs4TnB', '8wYc3JhZ')", key},
        {"backslash escapes", mysql, "SELECT 'postgres\\:\\/\\/app\\:Hu7nter-joined\\@db/app'", "Hu7nter-joined"},
        {"sqlite char", sqlite, "SELECT char(" + codeList(url) + ")", "Hu7nter-joined"},
        {"sqlite blob", sqlite, "SELECT CAST(X'" + hex(url) + "' AS TEXT)", "Hu7nter-joined"},
        {"duckdb chr", duckdb, "SELECT " + codes(url, "chr", "||"), "Hu7nter-joined"},
        {"duckdb pieces", duckdb, "SELECT concat('sk_live_', 'Rk7pX2mQ9', 'vLs4TnB8wYc3JhZ')", key},
        // The secret as a name.
        {"bare alias", postgresql, "SELECT 1 AS sk_live_" + key, key},
        {"quoted alias", duckdb, "SELECT 1 AS \"sk_live_" + key + "\"", key},
        {"backquoted alias", mysql, "SELECT 1 AS `" + key + "`", key},
        {"comment", sqlite, "SELECT 1 /* sk_live_" + key + " */", key},
    });
}

// Names that mean a secret in the languages columns are named in, and their short forms.
TEST(SecretSigns, SecretWordsByMeaning)
{
    const char *names[] = {"parola",
                           "\"şifre\"",
                           "sifre",
                           "\"ŞİFRE\"",
                           "kullanici_sifresi",
                           "\"api_anahtarı\"",
                           "erisim_jetonu",
                           "\"Passwort\"",
                           "kennwort",
                           "\"Schlüssel\"",
                           "mot_de_passe",
                           "mdp",
                           "\"contraseña\"",
                           "clave_api",
                           "senha",
                           "chave",
                           "parola_d_ordine",
                           "wachtwoord",
                           "\"пароль\"",
                           "\"Пароль\"",
                           "passcode",
                           "totp_seed",
                           "user_pin",
                           "mfaCode",
                           "otp",
                           "session_id",
                           "sid",
                           "salt",
                           "gizli_anahtar",
                           "jeton",
                           "oturum",
                           "\"api-key\"",
                           "user_session",
                           "pw",
                           "db_pwd",
                           "secretKey",
                           "backup_codes_pass",
                           "\"密码\""};
    std::vector<SignCase> cases;
    for (const char *name : names) {
        cases.push_back({name, postgresql, std::string("UPDATE acct SET ") + name + " = 'Mw9-by-meaning' WHERE id = 7",
                         "Mw9-by-meaning"});
        cases.push_back({name, mysql, std::string("SELECT 'Mw9-by-meaning' AS ") + name, "Mw9-by-meaning"});
    }
    expectMasked(cases);
}

// A command line of a client with a credential option, or a connection string of any common form.
TEST(SecretSigns, CommandLinesAndConnectionStrings)
{
    expectMasked({
        {"lftp", postgresql, "COPY t FROM PROGRAM 'lftp -u backup,Lf7qz-s3cr3t sftp://h -e \"cat x\"'", "Lf7qz-s3cr3t"},
        {"sqlcmd", postgresql, "COPY t FROM PROGRAM 'sqlcmd -S db -U sa -P Sq7qz-s3cr3t -Q \"select 1\"'",
         "Sq7qz-s3cr3t"},
        {"mongoexport", postgresql, "COPY t FROM PROGRAM 'mongoexport -u app -p Mg7qz-s3cr3t --db x -c y'",
         "Mg7qz-s3cr3t"},
        {"note", mysql, "INSERT INTO notes (body) VALUES ('deploy: mysql -u app -pMy7qz-s3cr3t -h db app')",
         "My7qz-s3cr3t"},
        {"sshpass in a note", sqlite, "INSERT INTO notes VALUES ('sshpass -p Ss7qz-s3cr3t ssh h')", "Ss7qz-s3cr3t"},
        {"plink", duckdb, "SELECT 'plink -pw Pl7qz-s3cr3t admin@h' AS how", "Pl7qz-s3cr3t"},
        {"oracle jdbc", postgresql, "SELECT 'jdbc:oracle:thin:scott/Or7qz-s3cr3t@//db:1521/ORCLPDB1' AS url",
         "Or7qz-s3cr3t"},
        {"oracle tns", sqlite, "INSERT INTO notes VALUES ('scott/Or8qz-s3cr3t@ORCLPDB1')", "Or8qz-s3cr3t"},
        {"server options", postgresql,
         "CREATE SERVER ora FOREIGN DATA WRAPPER oracle_fdw OPTIONS (dbserver 'scott/Or9qz-s3cr3t@//db:1521/svc')",
         "Or9qz-s3cr3t"},
        {"pgpass", duckdb, "SELECT 'db.internal:5432:app:app:Pg7qa-s3cr3t' AS line", "Pg7qa-s3cr3t"},
        {"pgpass any", postgresql, "INSERT INTO notes (body) VALUES ('*:*:*:replicator:Pg8qa-s3cr3t')", "Pg8qa-s3cr3t"},
        {"no scheme", mysql, "SELECT 'app:Up7qz-s3cr3t@db.internal:3306/app' AS dsn", "Up7qz-s3cr3t"},
        {"netrc", postgresql, "INSERT INTO notes (body) VALUES ('machine h login u password Nr7qz-s3cr3t')",
         "Nr7qz-s3cr3t"},
        {"odbc", sqlite, "SELECT 'Driver={x};Server=h;Uid=u;Pwd=Od7qz-s3cr3t;'", "Od7qz-s3cr3t"},
        {"key value", duckdb, "SELECT 'host=db user=app pw=Kv7qz-s3cr3t' AS dsn", "Kv7qz-s3cr3t"},
        {"jdbc pair", mysql, "SELECT 'jdbc:sqlserver://db;user=sa;password=Js7qz-s3cr3t' AS u", "Js7qz-s3cr3t"},
    });
}

// A literal handed to a hash, encryption or key-derivation function, or set where a key is set.
TEST(SecretSigns, KeysHandedToFunctionsAndSettings)
{
    expectMasked({
        {"md5", postgresql, "SELECT md5('Md5qz-s3cr3t' || name) FROM users", "Md5qz-s3cr3t"},
        {"sha2", mysql, "SELECT SHA2(CONCAT('Sh2qz-s3cr3t', name), 256) FROM users", "Sh2qz-s3cr3t"},
        {"digest", postgresql, "SELECT digest('Dg7qz-s3cr3t', 'sha256')", "Dg7qz-s3cr3t"},
        {"sha256", duckdb, "SELECT sha256('Ds7qz-s3cr3t')", "Ds7qz-s3cr3t"},
        {"md5 mariadb", mysql, "UPDATE users SET h = MD5('Mm5qz-s3cr3t') WHERE id = 1", "Mm5qz-s3cr3t"},
        {"set_config", postgresql, "SELECT set_config('myapp.aes_key', 'Aes7ky-s3cr3t', false)", "Aes7ky-s3cr3t"},
        {"filekey", mysql, "SET GLOBAL file_key_management_filekey = 'Fk7ky-s3cr3t'", "Fk7ky-s3cr3t"},
        {"attach uri", sqlite, "ATTACH 'file:x.db?mode=ro&key=Sq7ky-s3cr3t' AS x", "Sq7ky-s3cr3t"},
        {"attach uri first", sqlite, "ATTACH 'file:x.db?key=Sq8ky-s3cr3t' AS x", "Sq8ky-s3cr3t"},
        {"variable", duckdb, "SET VARIABLE db_pw = 'Dv7qz-s3cr3t'", "Dv7qz-s3cr3t"},
        {"seed setting", postgresql, "ALTER DATABASE app SET app.totp_seed = 'Ts7sd-s3cr3t'", "Ts7sd-s3cr3t"},
        {"user variable", mysql, "SET @enc_key = 'Ek7ky-s3cr3t'", "Ek7ky-s3cr3t"},
    });
}

TEST(SecretSigns, StatementsWithoutASignKeepTheirLiterals)
{
    const std::pair<SQLDialect, std::string> cases[] = {
        {postgresql, "SELECT name, 'plain text' AS note FROM t WHERE id = 1"},
        {postgresql, "UPDATE t SET name = 'carol', note = E'a\\tb' WHERE id = 2 -- fix the name"},
        {postgresql, "SELECT encode('abc'::bytea, 'hex'), 'https://example.com/a?b=1' AS u"},
        {postgresql, "SELECT * FROM t WHERE id = '123e4567-e89b-12d3-a456-426614174000'"},
        {mysql, "INSERT INTO t (id, name) VALUES (5, 'dave') /* a new row */"},
        {sqlite, "SELECT 'author', 'passenger', 'design', 3.5e2 FROM t"},
        {duckdb, "SELECT {'name': 'ann', 'city': 'Izmir'} AS s"},
        {postgresql, "SELECT 'http://example.com:8080/path' AS u"},
        // Words that only look like secret words.
        {postgresql, "SELECT passenger, pinned, monkey, keyboard, sidebar, compass, bypass FROM t WHERE id = 'a1'"},
        {mysql, "SELECT session_count, sessions, keyword, seeds, 'pass the salt' FROM t WHERE x = 'pin it'"},
        {sqlite, "SELECT \"Schlüsselwort\", clever, design, 'Oturum açıldı' FROM t WHERE n = 'kelime'"},
        {duckdb, "SELECT secretary, tokenizer, 'monkey business' AS m, md5(name) FROM t WHERE id = 'b2'"},
        {postgresql, "SELECT set_config('app.page_size', '50', false), 'see docs/v2 or mailto:ann@example.com'"},
        {mysql, "SELECT 'run mysql -u app -p then type it', '12:30', '10:20:30:40:50', 'refs/heads/main@{1}' FROM t"},
        {postgresql, "SELECT 'a' || 'b' || chr(65), concat('x', 'y') FROM t"},
    };
    for (const auto &[dialect, sql] : cases) {
        EXPECT_EQ(SecretRedactor::redactSQL(sql, dialect), sql);
    }
}

TEST(SecretSigns, TablesFilledWithoutNamingTheirColumns)
{
    const struct {
        SQLDialect dialect;
        const char *sql;
        std::vector<std::string> tables;
    } cases[] = {
        {postgresql, "INSERT INTO users VALUES (13, 'eve', 'x')", {"users"}},
        {postgresql, "insert into public.\"Users\" select * from staging", {"public.Users"}},
        {mysql, "INSERT IGNORE users VALUE (1, 'x')", {"users"}},
        {sqlite, "INSERT OR REPLACE INTO users DEFAULT VALUES", {"users"}},
        {sqlite, "REPLACE INTO users VALUES (1)", {"users"}},
        {postgresql, "INSERT INTO users (SELECT * FROM old)", {"users"}},
        {postgresql, "COPY users FROM STDIN", {"users"}},
        {postgresql, "WITH s AS (SELECT 1) INSERT INTO users AS u SELECT * FROM s", {"users"}},
        {postgresql, "INSERT INTO users (id, name) VALUES (1, 'x')", {}},
        {mysql, "INSERT INTO users SET id = 1", {}},
        {postgresql, "COPY users (id) FROM STDIN", {}},
        {postgresql, "COPY users TO STDOUT", {}},
        {duckdb, "INSERT INTO users BY NAME SELECT 1 AS id", {}},
        {postgresql, "SELECT replace(a, 'b', 'c') FROM users", {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SecretRedactor::tablesFilledWithoutColumnNames(c.sql, c.dialect), c.tables) << c.sql;
    }
}

TEST(SecretSigns, ASignTheCallerKnowsMasksTheEntry)
{
    QueryHistoryEntry entry;
    entry.engine = DatabaseEngine::postgresql;
    entry.sql = "INSERT INTO users VALUES (13, 'eve', 'pwE1-unnamed-column')";
    EXPECT_EQ(SecretRedactor::redacted(entry).sql, entry.sql);
    const QueryHistoryEntry kept = SecretRedactor::redacted(entry, true);
    EXPECT_EQ(kept.sql, "INSERT INTO users VALUES ([REDACTED], [REDACTED], [REDACTED])");
    EXPECT_EQ(SecretRedactor::redacted(kept), kept);
}

} // namespace
} // namespace vorndb
