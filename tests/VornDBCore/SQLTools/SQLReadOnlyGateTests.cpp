#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorndb {
namespace {

bool readOnly(const std::string &sql)
{
    return SQLAnalyzerAndFormatter::isReadOnlyStatementText(sql);
}

TEST(SQLReadOnlyGateTest, AllowsTheReadingForms)
{
    const std::vector<std::string> reading = {
        "",
        "-- nothing to run",
        "SELECT * FROM t",
        "select a, 'it''s; fine' from t where b = \"DELETE\"; select 2;",
        "(SELECT 1) UNION (SELECT 2)",
        "WITH x AS (SELECT 1) SELECT * FROM x",
        "WITH RECURSIVE r(n) AS (VALUES (1) UNION ALL SELECT n + 1 FROM r WHERE n < 3) SELECT * FROM r",
        "VALUES (1, 2)",
        "TABLE users",
        "SHOW TABLES",
        "DESCRIBE users",
        "desc users",
        "EXPLAIN SELECT * FROM t",
        "EXPLAIN DELETE FROM t",
        "PRAGMA table_info('users')",
        "PRAGMA main.index_list(users)",
        "PRAGMA user_version",
        "pragma foreign_keys",
        "PRAGMA integrity_check",
        "SELECT replace(name, 'a', 'b') FROM t",
        "SELECT data->>'k' FROM t WHERE tags @> '{a}'",
        "SELECT arr[1] FROM t",
        "SELECT 1 -- a comment\n",
        "SELECT 'naïve 🙂'",
    };
    for (const std::string &sql : reading) {
        EXPECT_TRUE(readOnly(sql)) << sql;
    }
}

TEST(SQLReadOnlyGateTest, RefusesEverythingElse)
{
    const std::vector<std::string> writing = {
        "DELETE FROM t",
        "SELECT 1; DELETE FROM t WHERE id = 1",
        "GRANT ALL ON t TO bob",
        "COPY t FROM '/tmp/x'",
        "CALL do_things()",
        "EXPLAIN ANALYZE DELETE FROM t",
        "explain (analyze, buffers) delete from t",
        "EXPLAIN ANALYSE SELECT 1",
        "ANALYZE SELECT * FROM t",
        "WITH d AS (DELETE FROM t RETURNING id) SELECT * FROM d",
        "WITH u AS (UPDATE t SET a = 1 RETURNING a) SELECT * FROM u",
        "WITH i AS (INSERT INTO t VALUES (1) RETURNING *) SELECT 1",
        "SELECT * INTO copy_of_t FROM t",
        "SELECT * FROM t INTO OUTFILE '/tmp/t.csv'",
        "SELECT * FROM t FOR UPDATE",
        "SELECT * FROM t WHERE replace IS NULL",
        "SELECT insert('abc', 1, 1, 'x')", // MySQL's string function is refused with the statement word
        "BEGIN",
        "SET search_path = x",
        "LOCK TABLE t",
        "DO $$ BEGIN DELETE FROM t; END $$",
        "PRAGMA journal_mode = WAL",
        "PRAGMA journal_mode(WAL)",
        "PRAGMA user_version = 3",
        "PRAGMA optimize",
        "PRAGMA incremental_vacuum(10)",
        "PRAGMA",
        "VACUUM",
        "FLUSHALL",
    };
    for (const std::string &sql : writing) {
        EXPECT_FALSE(readOnly(sql)) << sql;
    }
}

// A refused function is refused however the engine lets it be called: PostgreSQL's functional notation
// (x).f is f(x), with blanks, comments or quotes between; MariaDB's Oracle mode reads sq.nextval. MariaDB
// writes files for INTO OUTFILE and DUMPFILE, and NEXT VALUE FOR moves a sequence, even read-only.
TEST(SQLReadOnlyGateTest, RefusesWritesInEveryFormTheEngineCalls)
{
    struct Case {
        SQLDialect dialect;
        std::string sql;
    };
    const std::vector<Case> writing = {
        {SQLDialect::postgresql, "SELECT (16390::oid).lo_unlink"},
        {SQLDialect::postgresql, "SELECT (16390::oid) . \"lo_unlink\""},
        {SQLDialect::postgresql, "SELECT (16390::oid)./* c */\n  lo_unlink"},
        {SQLDialect::postgresql, "SELECT (0::oid).LO_CREATE"},
        {SQLDialect::postgresql, "SELECT (12345).pg_terminate_backend"},
        {SQLDialect::postgresql, "SELECT * FROM ('SELECT 1'::text).ts_stat"},
        {SQLDialect::postgresql, "SELECT ('s'::regclass).nextval"},
        {SQLDialect::postgresql, "SELECT (x).pg_catalog.lo_unlink FROM t"},
        {SQLDialect::mysql, "SELECT sq.nextval"},
        {SQLDialect::mysql, "SELECT NEXT VALUE FOR sq"},
        {SQLDialect::mysql, "select next /* c */ value\nfor sq"},
        {SQLDialect::mysql, "SELECT 1 FROM dual WHERE NEXT VALUE FOR sq > 0"},
        {SQLDialect::mysql, "SELECT NEXTVAL(sq)"},
        {SQLDialect::mysql, "SELECT SETVAL(sq, 100)"},
        {SQLDialect::mysql, "SELECT 1 INTO DUMPFILE '/tmp/x'"},
        {SQLDialect::mysql, "DESCRIBE SELECT 1 INTO OUTFILE '/tmp/x'"},
        {SQLDialect::mysql, "SHOW TABLES INTO OUTFILE '/tmp/x'"},
        {SQLDialect::mysql, "LOAD DATA LOCAL INFILE '/etc/hostname' INTO TABLE t"},
    };
    for (const Case &c : writing) {
        EXPECT_FALSE(SQLAnalyzerAndFormatter::isReadOnlyStatementText(c.sql, c.dialect)) << c.sql;
    }
    const std::vector<Case> reading = {
        {SQLDialect::mysql, "SELECT PREVIOUS VALUE FOR sq"},
        {SQLDialect::mysql, "SELECT LASTVAL(sq)"},
        {SQLDialect::mysql, "DESCRIBE users"},
        {SQLDialect::postgresql, "SELECT lo_get(1), t.a, (t).b FROM t"},
        {SQLDialect::postgresql, "SELECT 1.5, (1, 2)"},
    };
    for (const Case &c : reading) {
        EXPECT_TRUE(SQLAnalyzerAndFormatter::isReadOnlyStatementText(c.sql, c.dialect)) << c.sql;
    }
}

// Texts the splitter cuts into reading statements but some database cuts differently: each hides a
// DROP that PostgreSQL, MySQL or SQLite would run.
TEST(SQLReadOnlyGateTest, RefusesTextsThatEnginesCutDifferently)
{
    const std::vector<std::string> hiding = {
        "SELECT 'a\\'; DROP TABLE t; -- '",          // PostgreSQL and SQLite end the literal at \'
        "SELECT \"\\\"\" ; DROP TABLE t; SELECT \"", // MySQL escapes inside double quotes
        "SELECT 1 /* /* */ ; DROP TABLE t; /* */",   // MySQL and SQLite do not nest comments
        "SELECT 1 /*! ; DROP TABLE t */",            // MySQL runs executable comments
        "SELECT 1 /*M! ; DELETE FROM t */",          // MariaDB's form of them
        "SELECT 1 --x; DROP TABLE t",                // MySQL needs a blank after --
        "SELECT 1 # '\n; DROP TABLE t; -- '",        // MySQL's # comment hides the quote
        "SELECT $a$ ; DROP TABLE t; $a$",            // only PostgreSQL knows dollar quotes
        "SELECT [ ' ] ; DROP TABLE t ; SELECT ' ]",  // SQLite's bracket identifiers
        "SELECT `a; DROP TABLE t; `",                // PostgreSQL has no backticks
        "SELECT 1 \\! rm -rf /tmp/x",                // psql meta-command
        "SELECT 'x'\u0301 ; DROP TABLE t; '",        // a quote joined to a combining mark
        "SELECT 1 /* unterminated",
        "SELECT 'unterminated",
    };
    for (const std::string &sql : hiding) {
        EXPECT_FALSE(readOnly(sql)) << sql;
    }
}

} // namespace
} // namespace vorndb
