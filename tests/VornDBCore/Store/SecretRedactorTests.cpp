#include "VornDBCore/Store/SecretRedactor.h"

#include <gtest/gtest.h>

using vorndb::SecretRedactor;

TEST(SecretRedactor, RemovesPasswordLiteralsFromSQL)
{
    const struct {
        const char *sql;
        const char *stored;
    } cases[] = {
        {"ALTER USER app WITH PASSWORD 's3cret'", "ALTER USER app WITH PASSWORD [REDACTED]"},
        {"create role r password 'it''s; mine' login", "create role r password [REDACTED] login"},
        {"SET PASSWORD = 'x'", "SET PASSWORD = [REDACTED]"},
        {"CREATE USER 'u'@'%' IDENTIFIED BY 'p w'", "CREATE USER 'u'@'%' IDENTIFIED BY [REDACTED]"},
        {"create user u identified with caching_sha2_password by \"pw\"",
         "create user u identified with caching_sha2_password by [REDACTED]"},
        {"ALTER USER a PASSWORD 'one'; ALTER USER b PASSWORD 'two'",
         "ALTER USER a PASSWORD [REDACTED]; ALTER USER b PASSWORD [REDACTED]"},
        {"ALTER USER a PASSWORD 'unclosed", "ALTER USER a PASSWORD [REDACTED]"},
        // A backslash before a quote: either reading of the literal is covered.
        {"ALTER USER a PASSWORD 'ab\\'cd' VALID UNTIL 'x'", "ALTER USER a PASSWORD [REDACTED] VALID UNTIL 'x'"},
        {"SELECT 'C:\\'; ALTER USER a PASSWORD 'b'", "SELECT 'C:\\'; ALTER USER a PASSWORD [REDACTED]"},
        // Not secrets: the word as a column, inside literals and comments; an apostrophe in a comment.
        {"SELECT password FROM users WHERE password = 'x'", "SELECT password FROM users WHERE password = [REDACTED]"},
        {"SELECT password, name FROM users", "SELECT password, name FROM users"},
        {"SELECT 'PASSWORD ''x''' AS t", "SELECT 'PASSWORD ''x''' AS t"},
        {"-- don't\nALTER USER a PASSWORD 'b'", "-- don't\nALTER USER a PASSWORD [REDACTED]"},
        {"SELECT passwords FROM t", "SELECT passwords FROM t"},
        {"", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SecretRedactor::redactSQL(c.sql), c.stored) << c.sql;
    }
}

TEST(SecretRedactor, RemovesRedisAuthArguments)
{
    const struct {
        const char *line;
        const char *stored;
    } cases[] = {
        {"AUTH s3cret", "AUTH [REDACTED]"},
        {"auth default \"pa ss\"", "auth [REDACTED]"},
        {"  AUTH 'a b'  ", "  AUTH [REDACTED]  "},
        {"AUTH", "AUTH"},
        {"HELLO 3 AUTH default pw SETNAME c", "HELLO 3 AUTH [REDACTED] SETNAME c"},
        {"hello 3 auth user", "hello 3 auth [REDACTED]"},
        {"HELLO 3", "HELLO 3"},
        {"AUTH\xC2\xA0pw", "AUTH\xC2\xA0[REDACTED]"}, // a no-break space separates too
        {"GET auth", "GET auth"},
        {"SET PASSWORD 'x'", "SET PASSWORD 'x'"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SecretRedactor::redactRedisCommand(c.line), c.stored) << c.line;
    }
}

TEST(SecretRedactor, RemovesPasswordLiteralsQuotedInsideErrorMessages)
{
    EXPECT_EQ(SecretRedactor::redactMessage("syntax error near 'IDENTIFIED BY 'pw' x' at line 1"),
              "syntax error near 'IDENTIFIED BY [REDACTED] x' at line 1");
    EXPECT_EQ(SecretRedactor::redactMessage("ERROR:  syntax error at or near \"PASSWORD\""),
              "ERROR:  syntax error at or near \"PASSWORD\"");
    EXPECT_EQ(SecretRedactor::redactMessage("no such table: t"), "no such table: t");
}
