// Server and client error messages as the history, the log and the console transcript keep them: the
// first line with its kind and code, every quoted, echoed or credential-shaped run masked, no LINE,
// DETAIL, CONTEXT, QUERY or HINT line, and only the code of an error the database's own code raised.
// The messages are written as psql (verbose), MariaDB's client, SQLite, DuckDB and Redis write them.
#include "VornDBCore/Store/SecretRedactor.h"

#include <gtest/gtest.h>

namespace vorndb {
namespace {

struct Case {
    std::string sql;
    std::string message;
    std::string kept;
};

void expectKept(const std::vector<Case> &cases, SQLDialect dialect)
{
    for (const Case &c : cases) {
        const std::string kept = SecretRedactor::redactMessage(c.message, c.sql, dialect);
        EXPECT_EQ(kept, c.kept) << c.message;
        EXPECT_EQ(kept.find("S3cret"), std::string::npos) << kept;
        EXPECT_EQ(SecretRedactor::redactMessage(kept, c.sql, dialect), kept) << "a second pass changes nothing";
        // Without the statement (the log of a failed commit) nothing more is kept.
        const std::string logged = SecretRedactor::redactServerMessage(c.message);
        EXPECT_EQ(logged.find("S3cret"), std::string::npos) << logged;
        EXPECT_EQ(logged.find('\n'), std::string::npos) << logged;
    }
}

TEST(KeptServerMessages, PostgreSQL)
{
    expectKept(
        {
            {"SELECT * FROM \"pgrel_S3cret_1\"",
             "ERROR:  42P01: relation \"pgrel_S3cret_1\" does not exist\nLINE 1: SELECT * FROM \"pgrel_S3cret_1\"\n"
             "                      ^",
             "ERROR:  42P01: relation [REDACTED] does not exist"},
            {"SHOW \"app.pgguc_S3cret_2\"",
             "ERROR:  42704: unrecognized configuration parameter \"app.pgguc_S3cret_2\"",
             "ERROR:  42704: unrecognized configuration parameter [REDACTED]"},
            // The server's window of a long line starts inside the literal; the echo is not kept.
            {"ALTER ROLE app PASSWORD '" + std::string(80, 'a') + "pgline_S3cret_3' oops",
             "ERROR:  42601: syntax error at or near \"oops\"\nLINE 1: ...aaaaaaaaaaaaapgline_S3cret_3' oops\n"
             "                                                             ^",
             "ERROR:  42601: syntax error at or near [REDACTED]"},
            {"SELECT '{\"a\": \"pgjson_S3cret_4\"'::jsonb",
             "ERROR:  22P02: invalid input syntax for type json\nLINE 1: SELECT '{\"a\": \"pgjson_S3cret_4\"'::jsonb\n"
             "               ^\nDETAIL:  The input string ended unexpectedly.\nCONTEXT:  JSON data, line 1: {\"a\": "
             "\"pgjson_S3cret_4\"",
             "ERROR:  22P02: invalid input syntax for type json"},
            {"DO $$BEGIN PERFORM 'pgquery_S3cret_5'::int; END$$",
             "ERROR:  22P02: invalid input syntax for type integer: \"pgquery_S3cret_5\"\nQUERY:  SELECT "
             "'pgquery_S3cret_5'::int\nCONTEXT:  PL/pgSQL function inline_code_block line 1 at PERFORM",
             "ERROR:  22P02: invalid input syntax for type integer: [REDACTED]"},
            {"INSERT INTO t (api_key) VALUES ('x')",
             "ERROR:  23505: duplicate key value violates unique constraint \"t_api_key_key\"\nDETAIL:  Key "
             "(api_key)=(sk_live_S3cret_6) already exists.",
             "ERROR:  23505: duplicate key value violates unique constraint [REDACTED]"},
            {"SELECT 'pgopen_S3cret_7",
             "ERROR:  42601: unterminated quoted string at or near \"'pgopen_S3cret_7\nLINE 1: SELECT 'pgopen_S3cret_7",
             "ERROR:  42601: unterminated quoted string at or near [REDACTED]"},
            {"", "ERROR:  42601: syntax error at or near \"pgnoquote_S3cret_8",
             "ERROR:  42601: syntax error at or near [REDACTED]"},
            // Raised by the database's own code: the code only.
            {"DO $$BEGIN RAISE EXCEPTION 'password rejected: %', 'pgraise_S3cret_9'; END$$",
             "ERROR:  P0001: password rejected: pgraise_S3cret_9\nCONTEXT:  PL/pgSQL function inline_code_block line 1 "
             "at RAISE",
             "ERROR:  P0001"},
            {"SELECT vorn_check('x')",
             "ERROR:  22023: token pgraise_S3cret_10 refused\nCONTEXT:  PL/pgSQL function vorn_check(text) line 1 at "
             "RAISE",
             "ERROR:  22023"},
            {"DO $$BEGIN ASSERT false, 'pgassert_S3cret_11'; END$$",
             "ERROR:  P0004: pgassert_S3cret_11\nCONTEXT:  PL/pgSQL function inline_code_block line 1 at ASSERT",
             "ERROR:  P0004"},
            {"", "ERROR:  password rejected: pgraise_S3cret_12\nCONTEXT:  PL/pgSQL function f() line 3 at RAISE",
             "ERROR"},
            // Notices the statement raised come first; the error is what is kept.
            {"DO $$BEGIN RAISE NOTICE '%', 'x'; PERFORM 1/0; END$$",
             "NOTICE:  00000: token pgnotice_S3cret_13\nERROR:  22012: division by zero\nCONTEXT:  SQL statement "
             "\"SELECT 1/0\"",
             "ERROR:  22012: division by zero"},
            // Objects named without quotes where the server says they are missing: the name may be built from a
            // stored value.
            {"", "ERROR:  42883: function pgfn_S3cret_14(integer) does not exist\nHINT:  No function matches.",
             "ERROR:  42883: function [REDACTED] does not exist"},
            {"", "ERROR:  42883: operator does not exist: integer ~@S3cret@~ integer",
             "ERROR:  42883: operator does not exist: [REDACTED]"},
            {"", "ERROR:  42703: column t.pgcol_S3cret_16 does not exist",
             "ERROR:  42703: column [REDACTED] does not exist"},
            {"", "ERROR:  42725: function pgfn_S3cret_17(unknown) is not unique",
             "ERROR:  42725: function [REDACTED] is not unique"},
            // A statement kept masked keeps none of its names in its message, however short and plain.
            {"UPDATE t SET password = 'x' WHERE owner = hiddenword",
             "ERROR:  42601: syntax error at end of input after hiddenword",
             "ERROR:  42601: syntax error at end of input after [REDACTED]"},
            {"UPDATE t SET colour = 'x' WHERE owner = hiddenword",
             "ERROR:  42601: syntax error at end of input after hiddenword",
             "ERROR:  42601: syntax error at end of input after hiddenword"},
        },
        SQLDialect::postgresql);
}

TEST(KeptServerMessages, MariaDB)
{
    expectKept(
        {
            {"SET SESSION sql_mode = 'myvalue_S3cret_1'",
             "ERROR 1231 (42000) at line 1: Variable 'sql_mode' can't be set to the value of 'myvalue_S3cret_1'",
             "ERROR 1231 (42000) at line 1: Variable [REDACTED] can't be set to the value of [REDACTED]"},
            {"SELECT oops 'it''s mynear_S3cret_2' x",
             "ERROR 1064 (42000) at line 1: You have an error in your SQL syntax; check the manual that corresponds to "
             "your MariaDB server version for the right syntax to use near ''it''s mynear_S3cret_2' x' at line 1",
             "ERROR 1064 (42000) at line 1: You have an error in your SQL syntax; check the manual that corresponds to "
             "your MariaDB server version for the right syntax to use near [REDACTED] at line 1"},
            {"SELECT 1", "ERROR 1062 (23000) at line 1: Duplicate entry 'sk_live_S3cret_3' for key 'api_key'",
             "ERROR 1062 (23000) at line 1: Duplicate entry [REDACTED] for key [REDACTED]"},
            {"SELECT * FROM nope", "ERROR 1146 (42S02) at line 1: Table 'citest.nope' doesn't exist",
             "ERROR 1146 (42S02) at line 1: Table [REDACTED] doesn't exist"},
            {"SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'password rejected mysignal_S3cret_4'",
             "ERROR 1644 (45000) at line 1: password rejected mysignal_S3cret_4", "ERROR 1644 (45000)"},
            {"CALL check_token('x')", "ERROR 1644 (22012) at line 1: token mysignal_S3cret_5 refused",
             "ERROR 1644 (22012)"},
            {"CALL check_token('x')", "ERROR 1643 (02000): mysignal_S3cret_6", "ERROR 1643 (02000)"},
            // A SIGNAL's MYSQL_ERRNO outside the server's own numbers, whatever SQLSTATE it gives.
            {"INSERT INTO g VALUES (1)", "ERROR 5002 (HY000) at line 1: password rejected mysignal_S3cret_7",
             "ERROR 5002 (HY000)"},
            {"CALL check_token('x')", "ERROR 31001 (22012) at line 1: mysignal_S3cret_8", "ERROR 31001 (22012)"},
            {"SELECT 1", "ERROR 2013 (HY000) at line 1: Lost connection to server during query",
             "ERROR 2013 (HY000) at line 1: Lost connection to server during query"},
            {"EXECUTE s", "ERROR 1305 (42000) at line 1: FUNCTION citest.myfn_S3cret_9 does not exist",
             "ERROR 1305 (42000) at line 1: FUNCTION [REDACTED] does not exist"},
            {"EXECUTE s", "ERROR 1305 (42000) at line 1: PROCEDURE citest.myproc_S3cret_10 does not exist",
             "ERROR 1305 (42000) at line 1: PROCEDURE [REDACTED] does not exist"},
        },
        SQLDialect::mysql);
}

TEST(KeptServerMessages, SQLiteAndDuckDB)
{
    expectKept(
        {
            {"SELECT json_extract('{}', '$.a[litejp_S3cret_1')", "SQLite (1): JSON path error near '[litejp_S3cret_1'",
             "SQLite (1): JSON path error near [REDACTED]"},
            {"INSERT INTO acct VALUES (1)", "SQLite (19): password rejected lite_S3cret_2", "SQLite (19)"},
            // The session's code for a trigger's RAISE, whose text may read as a constraint of the engine's.
            {"INSERT INTO acct VALUES (1)", "SQLite (1811): UNIQUE constraint failed: lite_S3cret_8", "SQLite (1811)"},
            {"INSERT INTO acct VALUES (1)", "SQLite (19): UNIQUE constraint failed: acct.api_key",
             "SQLite (19): UNIQUE constraint failed: acct.api_key"},
            {"SELECT litecol_S3cret_3 FROM acct", "SQLite (1): no such column: litecol_S3cret_3",
             "SQLite (1): no such column: [REDACTED]"},
            {"SELECT 'duckconv_S3cret_4'::INTEGER",
             "Conversion Error: Could not convert string 'duckconv_S3cret_4' to INT32\nLINE 1: SELECT "
             "'duckconv_S3cret_4'::INTEGER\n               ^",
             "Conversion Error: Could not convert string [REDACTED] to INT32"},
            {"SELECT * FROM query_table(getvariable('t'))",
             "Catalog Error: Table with name duckname_S3cret_9 does not exist!\nDid you mean \"d\"?",
             "Catalog Error: Table with name [REDACTED] does not exist!"},
            {"SELECT f()", "Catalog Error: Scalar Function with name duckfn_S3cret_10 does not exist!",
             "Catalog Error: Scalar Function with name [REDACTED] does not exist!"},
            // error() raises this kind with any text: its kind only.
            {"SELECT error(v) FROM t", "Invalid Input Error: password rejected duckerr_S3cret_5",
             "Invalid Input Error"},
            {"SELECT * FROM read_csv('x')", "IO Error: Cannot open URL https://app:duckurl_S3cret_6@127.0.0.1:1/x.csv",
             "IO Error: Cannot open URL https://app:[REDACTED]@127.0.0.1:1/x.csv"},
            {"SELECT 1", "HTTP Error: Authorization: Bearer duckbearer_S3cret_7 refused",
             "HTTP Error: Authorization: [REDACTED] [REDACTED] refused"},
        },
        SQLDialect::sqlite);
}

TEST(KeptServerMessages, Redis)
{
    const struct {
        std::string line;
        std::string message;
        std::string kept;
    } cases[] = {
        {"AUHT u redisauht_S3cret_1", "ERR unknown command 'AUHT', with args beginning with: 'u' 'redisauht_S3cret_1' ",
         "ERR unknown command [REDACTED], with args beginning with: [REDACTED] [REDACTED]"},
        {"HSETEX k FIELDS 1 password redishsetex_S3cret_2",
         "ERR unknown command 'HSETEX', with args beginning with: 'k' 'FIELDS' '1' 'password' "
         "'redishsetex_S3cret_2' ",
         "ERR unknown command [REDACTED], with args beginning with: [REDACTED] [REDACTED] [REDACTED] [REDACTED] "
         "[REDACTED]"},
        {"EVAL \"return redis.error_reply('token redisscript_S3cret_3 refused')\" 0",
         "token redisscript_S3cret_3 refused", "[REDACTED]"},
        // A script chooses the first word of its error as well: only the server's own codes stay.
        {"EVAL \"return redis.error_reply(ARGV[1])\" 0 redisfirst_S3cret_7", "redisfirst_S3cret_7 refused",
         "[REDACTED]"},
        {"FCALL check 0 x", "ERR redisfn_S3cret_4 script: check, on @user_function:1.", "ERR"},
        {"EVALSHA 0123 0", "ERR user_script:1: redisscript_S3cret_5 script: 0123, on @user_script:1.", "ERR"},
        {"INCR redisnum_S3cret_6", "ERR value is not an integer or out of range",
         "ERR value is not an integer or out of range"},
        {"GET k", "WRONGTYPE Operation against a key holding the wrong kind of value",
         "WRONGTYPE Operation against a key holding the wrong kind of value"},
    };
    for (const auto &c : cases) {
        const std::string kept = SecretRedactor::redactRedisMessage(c.message, c.line);
        EXPECT_EQ(kept, c.kept) << c.message;
        EXPECT_EQ(kept.find("S3cret"), std::string::npos) << kept;
        EXPECT_EQ(SecretRedactor::redactRedisMessage(kept, SecretRedactor::redactRedisCommand(c.line)), kept)
            << "a second pass changes nothing";
    }
}

} // namespace
} // namespace vorndb
