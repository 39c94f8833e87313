#include "VornDBCore/Store/SecretRedactor.h"

#include <gtest/gtest.h>

using vorndb::SecretRedactor;
using vorndb::SQLDialect;

namespace {

constexpr SQLDialect pg = SQLDialect::postgresql;
constexpr SQLDialect my = SQLDialect::mysql;
constexpr SQLDialect lite = SQLDialect::sqlite;
constexpr SQLDialect duck = SQLDialect::duckdb;

struct SQLCase {
    SQLDialect dialect;
    const char *sql;
    const char *stored;
};

void expectStored(const std::vector<SQLCase> &cases)
{
    for (const auto &c : cases) {
        const std::string stored = SecretRedactor::redactSQL(c.sql, c.dialect);
        EXPECT_EQ(stored, c.stored) << c.sql;
        EXPECT_EQ(stored.find("s3cret"), std::string::npos) << c.sql;
        EXPECT_EQ(SecretRedactor::redactSQL(stored, c.dialect), stored) << "a second pass changes nothing: " << c.sql;
    }
}

} // namespace

TEST(SecretRedactor, RemovesPasswordLiteralsFromSQL)
{
    expectStored({
        {pg, "ALTER USER app WITH PASSWORD 's3cret'", "ALTER USER app WITH PASSWORD [REDACTED]"},
        {pg, "create role r password 'it''s; mine' login", "create role r password [REDACTED] login"},
        {my, "SET PASSWORD = 'x'", "SET PASSWORD = [REDACTED]"},
        {my, "CREATE USER 'u'@'%' IDENTIFIED BY 'p w'", "CREATE USER [REDACTED]@[REDACTED] IDENTIFIED BY [REDACTED]"},
        {my, "create user u identified with caching_sha2_password by \"pw\"",
         "create user u identified with caching_sha2_password by [REDACTED]"},
        {pg, "ALTER USER a PASSWORD 'one'; ALTER USER b PASSWORD 'two'",
         "ALTER USER a PASSWORD [REDACTED]; ALTER USER b PASSWORD [REDACTED]"},
        {pg, "ALTER USER a PASSWORD 'unclosed", "ALTER USER a PASSWORD [REDACTED]"},
        // A backslash before a quote: either reading of the literal is covered, and so is the statement
        // that one reading finds inside the other's string.
        {pg, "ALTER USER a PASSWORD 'ab\\'cd' VALID UNTIL 'x'", "ALTER USER a PASSWORD [REDACTED]"},
        {pg, "SELECT 'C:\\'; ALTER USER a PASSWORD 'b'", "SELECT [REDACTED]"},
        {pg, "SELECT 'C:\\\\'; ALTER USER a PASSWORD 'b'", "SELECT [REDACTED]; ALTER USER a PASSWORD [REDACTED]"},
        // The word as a column or inside a literal is a sign too; a comment goes with the literals.
        {pg, "SELECT password FROM users WHERE password = 'x'",
         "SELECT password FROM users WHERE password = [REDACTED]"},
        {pg, "SELECT password, name FROM users", "SELECT password, name FROM users"},
        {pg, "SELECT 'PASSWORD ''x''' AS t", "SELECT [REDACTED] AS t"},
        {pg, "-- don't\nALTER USER a PASSWORD 'b'", "[REDACTED]\nALTER USER a PASSWORD [REDACTED]"},
        {pg, "SELECT passwords FROM t", "SELECT passwords FROM t"},
        {pg, "", ""},
    });
}

// A statement that sets a password keeps its words and loses every quoted run, in every string form
// its dialect knows and under every reading of it.
TEST(SecretRedactor, PasswordStatementsLoseEveryLiteral)
{
    expectStored({
        {pg, "ALTER USER x WITH PASSWORD $$s3cret$$", "ALTER USER x WITH PASSWORD [REDACTED]"},
        {pg, "ALTER ROLE x PASSWORD $pw$it's s3cret$pw$ VALID UNTIL 'infinity'",
         "ALTER ROLE x PASSWORD [REDACTED] VALID UNTIL [REDACTED]"},
        {pg, "CREATE ROLE app LOGIN PASSWORD E's3\\'cr;et'", "CREATE ROLE app LOGIN PASSWORD [REDACTED]"},
        {pg, "alter role app password e's3cret\\\\' login", "alter role app password [REDACTED] login"},
        {pg, "ALTER ROLE x PASSWORD U&'s\\0033cret'", "ALTER ROLE x PASSWORD U&[REDACTED]"},
        {pg, "CREATE USER \"Bob\" WITH ENCRYPTED PASSWORD 's3cret'",
         "CREATE USER [REDACTED] WITH ENCRYPTED PASSWORD [REDACTED]"},
        {pg, "ALTER USER x PASSWORD \"s3cret\"", "ALTER USER x PASSWORD [REDACTED]"}, // a quote mistaken
        {pg, "CREATE GROUP g WITH PASSWORD 's3cret'", "CREATE GROUP g WITH PASSWORD [REDACTED]"},
        {pg, "CREATE USER MAPPING FOR app SERVER remote OPTIONS (user 'r', password 's3cret')",
         "CREATE USER MAPPING FOR app SERVER remote OPTIONS (user [REDACTED], password [REDACTED])"},
        {pg, "CREATE SUBSCRIPTION s CONNECTION 'host=h password = s3cret' PUBLICATION p",
         "CREATE SUBSCRIPTION s CONNECTION [REDACTED] PUBLICATION p"},
        // Code that sets a password from inside a body or a text.
        {pg,
         "DO $$BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'app') THEN CREATE ROLE app LOGIN "
         "PASSWORD 's3cret'; END IF; END$$",
         "DO [REDACTED]"},
        {pg, "SELECT dblink_exec('c', 'ALTER ROLE x PASSWORD ''s3cret''')",
         "SELECT dblink_exec([REDACTED], [REDACTED])"},
        {pg, "SELECT format('CREATE ROLE %I PASSWORD %L', 'app', 's3cret')",
         "SELECT format([REDACTED], [REDACTED], [REDACTED])"},
        {my, "SET PASSWORD = PASSWORD('s3cret')", "SET PASSWORD = PASSWORD([REDACTED])"},
        {my, "SET PASSWORD FOR 'u'@'%' = 's3cret'", "SET PASSWORD FOR [REDACTED]@[REDACTED] = [REDACTED]"},
        {my, "GRANT ALL ON db.* TO u IDENTIFIED BY \"s3cret\"", "GRANT ALL ON db.* TO u IDENTIFIED BY [REDACTED]"},
        {my, "CREATE USER u IDENTIFIED BY PASSWORD '*94BDCEBE19083CE2A1F959FD02F964C7AF4CFC29'",
         "CREATE USER u IDENTIFIED BY PASSWORD [REDACTED]"},
        {my, "CREATE OR REPLACE USER u IDENTIFIED VIA ed25519 USING PASSWORD('s3cret') OR unix_socket",
         "CREATE OR REPLACE USER u IDENTIFIED VIA ed25519 USING PASSWORD([REDACTED]) OR unix_socket"},
        {my, "ALTER USER u IDENTIFIED VIA pam USING 's3cret'", "ALTER USER u IDENTIFIED VIA pam USING [REDACTED]"},
        {my, "ALTER USER u IDENTIFIED BY 'new s3cret' REPLACE 'old' RETAIN CURRENT PASSWORD",
         "ALTER USER u IDENTIFIED BY [REDACTED] REPLACE [REDACTED] RETAIN CURRENT PASSWORD"},
        {my, "ALTER USER u IDENTIFIED BY N's3cret'", "ALTER USER u IDENTIFIED BY N[REDACTED]"},
        {my, "/*!80000 ALTER USER u IDENTIFIED BY 's3cret' */", "[REDACTED]"}, // a comment to one reading
        {my, "CHANGE MASTER TO MASTER_HOST='h', MASTER_PASSWORD='s3cret'",
         "CHANGE MASTER TO MASTER_HOST=[REDACTED], MASTER_PASSWORD=[REDACTED]"},
        {my, "PREPARE s FROM 'CREATE USER u IDENTIFIED BY ''s3cret'''", "PREPARE s FROM [REDACTED]"},
        // A secret can reach the statement through a variable another statement of the text sets.
        {my, "SET @p = 's3cret'; SET @s = CONCAT('ALTER USER u IDENTIFIED BY ''', @p, ''''); PREPARE st FROM @s",
         "SET @p = [REDACTED]; SET @s = CONCAT([REDACTED], @p, [REDACTED]); PREPARE st FROM @s"},
        {pg, "SELECT 's3cret' \\gset\nALTER ROLE x PASSWORD :'password'",
         "SELECT [REDACTED] \\gset\nALTER ROLE x PASSWORD :[REDACTED]"},
        {my, "CREATE TABLE f (id int) ENGINE=FEDERATED CONNECTION='mysql://u:s3cret@h:3306/db/t'",
         "CREATE TABLE f (id int) ENGINE=FEDERATED CONNECTION=[REDACTED]"},
        // With backslash escapes on, 'a\' , ' is one string and b a bare word; with them off (and under
        // ANSI_QUOTES) the literals end elsewhere. Every reading's literals go.
        {my, "ALTER USER u IDENTIFIED BY 'a\\' , 's3cret'", "ALTER USER u IDENTIFIED BY [REDACTED]"},
        {my, "SELECT 'a\\'; ALTER USER u IDENTIFIED BY 's3cret'; -- '", "SELECT [REDACTED]"},
        {my, "ALTER USER u IDENTIFIED BY \"s3\\\"cret\"", "ALTER USER u IDENTIFIED BY [REDACTED]"},
        {my, "ALTER USER u IDENTIFIED BY 'x'--\x01'\nPASSWORD EXPIRE 's3cret'",
         "ALTER USER u IDENTIFIED BY [REDACTED]"},
        {duck, "CREATE PERSISTENT SECRET s (TYPE s3, KEY_ID 'k', SECRET 's3cret')",
         "CREATE PERSISTENT SECRET s (TYPE s3, KEY_ID [REDACTED], SECRET [REDACTED])"},
        {duck, "ATTACH 'dbname=x password=s3cret' AS p (TYPE postgres)", "ATTACH [REDACTED] AS p (TYPE postgres)"},
    });
}

// Outside password statements a secret's name is a sign as well: every literal goes, in its spellings.
TEST(SecretRedactor, OtherStatementsLoseTheLiteralGivenToASecretsName)
{
    expectStored({
        {my, "SELECT PASSWORD('s3cret')", "SELECT PASSWORD([REDACTED])"},
        {my, "SELECT OLD_PASSWORD(_latin1 's3cret'), PASSWORD(N's3cret')",
         "SELECT OLD_PASSWORD(_latin1 [REDACTED]), PASSWORD(N[REDACTED])"},
        {my, "START SLAVE USER='r' PASSWORD='s3cret'", "START SLAVE USER=[REDACTED] PASSWORD=[REDACTED]"},
        {lite, "SELECT * FROM users WHERE password = \"s3cret\"", "SELECT * FROM users WHERE password = [REDACTED]"},
        {pg, "CREATE SERVER s FOREIGN DATA WRAPPER w OPTIONS (host 'h', password $$s3cret$$)",
         "CREATE SERVER s FOREIGN DATA WRAPPER w OPTIONS (host [REDACTED], password [REDACTED])"},
        // Other credentials set by name.
        {duck, "SET s3_secret_access_key = 's3cret'; SET s3_access_key_id = 'AKIA'",
         "SET s3_secret_access_key = [REDACTED]; SET s3_access_key_id = [REDACTED]"},
        {duck, "SET hf_token='s3cret'", "SET hf_token=[REDACTED]"},
        {pg, "UPDATE apps SET client_secret = E's3cret' WHERE id = 1",
         "UPDATE apps SET client_secret = [REDACTED] WHERE id = [REDACTED]"}, // the prefix is the literal's
        {pg, "SELECT 'PASSWORD' AS w, 'a@b', 'http://h:80/x'", "SELECT [REDACTED] AS w, [REDACTED], [REDACTED]"},
        {lite, "SELECT password FROM [users] WHERE id = 1", "SELECT password FROM [users] WHERE id = [REDACTED]"},
        // Nothing to remove.
        {pg, "UPDATE accounts SET note = 'create' WHERE role = 'user'",
         "UPDATE accounts SET note = 'create' WHERE role = 'user'"},
    });
}

TEST(SecretRedactor, TellsPasswordStatementsUnderAnyReading)
{
    const struct {
        SQLDialect dialect;
        const char *sql;
        bool setsPassword;
    } cases[] = {
        {pg, "ALTER ROLE r WITH LOGIN", true},
        {my, "GRANT SELECT ON t TO u IDENTIFIED BY 'x'", true},
        {my, "SET STATEMENT max_statement_time=1 FOR SET PASSWORD = 'x'", true},
        {my, "SELECT 'x\\'; SET PASSWORD = ''", true},
        {pg, "SELECT 1; /* ALTER USER x PASSWORD 'y' */", true},
        {pg, "SELECT 1; /* a note */", false},
        {pg, "SELECT create_user FROM t", false},
        {pg, "", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SecretRedactor::setsPassword(c.sql, c.dialect), c.setsPassword) << c.sql;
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
        {"HELLO 3 AUTH default pw SETNAME c", "HELLO 3 AUTH [REDACTED] [REDACTED] SETNAME c"},
        {"hello 3 auth user", "hello 3 auth [REDACTED]"},
        {"HELLO 3", "HELLO 3"},
        {"AUTH\xC2\xA0pw", "AUTH\xC2\xA0[REDACTED]"}, // a no-break space separates too
        {"GET auth", "GET auth"},
        {"SET PASSWORD 'x'", "SET PASSWORD [REDACTED]"}, // a key named like a secret
        {"SET greeting 'x'", "SET greeting 'x'"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SecretRedactor::redactRedisCommand(c.line), c.stored) << c.line;
        EXPECT_EQ(SecretRedactor::redactRedisCommand(c.stored), c.stored) << "a second pass changes nothing";
    }
}

// Messages as the servers and clients wrote them for these statements (psql 15, MariaDB's client).
TEST(SecretRedactor, ErrorMessagesOfPasswordStatementsLoseEveryQuotedRunAndEcho)
{
    const struct {
        SQLDialect dialect;
        const char *sql;
        const char *message;
        const char *stored;
    } cases[] = {
        {pg, "ALTER USER x WITH PASSWORD $$s3cret$$ oops",
         "ERROR:  unrecognized role option \"oops\"\nLINE 1: ALTER USER x WITH PASSWORD $$s3cret$$ oops\n"
         "                                              ^",
         "ERROR:  unrecognized role option [REDACTED]"},
        {pg, "ALTER ROLE x oops PASSWORD 's3cret'",
         "ERROR:  syntax error at or near \"oops\"\nLINE 1: ALTER ROLE x oops PASSWORD 's3cret'\n                     "
         "^",
         "ERROR:  syntax error at or near [REDACTED]"},
        // psql cuts a long line around the error: the window may start inside the literal.
        {pg, "ALTER USER xx PASSWORD 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaas3cretaaaaaaaaaaaa' oops",
         "ERROR:  unrecognized role option \"oops\"\nLINE 1: ...aaaaaaaaaaaaaaaaaaaaas3cretaaaaaaaaaaaa' oops\n"
         "                                                                  ^",
         "ERROR:  unrecognized role option [REDACTED]"},
        {pg, "ALTER USER x PASSWORD 's3cret",
         "ERROR:  unterminated quoted string at or near \"'s3cret\"\nLINE 1: ALTER USER x PASSWORD 's3cret\n"
         "                              ^",
         "ERROR:  unterminated quoted string at or near [REDACTED]"},
        {my, "ALTER USER x IDENTIFIED BY oops 's3cret' x",
         "You have an error in your SQL syntax; check the manual that corresponds to your MariaDB server version "
         "for the right syntax to use near 'oops 's3cret' x' at line 1",
         "You have an error in your SQL syntax; check the manual that corresponds to your MariaDB server version "
         "for the right syntax to use near [REDACTED] at line 1"},
        {my, "SET PASSWORD = oops PASSWORD('s3\\'cret')",
         "You have an error in your SQL syntax; check the manual that corresponds to your MariaDB server version "
         "for the right syntax to use near 'oops PASSWORD('s3\\'cret')' at line 1",
         "You have an error in your SQL syntax; check the manual that corresponds to your MariaDB server version "
         "for the right syntax to use near [REDACTED] at line 1"},
        // MariaDB's client prints the statement it sent: that copy is not kept.
        {my, "ALTER USER x IDENTIFIED BY oops 's3cret' x;\n",
         "--------------\nALTER USER x IDENTIFIED BY oops 's3cret' x\n--------------\n\nERROR 1064 (42000) at line 1: "
         "You have an error in your SQL syntax; check the manual that corresponds to your MariaDB server version for "
         "the right syntax to use near 'oops 's3cret' x' at line 1",
         "ERROR 1064 (42000) at line 1: You have an error in your SQL syntax; check the manual that corresponds to "
         "your MariaDB server version for "
         "the right syntax to use near [REDACTED] at line 1"},
        {my, "SELECT 1; ALTER USER x IDENTIFIED BY oops 's3cret' x",
         "--------------\nALTER USER x IDENTIFIED BY oops 's3cret' x\n--------------\n\nERROR 1064 (42000) at line 1: "
         "near 'oops 's3cret' x' at line 1",
         "ERROR 1064 (42000) at line 1: near [REDACTED] at line 1"},
        {my, "CREATE USER 'app'@'%' IDENTIFIED BY 's3cret'", "Operation CREATE USER failed for 'app'@'%'",
         "Operation CREATE USER failed for [REDACTED]@[REDACTED]"},
        // No quote in the message: a secret it repeats goes all the same.
        {my, "ALTER USER u IDENTIFIED BY 's3cret'", "plugin refused s3cret", "plugin refused [REDACTED]"},
    };
    for (const auto &c : cases) {
        const std::string stored = SecretRedactor::redactMessage(c.message, c.sql, c.dialect);
        EXPECT_EQ(stored, c.stored) << c.message;
        EXPECT_EQ(stored.find("cret"), std::string::npos) << c.message;
        EXPECT_EQ(SecretRedactor::redactMessage(stored, SecretRedactor::redactSQL(c.sql, c.dialect), c.dialect), stored)
            << "a second pass changes nothing: " << c.message;
    }
}

TEST(SecretRedactor, ErrorMessagesOfOtherStatementsLoseEveryQuotedRunAndEcho)
{
    const struct {
        const char *sql;
        const char *message;
        const char *stored;
    } cases[] = {
        {"", "syntax error near 'IDENTIFIED BY 'pw' x' at line 1", "syntax error near [REDACTED] at line 1"},
        {"", "ERROR:  syntax error at or near \"PASSWORD\"", "ERROR:  syntax error at or near [REDACTED]"},
        {"", "near 'IDENTIFIED VIA ed25519 USING PASSWORD('pw')' at line 1", "near [REDACTED] at line 1"},
        {"", "near 'password = E'p\\'w' x'", "near [REDACTED]"},
        {"", "no such table: t", "no such table: [REDACTED]"},
        // The secret of the statement, repeated as it was written.
        {"SELECT PASSWORD('s3cret') FROM nope", "Table 'db.nope' doesn't exist; near s3cret",
         "Table [REDACTED] doesn't exist; near [REDACTED]"},
        {"SELECT 'x' FROM nope", "Table 'db.nope' doesn't exist", "Table [REDACTED] doesn't exist"},
        // A statement cut short inside a character: the quoted run takes the whole character.
        {"SELECT PASSWORD('s3cr\xc3", "near 's3cr\xc3\xa9t' at line 1", "near [REDACTED] at line 1"},
        {"SELECT PASSWORD('\xa9s3cr')", "near '\xc3\xa9s3cr'", "near [REDACTED]"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SecretRedactor::redactMessage(c.message, c.sql, my), c.stored) << c.message;
    }
}
