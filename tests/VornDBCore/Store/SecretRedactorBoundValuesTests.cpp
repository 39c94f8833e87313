// Secrets bound to a name that means one: the name is a sign, so every literal goes and the words stay.
#include "VornDBCore/RedisRESPDriver/RedisCommandRedaction.h"
#include "VornDBCore/Store/SecretRedactor.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vorndb {
namespace {

// The history is saved again after every statement: what it keeps comes back unchanged.
void expectSettles(const std::string &sql, SQLDialect dialect)
{
    // Only the engine, statement and message are filled in; the other fields keep their defaults
    // and take part in the comparison below unchanged.
    QueryHistoryEntry entry;
    // The redactor takes its reading from the entry's engine, so the dialect is turned back into
    // one. A dialect not named here counts as SQLite; a new one used in the tables needs its own
    // branch.
    entry.engine = dialect == SQLDialect::mysql        ? DatabaseEngine::mysql
                   : dialect == SQLDialect::postgresql ? DatabaseEngine::postgresql
                   : dialect == SQLDialect::duckdb     ? DatabaseEngine::duckdb
                                                       : DatabaseEngine::sqlite;
    entry.sql = sql;
    // The statement is repeated inside a quoted server message, so the message is put to the same
    // test as the SQL, with single quotes, dollar quotes and backslashes nested between the double
    // quotes.
    entry.errorMessage = "ERROR:  invalid input syntax for type integer: \"" + sql + "\"";
    const QueryHistoryEntry kept = SecretRedactor::redacted(entry);
    // The second pass is compared with the first, not with the input: this proves that markers are
    // not redacted again or altered, but not that the secret went. The callers check that on their
    // own.
    EXPECT_EQ(SecretRedactor::redacted(kept), kept) << kept.sql;
}

// One row for both binding tests. A row passes when `secret` is nowhere in the redacted text and
// `kept` is somewhere in it, so `secret` must be a text that the surviving words do not contain.
struct BoundCase {
    SQLDialect dialect;
    std::string sql;
    // May be just a part of the value: for CONCAT('des-', 'value17') it is value17, the second
    // literal of a key that is put together from two.
    std::string secret;
    std::string kept; // a part of the statement that must stay as it was
};

// Each statement goes through redactSQL directly and then, by way of expectSettles, through the
// redaction of a whole history entry, so both ways in are exercised with the same texts.
TEST(SecretRedactorBoundValues, ValueGoesStatementStays)
{
    using enum SQLDialect;
    // The kept fragments stop short of the literals: "WHERE id = " leaves out the 1, because
    // literals that are not secret may go as well. In the two-row INSERT the secret is pw-value3,
    // in the second tuple: passwd is the second column, so the second value of each tuple has to
    // go, not just that of the first.
    const BoundCase cases[] = {
        // Columns, by name and by position.
        {postgresql, "UPDATE u SET password = 'hunter2x' WHERE id = 1", "hunter2x", "WHERE id = "},
        {postgresql, "UPDATE u SET api_key = lower('KEYVALUE1'), name = 'ann' WHERE id = 1", "KEYVALUE1", ", name = "},
        {mysql, "INSERT INTO u (name, passwd, age) VALUES ('ann', 'pw-value2', 30), ('bob', 'pw-value3', 31)",
         "pw-value3", "VALUES ("},
        {mysql, "INSERT INTO u (name, `private_key`) SELECT 'ann', 'pk-value4'", "pk-value4", "SELECT "},
        {postgresql, "INSERT INTO u (name, \"API Key\") VALUES ('ann', E'key-value5')", "key-value5", "VALUES ("},
        {sqlite, "INSERT INTO u (id, pin_token) VALUES (1, 987654321)", "987654321", "VALUES ("},
        {mysql, "INSERT INTO u SET name = 'ann', secret_answer = 'answer-value6'", "answer-value6", "SET name = "},
        {mysql, "REPLACE INTO u (id, password) VALUES (1, _utf8mb4'pw-value7')", "pw-value7",
         "REPLACE INTO u (id, password)"},
        // Settings and options.
        {postgresql, "SET app.passphrase = 'phrase-value8'", "phrase-value8", "SET app.passphrase = "},
        {postgresql, "SET SESSION app.api_token TO 'token-value9'", "token-value9", "SET SESSION app.api_token TO "},
        {postgresql, "SELECT set_config('app.api_token', 'token-value10', false)", "token-value10", ", false)"},
        {mysql, "SET @db_password := 'pw-value11'", "pw-value11", "SET @db_password := "},
        {postgresql, "ALTER SERVER s OPTIONS (ADD \"password\" 'pw-value12', host 'db1')", "pw-value12", ", host "},
        {sqlite, "INSERT INTO kv (k, v) VALUES ('smtp_password', 'pw-value13')", "pw-value13", "VALUES ("},
        {postgresql, "INSERT INTO cfg (doc) VALUES ('{\"host\": \"db1\", \"api_key\": \"key-value22\"}')",
         "key-value22", "INSERT INTO cfg (doc) VALUES ("},
        {postgresql, "SELECT '{\"token\": \"open-value23' AS j, 1", "open-value23", " AS j, "},
        {mysql, "SELECT JSON_EXTRACT('{\"pin_secret\": 98765, \"a\": 1}', '$.a')", "98765", "SELECT JSON_EXTRACT("},
        // The user part of URLs.
        {duckdb, "SELECT * FROM read_csv('https://TOKENVALUE14@host.example/x.csv')", "TOKENVALUE14",
         "SELECT * FROM read_csv("},
        {postgresql, "SELECT 'postgres://app:pw-value15@db/x'", "pw-value15", "SELECT "},
        // Keys of encryption and HMAC functions.
        {mysql, "SELECT AES_ENCRYPT(data, 'aes-value16') FROM t", "aes-value16", "AES_ENCRYPT(data, "},
        {mysql, "SELECT DES_DECRYPT(x, CONCAT('des-', 'value17'))", "value17", "DES_DECRYPT(x, CONCAT("},
        {postgresql, "SELECT pgp_sym_decrypt(msg, 'pgp-value18', 'cipher-algo=aes256') FROM t", "pgp-value18",
         "pgp_sym_decrypt(msg, "},
        {postgresql, "SELECT hmac(body, 'hmac-value19', 'sha256') FROM t", "hmac-value19", "hmac(body, "},
        {postgresql, "SELECT pgp_pub_decrypt(m, dearmor(k), 'psw-value20')", "psw-value20", "dearmor(k), "},
        {mysql, "SELECT ENCODE('x', 'enc-value21')", "enc-value21", "SELECT ENCODE("},
    };
    for (const BoundCase &c : cases) {
        const std::string redacted = SecretRedactor::redactSQL(c.sql, c.dialect);
        EXPECT_EQ(redacted.find(c.secret), std::string::npos) << c.sql << "\n-> " << redacted;
        // Without this check, a redactor that replaced the whole statement by a marker would pass
        // the one above.
        EXPECT_NE(redacted.find(c.kept), std::string::npos) << c.sql << "\n-> " << redacted;
        expectSettles(c.sql, c.dialect);
    }
}

// Text built to hide the binding from a reader that looks at words: comments, executable comments,
// dollar quotes, escapes, blanks no display shows, numbers in other bases.
TEST(SecretRedactorBoundValues, HostileSpellingsOfABinding)
{
    using enum SQLDialect;
    // With backslash escapes, 'it\'s pw-h3' is one literal; without them it ends right after the
    // backslash and pw-h3 stands outside any quotes. The secret must go under both readings, and
    // that row keeps nothing after "api_key = " because where the literal ends depends on the
    // reading.
    const BoundCase cases[] = {
        {mysql, "INSERT/**/INTO`u`(`id`,/*x*/`PassWord`)VALUES(1,'pw-h1')", "pw-h1", "INTO`u`"},
        {mysql, "/*!50000 UPDATE u SET api_key = 'pw-h2' */", "pw-h2", ""}, // a comment to one reading,
        // Read with and without backslash escapes: the quote may end anywhere after the backslash.
        {mysql, "UPDATE u SET api_key = 'it\\'s pw-h3' WHERE id = 1", "pw-h3", "UPDATE u SET api_key = "},
        {postgresql, "UPDATE u SET api_key = $q$pw-h4$q$ WHERE id = 1", "pw-h4", "WHERE id = "},
        {postgresql, "UPDATE u SET api_key = U&'pw\\0068' || $$pw-h5$$ WHERE id = 1", "pw-h5", "WHERE id = "},
        {mysql, "UPDATE u SET passwd = 0x70772d6836 WHERE id = 1", "0x70772d6836", "WHERE id = "},
        {duckdb, "UPDATE u SET\u3000token\u3000=\u3000'pw-h7'", "pw-h7", "UPDATE u SET"},
        {postgresql,
         "INSERT INTO u (id, \"token\") VALUES (1, 'a'), (2, 'pw-h8') ON CONFLICT (id) DO UPDATE SET "
         "\"token\" = EXCLUDED.\"token\"",
         "pw-h8", "ON CONFLICT (id) DO UPDATE"},
        {sqlite, "insert into u(id,secret_answer)select 1,'pw-h9' union all select 2,'x'", "pw-h9", "insert into u("},
    };
    for (const BoundCase &c : cases) {
        const std::string redacted = SecretRedactor::redactSQL(c.sql, c.dialect);
        EXPECT_EQ(redacted.find(c.secret), std::string::npos) << c.sql << "\n-> " << redacted;
        // An empty `kept` is found at position 0 of any text, so the row with the executable
        // comment checks only that its secret is gone and that the result settles.
        EXPECT_NE(redacted.find(c.kept), std::string::npos) << c.sql << "\n-> " << redacted;
        expectSettles(c.sql, c.dialect);
    }
}

// Text built so that each piece makes the reader look again at all the others: a nest of key arguments,
// a run of "://" without an "@", a run of JSON members. Each is read once.
TEST(SecretRedactorBoundValues, LongHostileTextIsReadInLinearTime)
{
    // Large enough to tell the growth apart: a reader that went over all later pieces again for
    // each piece would make about 100000 * 100000 / 2, or five billion, visits, where a single
    // pass makes 100000.
    constexpr int pieces = 100000;
    std::string nested = "SELECT ";
    for (int i = 0; i < pieces; ++i) {
        // No call is ever closed, so each one sits in the key argument of the call before it, and
        // the text ends in the middle of an argument. The reader has to cope with the missing
        // parentheses too.
        nested += "AES_ENCRYPT('k', ";
    }
    // Two runs in one text: the first lies in the literal after TO PROGRAM, which is read as a
    // command line, the second in an ordinary literal of the next statement. Neither holds an "@"
    // that would end the search for a user part.
    std::string urls = "COPY t TO PROGRAM 'x";
    for (int i = 0; i < pieces; ++i) {
        urls += "://a";
    }
    urls += "'; SELECT '";
    for (int i = 0; i < pieces; ++i) {
        urls += "://a";
    }
    urls += "'";
    std::string members = "SELECT '{";
    for (int i = 0; i < pieces; ++i) {
        members += "\"a\": \"b\", ";
    }
    // The only secret member comes last, so it is found only if the reader gets through all the
    // harmless members; giving up early on long text would leave json-secret in place.
    members += "\"token\": \"json-secret\"}'";
    // The clock starts after the texts are built and covers the three redactions together. A
    // steady clock is not moved by changes to the system time.
    const auto start = std::chrono::steady_clock::now();
    // Only the outermost call's data is left: every other piece is inside its key.
    const std::string keptNest = SecretRedactor::redactSQL(nested, SQLDialect::mysql);
    // The inner find gives the first 'k' and the outer one looks on from the next character, so
    // the result is npos when at most one 'k' is left.
    EXPECT_EQ(keptNest.find("'k'", keptNest.find("'k'") + 1), std::string::npos);
    // The result is dropped on purpose: this text holds no secret, and only the time it takes
    // counts.
    SecretRedactor::redactSQL(urls, SQLDialect::postgresql);
    EXPECT_EQ(SecretRedactor::redactSQL(members, SQLDialect::postgresql).find("json-secret"), std::string::npos);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// The other side of the binding rules: each statement comes close to one of them without meeting
// it, and must come back character for character.
TEST(SecretRedactorBoundValues, OrdinaryStatementsUnchanged)
{
    using enum SQLDialect;
    // The near misses: encode takes a format in PostgreSQL where MySQL's ENCODE takes a key;
    // replace( is a function, not REPLACE INTO; PRIMARY KEY and a column called key name no
    // secret; the e-mail address has an "@" but no "://", and the URL has no user part.
    const std::pair<SQLDialect, std::string> cases[] = {
        {postgresql, "SELECT encode('abc'::bytea, 'hex'), 'https://example.com/a?b=1'"},
        {mysql, "UPDATE u SET name = 'ann', logins = 3 WHERE changed_at < '2020-01-01'"},
        {postgresql, "CREATE TABLE u (id int PRIMARY KEY, name text NOT NULL DEFAULT '')"},
        {sqlite, "SELECT key, value FROM settings WHERE key = 'theme'"},
        {mysql, "INSERT INTO u (name, email) VALUES ('ann', 'ann@example.com')"},
        {postgresql, "SELECT replace(name, 'a', 'b') FROM u"},
    };
    for (const auto &[dialect, sql] : cases) {
        EXPECT_EQ(SecretRedactor::redactSQL(sql, dialect), sql);
    }
}

TEST(SecretRedactorBoundValues, CommandLinesInsideSQL)
{
    // Every secret starts with cmd-value, so one search serves the whole list. The commands go
    // between single quotes as they are: one that holds a single quote would have to double it
    // first.
    const std::string commands[] = {
        "REDISCLI_AUTH=cmd-value1 redis-cli GET x",
        "redis-cli -h h -a cmd-value2 GET x",
        "gpg --batch --passphrase cmd-value3 -c",
        "openssl enc -aes-256-cbc -k cmd-value4",
        "zip -P cmd-value5 out.zip -",
        "smbclient //h/s -U app%cmd-value6",
        "git push https://cmd-value7@example.com/r.git",
        "exit 1; /usr/bin/redis-cli -a cmd-value8",
        "openssl enc -pass pass:cmd-value9",
    };
    for (const std::string &command : commands) {
        const std::string sql = "COPY t TO PROGRAM '" + command + "'";
        const std::string redacted = SecretRedactor::redactSQL(sql, SQLDialect::postgresql);
        EXPECT_EQ(redacted.find("cmd-value"), std::string::npos) << redacted;
        EXPECT_NE(redacted.find("COPY t TO PROGRAM"), std::string::npos) << redacted;
    }
    // An option, a redirection and a path alone are no credential: a command after PROGRAM is not
    // dropped just for being one.
    const std::string plain = "COPY t TO PROGRAM 'gzip -9 > /tmp/t.gz'";
    EXPECT_EQ(SecretRedactor::redactSQL(plain, SQLDialect::postgresql), plain);
}

TEST(SecretRedactorBoundValues, ServerErrorsLoseRowValuesKeepKindAndPlace)
{
    // `value` is row data that must not survive; `kept` is the run of the message that must, with
    // its markers already in place, so it also fixes which quoted parts are replaced.
    struct MessageCase {
        std::string message;
        std::string value;
        std::string kept;
    };
    // The value may lie in the first line or only in the DETAIL line, as sk_live_v2 does. In "it's
    // sk_v9" the apostrophe is part of the double-quoted run and must not be taken for a quote
    // that opens or closes one.
    const MessageCase cases[] = {
        {"ERROR:  invalid input syntax for type integer: \"sk_live_v1\"\nLINE 1: SELECT api_key::int FROM t\n",
         "sk_live_v1", "ERROR:  invalid input syntax for type integer: [REDACTED]"},
        {"ERROR:  duplicate key value violates unique constraint \"t_api_key_key\"\nDETAIL:  Key "
         "(api_key)=(sk_live_v2) "
         "already exists.",
         "sk_live_v2", "ERROR:  duplicate key value violates unique constraint [REDACTED]"},
        {"ERROR:  new row for relation \"t\" violates check constraint \"t_n_check\"\nDETAIL:  Failing row contains "
         "(3, "
         "sk_live_v3, -1).",
         "sk_live_v3", "ERROR:  new row for relation [REDACTED] violates check constraint [REDACTED]"},
        {"ERROR 1062 (23000) at line 1: Duplicate entry 'sk_live_v4' for key 'api_key'", "sk_live_v4",
         "ERROR 1062 (23000) at line 1: Duplicate entry [REDACTED] for key [REDACTED]"},
        {"ERROR 1366 (22007) at line 1: Incorrect integer value: 'sk_live_v5' for column `d`.`t`.`id` at row 1",
         "sk_live_v5", "Incorrect integer value: [REDACTED] for column"},
        {"Conversion Error: Could not convert string 'sk_live_v6' to INT32", "sk_live_v6",
         "Conversion Error: Could not convert string [REDACTED] to INT32"},
        {"Constraint Error: Duplicate key \"api_key: sk_live_v7\" violates unique constraint.", "sk_live_v7",
         "Constraint Error: Duplicate key [REDACTED] violates unique constraint."},
        {"ERROR:  value \"99999999999sk_v8\" is out of range for type integer", "sk_v8",
         "ERROR:  value [REDACTED] is out of range for type integer"},
        {"ERROR:  invalid input value for enum mood: \"it's sk_v9\"", "sk_v9",
         "ERROR:  invalid input value for enum mood: [REDACTED]"},
    };
    for (const MessageCase &c : cases) {
        // Both functions must give the same guarantees. The statement passed to the first is
        // SELECT 1, which shares nothing with the messages, so the values have to be found from
        // the message's own form and not by looking up the statement's literals.
        for (const std::string &redacted :
             {SecretRedactor::redactMessage(c.message, "SELECT 1", SQLDialect::postgresql),
              SecretRedactor::redactServerMessage(c.message)}) {
            EXPECT_EQ(redacted.find(c.value), std::string::npos) << redacted;
            EXPECT_NE(redacted.find(c.kept), std::string::npos) << redacted;
            EXPECT_EQ(SecretRedactor::redactServerMessage(redacted), redacted) << "settles: " << redacted;
        }
    }
    // Names go with every other quoted run, and only the first line is kept.
    const std::string names = "ERROR:  column \"api_key\" of relation \"t\" does not exist\nERROR 1054 (42S22): "
                              "Unknown column 'x' in 'field list'";
    // Two errors joined by a line break: the whole text is compared, so any trace of the second
    // one would fail.
    EXPECT_EQ(SecretRedactor::redactMessage(names, "SELECT 1", SQLDialect::postgresql),
              "ERROR:  column [REDACTED] of relation [REDACTED] does not exist");
    // The log has no statement beside the message: echoed lines are not kept.
    const std::string echoed = "ERROR:  invalid input syntax for type integer: \"x\"\nLINE 1: ...VALUES (1, "
                               "'sk_live_echo')\n                                 ^";
    // The echoed LINE holds the literal 'sk_live_echo' and the caret line points at it; both go
    // with everything after the first line break.
    EXPECT_EQ(SecretRedactor::redactServerMessage(echoed), "ERROR:  invalid input syntax for type integer: [REDACTED]");
}

TEST(SecretRedactorBoundValues, RedisValuesOfSecretFieldsAndKeys)
{
    // The numbers are positions in the argument list, with the command itself at 0. For the first
    // HSET the values are at 3, 5 and 7: once one field name means a secret, all values go, ann
    // included, while field names stay. For SET and SETEX everything after the key goes, options
    // and expiry too. Without such a name the list is empty.
    const std::pair<std::vector<std::string>, std::vector<std::size_t>> cases[] = {
        {{"HSET", "user:1", "name", "ann", "password", "pw", "api_key", "k"}, {3, 5, 7}},
        {{"hmset", "u", "Private Key", "pk"}, {3}},
        {{"HSETNX", "u", "passphrase", "pp"}, {3}},
        {{"SET", "app:api_token", "t", "EX", "60"}, {2, 3, 4}},
        {{"SETEX", "session:token", "60", "t"}, {2, 3}},
        {{"MSET", "a", "1", "db_password", "p"}, {2, 4}},
        {{"HSET", "user:1", "name", "ann", "colour", "blue"}, {}},
        {{"SET", "greeting", "hello"}, {}},
    };
    for (const auto &[arguments, secrets] : cases) {
        // Vectors compare element by element, so the positions must come in ascending order and
        // without repeats.
        EXPECT_EQ(RedisCommandRedaction::secretArguments(arguments), secrets) << arguments.front();
    }
    // The same rule seen from the whole command line: ann is hidden along with the password, and
    // key and field names remain.
    const std::string kept = SecretRedactor::redactRedisCommand("HSET user:1 name ann password pw-redis1");
    EXPECT_EQ(kept, "HSET user:1 name [REDACTED] password [REDACTED]");
}

} // namespace
} // namespace vorndb
