// Credentials that carry no password keyword: pairs of connection strings and URL queries, command
// lines run by the server, and Redis scripts.
#include "VornDBCore/RedisRESPDriver/RedisCommandRedaction.h"
#include "VornDBCore/Store/SecretRedactor.h"

#include <gtest/gtest.h>

namespace vorndb {
namespace {

constexpr SQLDialect pg = SQLDialect::postgresql;
constexpr SQLDialect my = SQLDialect::mysql;
constexpr SQLDialect lite = SQLDialect::sqlite;
constexpr SQLDialect duck = SQLDialect::duckdb;

// `carries` decides which checks a row gets: a carrying row must lose its secret and be recognised
// by setsPassword, an ordinary one must come back unchanged.
struct Case {
    SQLDialect dialect;
    std::string sql;
    bool carries; // false: ordinary SQL, kept as it is
};

// The secret of every carrying case; each text holds it once or more.
constexpr std::string_view secret = "s3cr";

// Shared by the SQL tables of this suite. Redaction and setsPassword are checked side by side, so
// that a form known to one of them but not to the other shows up as a failure.
void expectKept(const std::vector<Case> &cases)
{
    for (const auto &c : cases) {
        const std::string stored = SecretRedactor::redactSQL(c.sql, c.dialect);
        if (c.carries) {
            // A row whose text has no s3cr, such as the one that compares b with 'pwd', passes
            // here whatever is stored; what tests it is the setsPassword check below.
            EXPECT_EQ(stored.find(secret), std::string::npos) << c.sql << "\n-> " << stored;
            EXPECT_TRUE(SecretRedactor::setsPassword(c.sql, c.dialect)) << c.sql;
        } else {
            // Full equality, so that even a changed blank or a single lost literal in ordinary SQL
            // counts as a failure.
            EXPECT_EQ(stored, c.sql);
        }
        // The stored text is read again in the same dialect, so the marker has to fit wherever it
        // was put, without making the rest look like a new credential.
        EXPECT_EQ(SecretRedactor::redactSQL(stored, c.dialect), stored) << "a second pass changes nothing: " << c.sql;
    }
}

TEST(SecretRedactorCredentialForms, ConnectionStringPairsWhoseKeyNamesASecret)
{
    // Keys are matched in any case and with blanks around them, as in "uid = app; pwd = s3cr ;". A
    // value may hold separators of its own: braces protect the semicolon in {s3cr;x}, and
    // SharedAccessSignature holds further pairs, with the secret after the second "=". Ordinary
    // names such as sign and design contain the letters sig, so a key must not be matched on
    // letters inside a longer word.
    expectKept({
        // An ODBC connection of a CONNECT table.
        {my,
         "CREATE TABLE r (a int) ENGINE=CONNECT TABLE_TYPE=ODBC TABNAME='t' CONNECTION='DSN=remote;UID=app;PWD=s3cr'",
         true},
        {my, "ALTER TABLE r CONNECTION=\"Driver={MariaDB ODBC};Server=h;uid = app; pwd = s3cr ;\"", true},
        {my, "CREATE TABLE r ENGINE=CONNECT TABLE_TYPE=MYSQL OPTION_LIST='host=h,user=app,Pwd=s3cr'", true},
        {my, "create table r engine=connect table_type=odbc connection='DSN=x;UID=u;PWD={s3cr;x}'", true},
        // Storage connection strings.
        {duck,
         "SET azure_storage_connection_string = "
         "'DefaultEndpointsProtocol=https;AccountName=acct;AccountKey=s3cr==;EndpointSuffix=core.windows.net'",
         true},
        {duck,
         "SELECT * FROM read_csv('x.csv', conn => 'Endpoint=sb://ns/;SharedAccessKeyName=k;SharedAccessKey=s3cr')",
         true},
        {duck, "SET azure_storage_connection_string = 'BlobEndpoint=https://a/;SharedAccessSignature=sv=1&sig=s3cr'",
         true},
        // A token in the query of an attached database's path.
        {duck,
         "ATTACH 'https://acct.blob.core.windows.net/c/app.duckdb?sv=2022-11-02&ss=b&sig=s3cr%3D' AS r (READ_ONLY)",
         true},
        {duck, "ATTACH 'az://c/app.duckdb?sas_token=s3cr' AS r", true},
        {duck, "attach 'https://h/app.duckdb?X-Amz-Signature=s3cr&X-Amz-Expires=60' as r", true},
        {duck, "ATTACH 'https://h/app.duckdb?api_key=s3cr' AS r; SELECT 1", true},
        {lite, "ATTACH 'file:app.db?access_token=s3cr' AS r", true},
        // Ordinary SQL: names, comparisons and literals that only look like it.
        {pg, "SELECT changed_at, sign FROM users WHERE changed_at > now() AND sign = 'x'", false},
        {pg, "SELECT * FROM t WHERE note = 'p=1' OR q = 'a=b;c=d'", false},
        {my, "UPDATE t SET use_count = 3, config = 'x=1' WHERE id = 1", false},
        {lite, "SELECT * FROM t WHERE a == 'x' AND b >= 'p'", false},
        {lite, "SELECT * FROM t WHERE a == 'x' AND b >= 'pwd'", true}, // a secret's word in a literal
        {pg, "SELECT 'https://h/x?page=2&sort=name&design=1' AS url", false},
        {duck, "ATTACH 'app.duckdb' AS r (READ_ONLY)", false},
    });
}

TEST(SecretRedactorCredentialForms, CommandLinesThatPassACredential)
{
    // What an option means depends on its program: -p carries the password for mysql and sshpass,
    // but makes parent directories for mkdir and names the port for psql, so those two rows must
    // stay whole. Doubled quotes stand for one: -p''s3cr'' reaches the shell as -p's3cr'. In the
    // DO block the command lies two levels deep, in a string inside a dollar-quoted body.
    expectKept({
        {pg, "COPY t FROM PROGRAM 'curl -s -u app:s3cr https://h/x.csv' CSV", true},
        {pg, "COPY t FROM PROGRAM 'mysql -h h -u app -ps3cr -e \"SELECT 1\" db'", true},
        {pg, "COPY t FROM PROGRAM 'mysql -u app --password=s3cr db'", true},
        {pg, "COPY t FROM PROGRAM 'mysql -u app -p''s3cr'' db'", true},
        {pg, "COPY t FROM PROGRAM 'sshpass -p s3cr ssh h cat f.csv'", true},
        {pg, "COPY t FROM PROGRAM '/usr/bin/sshpass -p \"s3cr x\" scp h:f /dev/stdout'", true},
        {pg, "COPY t FROM PROGRAM 'PGPASSWORD=s3cr psql -h h -c \"COPY x TO STDOUT\"'", true},
        {pg, "COPY t FROM PROGRAM 'curl -H \"Authorization: Bearer s3cr\" https://h/x'", true},
        {pg, "copy t from program 'curl --header ''X-Api-Key:s3cr'' https://h/x'", true},
        {pg, "COPY t FROM PROGRAM 'wget -qO- --http-password s3cr https://h/x'", true},
        {pg, "COPY t TO PROGRAM $$curl --user app:s3cr -T - ftp://h/$$", true},
        {pg, "COPY t FROM PROGRAM E'curl -uapp:s3cr https://h/x'", true},
        {pg, "COPY t FROM /* x */ PROGRAM 'cat f; SSHPASS=s3cr sshpass -e ssh h'", true},
        {pg, "ALTER SYSTEM SET archive_command = 'sshpass -p s3cr scp %p h:/a/%f'", true},
        {pg, "DO $$BEGIN EXECUTE 'COPY t FROM PROGRAM ''curl -u a:s3cr h'''; END$$", true},
        {pg, "SELECT 'COPY t FROM PROGRAM ''mysql -ps3cr'''", true},
        // Command lines without one.
        {pg, "COPY t FROM PROGRAM 'mkdir -p /tmp/x && cat /tmp/x/f.csv'", false},
        {pg, "COPY t FROM PROGRAM 'psql -p 5432 -U app -c \"COPY x TO STDOUT\"'", false},
        {pg, "COPY t FROM PROGRAM 'curl -s https://h:8443/x.csv?page=1'", false},
        {pg, "SELECT command, program FROM jobs WHERE command = 'ls -la'", false},
    });
}

// The server's error repeats the command it ran: the message loses it too.
TEST(SecretRedactorCredentialForms, MessagesThatRepeatTheCredentialLoseIt)
{
    QueryHistoryEntry entry;
    entry.engine = DatabaseEngine::postgresql;
    // The secret here is s3cret, in the user:password pair after -u, and the message below repeats
    // the whole command between double quotes.
    entry.sql = "COPY t FROM PROGRAM 'curl -sf -u app:s3cret http://127.0.0.1:1/x'";
    entry.errorMessage = "ERROR:  program \"curl -sf -u app:s3cret http://127.0.0.1:1/x\" failed\nDETAIL:  child "
                         "process exited with exit code 7";
    const QueryHistoryEntry kept = SecretRedactor::redacted(entry);
    // The command literal goes as a whole, its quotes included, rather than just the password
    // within it.
    EXPECT_EQ(kept.sql, "COPY t FROM PROGRAM [REDACTED]");
    // The comparison is exact: the quoted program becomes one marker, and the DETAIL line with the
    // exit code is gone.
    EXPECT_EQ(*kept.errorMessage, "ERROR:  program [REDACTED] failed");

    // The same entry is used again, so engine, statement and message must all be set anew, or the
    // second half would test a mixture of the two.
    entry.engine = DatabaseEngine::duckdb;
    entry.sql = "ATTACH '/nowhere/app.duckdb?sas_token=s3cret' AS r";
    entry.errorMessage = "IO Error: Cannot open database \"/nowhere/app.duckdb?sas_token=s3cret\": No such file";
    // The path is quoted in the message, so it goes together with its query, while the reason
    // after the closing quote stays.
    EXPECT_EQ(SecretRedactor::redacted(entry).errorMessage, "IO Error: Cannot open database [REDACTED]: No such file");
}

TEST(SecretRedactorCredentialForms, RedisScriptsKeepNoArgumentAndNoScriptText)
{
    // The script text, the keys and the arguments go; the command words, the key count and the
    // digest or function name stay. In the EVAL_RO row s3cr is passed as a key, which is why keys
    // are hidden like arguments. "GET eval" shows that the word counts only as the command, not as
    // an argument.
    const struct {
        std::string line;
        std::string kept;
    } cases[] = {
        {"EVAL \"return redis.call('AUTH', ARGV[1])\" 0 s3cr", "EVAL [REDACTED] 0 [REDACTED]"},
        {"eval \"return redis.call('CONFIG', 'SET', 'requirepass', 's3cr')\" 0", "eval [REDACTED] 0"},
        {"EVAL_RO 'return redis.call(\"config\", \"set\", \"masterauth\", KEYS[1])' 1 s3cr",
         "EVAL_RO [REDACTED] 1 [REDACTED]"},
        // A command's name built at run time or taken from the arguments.
        {"EVAL \"return redis.call('AU'..'TH', 's3cr')\" 0", "EVAL [REDACTED] 0"},
        {"EVAL \"return redis.call(string.char(65,85,84,72), 's3cr')\" 0", "EVAL [REDACTED] 0"},
        {"EVAL \"return redis.call(ARGV[1], 's3cr')\" 0 AUTH", "EVAL [REDACTED] 0 [REDACTED]"},
        {"EVAL \"local c = redis.pcall return c('\\65UTH', 's3cr')\" 0", "EVAL [REDACTED] 0"},
        // A stored script or function: what it calls is not on the line.
        {"EVALSHA 0123456789abcdef0123456789abcdef01234567 1 k s3cr",
         "EVALSHA 0123456789abcdef0123456789abcdef01234567 1 [REDACTED] [REDACTED]"},
        {"EVALSHA_RO abc 0 s3cr", "EVALSHA_RO abc 0 [REDACTED]"},
        {"FCALL setpass 0 s3cr", "FCALL setpass 0 [REDACTED]"},
        {"fcall_ro f 1 k \"s3cr x\"", "fcall_ro f 1 [REDACTED] [REDACTED]"},
        {"SCRIPT LOAD \"return redis.call('CONFIG','SET','masterauth','s3cr')\"", "SCRIPT LOAD [REDACTED]"},
        {"FUNCTION LOAD REPLACE \"#!lua name=l\\nredis.register_function('f', function(k, a) return "
         "redis.call('AUTH', 's3cr') end)\"",
         "FUNCTION LOAD REPLACE [REDACTED]"},
        // Scripts that only name their commands in full are values of their own all the same.
        {"EVAL \"return redis.call('GET', KEYS[1])\" 1 k", "EVAL [REDACTED] 1 [REDACTED]"},
        {"EVAL \"return 1\" 0", "EVAL [REDACTED] 0"},
        {"SCRIPT LOAD \"return redis.call('INCR', KEYS[1])\"", "SCRIPT LOAD [REDACTED]"},
        {"GET eval", "GET eval"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SecretRedactor::redactRedisCommand(c.line), c.kept) << c.line;
        // Redacting the kept line must find the same parts again: in "EVAL [REDACTED] 0" the
        // marker has to be read as the one script argument, with the 0 still in the place of the
        // key count.
        EXPECT_EQ(SecretRedactor::redactRedisCommand(c.kept), c.kept) << "a second pass changes nothing: " << c.line;
        // The masking on the driver's side is a function of its own, so it gets the same lines;
        // only the absence of the secret is asked of it, not the exact text.
        EXPECT_EQ(RedisCommandRedaction::maskedCommandLine(c.line).find(secret), std::string::npos) << c.line;
    }
}

} // namespace
} // namespace vorndb
