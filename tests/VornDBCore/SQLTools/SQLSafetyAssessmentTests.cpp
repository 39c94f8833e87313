/*
 * Pins how assessSafety rates SQL text as safe, caution or destructive, which codes and reasons it
 * reports, and when requiresConfirmation asks the user. Most tests walk a table of rows: each
 * row's text goes through assessSafety with an environment and often a dialect, and the result is
 * compared with the row. Rows often stand in near-identical pairs that differ in one detail, so
 * the pair marks where a level changes. Other tests cover the Turkish reasons, the JSON form of a
 * level and, on generated texts, the agreement with isReadOnlyStatementText. The tests share
 * constants and aliases but no state.
 */
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace vorndb {
namespace {

using L = SQLSafetyLevel;
using Strings = std::vector<std::string>;

// These two must match the texts of the implementation byte for byte, the long dash and the
// Turkish letters included. A change of wording there has to be made here as well.
const std::string productionEN = "Target connection is tagged PRODUCTION — double-check before running.";
const std::string productionTR = "Hedef bağlantı CANLI (PRODUCTION) olarak işaretli — çalıştırmadan önce doğrulayın.";

// One text and the full result expected for it. The lists are compared as vectors, so the order of
// the entries counts as much as their content.
struct RatingCase {
    std::string sql;
    SQLSafetyLevel level;
    // Codes rather than words of the text: a DELETE with no condition reports DELETE_NO_WHERE in
    // place of DELETE, and a statement the rating does not know reports UNKNOWN_STATEMENT.
    Strings keywords;
    // English only; for the Turkish list this table checks just that it has as many entries.
    Strings reasonsEN;
};

TEST(SQLSafetyAssessmentTest, RatesEveryStatementByItsFirstWord)
{
    // A text takes the level of its worst statement, and a repeated finding is listed once: two
    // DROPs give one DROP code and one reason. Different findings keep the order of their
    // statements, as CREATE before INSERT. Only a WHERE of the statement itself counts: one inside
    // a subquery, a literal, a comment or a quoted name leaves an UPDATE or DELETE destructive,
    // while a bare WHERE with nothing after it is enough for caution.
    const std::vector<RatingCase> cases = {
        {"", L::safe, {}, {}},
        {"  \n\t ", L::safe, {}, {}},
        {"-- DROP TABLE t\n/* DELETE FROM t */", L::safe, {}, {}},
        {"SELECT * FROM t", L::safe, {}, {}},
        {"delete from t where id = 1", L::caution, {"DELETE"}, {"DELETE statement modifies existing data."}},
        {"DELETE FROM t; DELETE FROM u",
         L::destructive,
         {"DELETE_NO_WHERE"},
         {"DELETE statement without a WHERE clause affects every row in the table."}},
        {"DROP TABLE a; DROP TABLE b",
         L::destructive,
         {"DROP"},
         {"Contains DROP statement (permanently removes database objects)."}},
        {"truncate t", L::destructive, {"TRUNCATE"}, {"Contains TRUNCATE statement (wipes all rows from a table)."}},
        {"UPDATE t SET a = (SELECT b FROM u WHERE u.id = t.id)",
         L::destructive,
         {"UPDATE_NO_WHERE"},
         {"UPDATE statement without a WHERE clause updates every row in the table."}},
        {"UPDATE t SET x = 1 WHERE(id = 2)", L::caution, {"UPDATE"}, {"UPDATE statement modifies existing rows."}},
        {"UPDATE t SET x = 1 WHERE", L::caution, {"UPDATE"}, {"UPDATE statement modifies existing rows."}},
        {"UPDATE t SET note = 'where'",
         L::destructive,
         {"UPDATE_NO_WHERE"},
         {"UPDATE statement without a WHERE clause updates every row in the table."}},
        {"DELETE FROM t -- WHERE id = 1",
         L::destructive,
         {"DELETE_NO_WHERE"},
         {"DELETE statement without a WHERE clause affects every row in the table."}},
        {"DELETE FROM \"where\"",
         L::destructive,
         {"DELETE_NO_WHERE"},
         {"DELETE statement without a WHERE clause affects every row in the table."}},
        {"CREATE TABLE a(x int); INSERT INTO a VALUES (1)",
         L::caution,
         {"CREATE", "INSERT"},
         {"CREATE statement writes changes to the database.", "INSERT statement writes changes to the database."}},
        {"vacuum; attach 'x' as y; detach y; rename table a to b",
         L::caution,
         {"VACUUM", "ATTACH", "DETACH", "RENAME"},
         {"VACUUM statement writes changes to the database.", "ATTACH statement writes changes to the database.",
          "DETACH statement writes changes to the database.", "RENAME statement writes changes to the database."}},
        {"replace into t values (1)",
         L::destructive,
         {"REPLACE"},
         {"REPLACE deletes every existing row a new row's key meets, with whatever its foreign keys cascade to."}},
        {"ALTER TABLE t ADD c int",
         L::destructive,
         {"ALTER"},
         {"ALTER statement changes schema structure and may lock tables."}},
        {"BEGIN; DELETE FROM t; COMMIT;",
         L::destructive,
         {"DELETE_NO_WHERE"},
         {"DELETE statement without a WHERE clause affects every row in the table."}},
        {"EXPLAIN DELETE FROM t", L::safe, {}, {}},
        {"GRANT ALL ON t TO bob",
         L::caution,
         {"UNKNOWN_STATEMENT"},
         {"A statement is not known to leave data unchanged."}},
        // A statement inside a common table expression rates by its own WHERE, never by the outer one.
        {"WITH d AS (DELETE FROM t WHERE id = 1 RETURNING id) SELECT * FROM d",
         L::caution,
         {"DELETE"},
         {"CTE executes a DELETE statement."}},
        {"WITH d AS (DELETE FROM t RETURNING *) SELECT * FROM d WHERE false",
         L::destructive,
         {"DELETE_NO_WHERE"},
         {"CTE contains DELETE without a WHERE clause."}},
        {"WITH x AS (SELECT 1) DELETE FROM t WHERE id IN (SELECT * FROM x)",
         L::caution,
         {"DELETE"},
         {"CTE executes a DELETE statement."}},
        {"WITH x AS (SELECT 1) UPDATE t SET a = 1",
         L::destructive,
         {"UPDATE_NO_WHERE"},
         {"CTE contains UPDATE without a WHERE clause."}},
        {"WITH x AS (SELECT 1) UPDATE t SET a = 1 WHERE b = 2",
         L::caution,
         {"UPDATE"},
         {"CTE executes an UPDATE statement."}},
        {"WITH x AS (SELECT 1) INSERT INTO t SELECT * FROM x",
         L::caution,
         {"INSERT"},
         {"CTE executes an INSERT statement."}},
        {"WITH x AS (SELECT 1) SELECT * FROM x", L::safe, {}, {}},
        {"flushdb", L::destructive, {"FLUSHDB"}, {"Contains FLUSHDB command (flushes Redis database keys)."}},
        {"FLUSHALL ASYNC", L::destructive, {"FLUSHALL"}, {"Contains FLUSHALL command (flushes Redis database keys)."}},
        {"DEL key1", L::caution, {"UNKNOWN_STATEMENT"}, {"A statement is not known to leave data unchanged."}},
        // Keywords fold ASCII letters only, as engines and Redis match them: a dotless i or a ligature
        // makes a name, which the rating does not know and so takes as a possible writer.
        {"wıth x AS (SELECT 1) DELETE FROM t",
         L::caution,
         {"UNKNOWN_STATEMENT"},
         {"A statement is not known to leave data unchanged."}},
        {"ﬂushall", L::caution, {"UNKNOWN_STATEMENT"}, {"A statement is not known to leave data unchanged."}},
        // The splitter's blanking separates words: a comment inside a keyword leaves two words.
        {"DEL/**/ETE FROM t", L::caution, {"UNKNOWN_STATEMENT"}, {"A statement is not known to leave data unchanged."}},
    };
    for (const RatingCase &c : cases) {
        // No dialect is passed, so these rows run under the default one. The local environment
        // keeps the production warning out of the reasons, which would otherwise break the exact
        // comparison below.
        const SQLSafetyAssessment assessment = SQLAnalyzerAndFormatter::assessSafety(c.sql, EnvironmentTag::local);
        EXPECT_EQ(assessment.level, c.level) << c.sql;
        EXPECT_EQ(assessment.matchedKeywords, c.keywords) << c.sql;
        EXPECT_EQ(assessment.reasonsEN, c.reasonsEN) << c.sql;
        // The two lists are parallel, one Turkish reason for each English one, so a reason added
        // in a single language fails here.
        EXPECT_EQ(assessment.reasonsTR.size(), assessment.reasonsEN.size()) << c.sql;
    }
}

// Statements that remove or rewrite every row behind a word the rating once took for a clause, a query
// feeding REPLACE or an upsert, an unconditioned MERGE, or a body; each is rated as the DELETE or UPDATE
// it amounts to, while the plain forms keep their rows of the table.
TEST(SQLSafetyAssessmentTest, RatesWhatRewritesEveryRowAsTheDeleteOrUpdateItIs)
{
    // Carries only a level, so codes and wording may change without touching these rows. The
    // dialect is part of the row because the same text can rate differently between engines.
    struct Case {
        SQLDialect dialect;
        std::string sql;
        SQLSafetyLevel level;
    };
    const auto pg = SQLDialect::postgresql;
    const auto my = SQLDialect::mysql;
    const auto lite = SQLDialect::sqlite;
    const auto duck = SQLDialect::duckdb;
    // The first rows use a keyword as an alias or column name, such as "AS then" or "x(for)"; the
    // DELETE or UPDATE behind it must still be found. For an upsert the source of the rows
    // decides: VALUES with DO UPDATE is caution, a SELECT or TABLE source is destructive, and a
    // WHERE on the DO UPDATE brings it back to caution. A MERGE follows the same idea: "WHEN
    // MATCHED THEN UPDATE" is destructive, "WHEN MATCHED AND u.id = 1" is not. "WHERE 1=1" counts
    // as a condition, since its truth is not worked out.
    const std::vector<Case> cases = {
        {pg, "WITH x AS (SELECT 1 AS then) DELETE FROM t", L::destructive},
        {lite, "WITH x AS (SELECT 1 AS then) DELETE FROM t", L::destructive},
        {duck, "WITH x AS (SELECT 1 AS then) DELETE FROM t", L::destructive},
        {pg, "WITH x AS (SELECT 1 AS key) UPDATE t SET note = 'x'", L::destructive},
        {pg, "WITH x AS (SELECT 1 AS on) DELETE FROM t", L::destructive},
        {pg, "WITH x AS (SELECT 1 AS do)\nUPDATE t SET note = 'x'", L::destructive},
        {pg, "WITH x(for) AS (SELECT 1) DELETE FROM t", L::destructive},
        {pg, "WITH RECURSIVE r AS (SELECT 1 AS n) CYCLE n SET c USING key DELETE FROM t", L::destructive},
        {lite, "WITH x AS (SELECT 1) REPLACE INTO t SELECT id, 'new' FROM t", L::destructive},
        {lite, "REPLACE INTO t SELECT id, 'new' FROM t", L::destructive},
        {my, "REPLACE INTO t (id, note) (SELECT id, 'new' FROM t)", L::destructive},
        {lite, "INSERT OR REPLACE INTO t SELECT id, 'new' FROM t", L::destructive},
        {duck, "INSERT OR REPLACE INTO t FROM (SELECT id, 'new' AS note FROM t)", L::destructive},
        {pg, "INSERT INTO t SELECT id, 'new' FROM t ON CONFLICT (id) DO UPDATE SET note = excluded.note",
         L::destructive},
        {lite, "insert into t select id, 'new' from t where true on conflict do update set note = 'n'", L::destructive},
        {my, "INSERT INTO t SELECT id, 'new' FROM t ON DUPLICATE KEY UPDATE note = 'new'", L::destructive},
        {my, "INSERT INTO t TABLE u ON DUPLICATE KEY UPDATE note = 'new'", L::destructive},
        {pg, "MERGE INTO t USING t AS s ON t.id = s.id WHEN MATCHED THEN UPDATE SET note = 'new'", L::destructive},
        {pg, "MERGE INTO t USING (SELECT 1) s ON true WHEN NOT MATCHED BY SOURCE THEN UPDATE SET note = 'n'",
         L::destructive},
        {lite, "CREATE TRIGGER r AFTER INSERT ON h BEGIN INSERT OR REPLACE INTO t SELECT id, 'n' FROM t; END",
         L::destructive},
        {my, "CREATE TRIGGER r AFTER INSERT ON h FOR EACH ROW REPLACE INTO t SELECT id, 'n' FROM t", L::destructive},
        {pg, "CREATE FUNCTION f() RETURNS void LANGUAGE plpgsql AS $$ BEGIN EXECUTE 'DEL' || 'ETE FROM t'; END $$",
         L::destructive},
        {pg, "CREATE PROCEDURE p() LANGUAGE plpgsql AS 'BEGIN EXECUTE format(''%s'', x); END'", L::destructive},
        // REPLACE deletes the row a key meets, and what its foreign keys cascade to, however few it lists.
        {lite, "REPLACE INTO t VALUES (1, 'x')", L::destructive},
        {my, "REPLACE INTO t SET id = 1, note = 'x'", L::destructive},
        {my, "replace/* c */low_priority into parent (id) values (1)", L::destructive},
        {lite, "INSERT OR REPLACE INTO t VALUES (1, 'x')", L::destructive},
        {duck, "INSERT OR REPLACE INTO t VALUES (1, 'x')", L::destructive},
        // A SQLite table's key may say ON CONFLICT REPLACE: an INSERT fed by a query without its own clause.
        {lite, "INSERT INTO t SELECT id, 'new' FROM u", L::destructive},
        {lite, "WITH n AS (SELECT 1 AS id) INSERT INTO t (id) SELECT id FROM n", L::destructive},
        {lite, "INSERT INTO t VALUES (1, 'x') UNION ALL SELECT 2, 'y'", L::destructive},
        {lite, "INSERT OR ABORT INTO t SELECT id, 'new' FROM u", L::caution},
        {lite, "INSERT INTO t VALUES (1, (SELECT max(n) FROM u))", L::caution},
        {pg, "INSERT INTO t SELECT id, 'new' FROM u", L::caution},
        // A rename of several names, one of which may take a name another moves away from.
        {my, "RENAME TABLE t TO t_old, t_empty TO t", L::destructive},
        {my, "RENAME TABLE `db`.`t` TO t_old, db.t_new TO `T`", L::destructive},
        {my, "rename table t -- c\nto t_old /* , */, t_new to `t` -- tail", L::destructive},
        {my, "RENAME /*!100100 TABLE*/ t TO t_old , t_new TO t", L::destructive},
        {my, "RENAME TABLE a TO b, b TO a", L::destructive},
        {my, "RENAME TABLE a TO b", L::caution},
        {my, "RENAME TABLE a /* , */ TO b -- , c", L::caution},
        // The plain forms and the conditioned ones keep their rows.
        {pg, "INSERT INTO t VALUES (1, 'x') ON CONFLICT (id) DO UPDATE SET note = excluded.note", L::caution},
        {pg, "INSERT INTO t SELECT * FROM u ON CONFLICT (id) DO UPDATE SET note = 'n' WHERE t.id = 1", L::caution},
        {pg, "INSERT INTO t OVERRIDING SYSTEM VALUE VALUES (1, 'x') ON CONFLICT (id) DO UPDATE SET note = 'n'",
         L::caution},
        {my, "INSERT INTO t VALUES (1, 'x') ON DUPLICATE KEY UPDATE note = 'n'", L::caution},
        {pg, "INSERT INTO t SELECT * FROM u ON CONFLICT DO NOTHING", L::caution},
        {pg, "MERGE INTO t USING u ON t.id = u.id WHEN MATCHED AND u.id = 1 THEN UPDATE SET note = 'n'", L::caution},
        {pg, "MERGE INTO t USING u ON t.id = u.id WHEN NOT MATCHED THEN INSERT VALUES (u.id, 'n')", L::caution},
        {pg, "DELETE FROM t WHERE 1=1", L::caution},
        {pg, "WITH x AS (SELECT 1) SELECT * FROM t FOR NO KEY UPDATE", L::safe},
        {pg, "CREATE FUNCTION f() RETURNS text LANGUAGE sql AS $$ SELECT replace('a', 'b', 'c') $$", L::caution},
        // The trigger fires a function whose body the text does not show.
        {pg, "CREATE TRIGGER r AFTER INSERT ON t FOR EACH ROW EXECUTE FUNCTION f()", L::destructive},
    };
    for (const Case &c : cases) {
        // The environment stays local throughout, so the dialect and the text are the only things
        // that vary between rows.
        EXPECT_EQ(SQLAnalyzerAndFormatter::assessSafety(c.sql, EnvironmentTag::local, c.dialect).level, c.level)
            << c.sql;
    }
}

// What the rating does not know is at least caution; what runs a body it cannot read, or replaces what
// holds rows, is destructive; the plain forms beside them keep their level.
TEST(SQLSafetyAssessmentTest, RatesWhatItDoesNotKnowOrCannotReadAsTheWorstItCouldBe)
{
    // Has the same shape as the row type of the test before it, and again only the level is
    // pinned.
    struct Case {
        SQLDialect dialect;
        std::string sql;
        SQLSafetyLevel level;
    };
    const auto pg = SQLDialect::postgresql;
    const auto my = SQLDialect::mysql;
    const auto lite = SQLDialect::sqlite;
    const auto duck = SQLDialect::duckdb;
    // Neighbouring rows isolate what raises the level. "writable_schema = OFF" is caution, while
    // "= ON" and the call form "(1)" are destructive in any letter case. REPLACE after LOAD XML is
    // destructive, but replace called as a function in SET is not. In SQLite an INSERT that names
    // a column like its table, as ft(ft, rank), is destructive, whereas the value 'delete-all' in
    // an ordinary column is not. A column called value must not be taken for a VALUES list: that
    // upsert is fed by a SELECT and stays destructive.
    const std::vector<Case> cases = {
        {pg, "GRANT ALL ON t TO bob", L::caution},
        {pg, "REINDEX TABLE t", L::caution},
        {pg, "LOCK TABLE t", L::caution},
        {my, "HANDLER t OPEN", L::caution},
        {duck, "EXPORT DATABASE 'x'", L::caution},
        {lite, "PRAGMA foreign_keys = OFF", L::caution},
        {duck, "PRAGMA enable_profiling", L::caution},
        {lite, "PRAGMA writable_schema = OFF", L::caution},
        {lite, "PRAGMA writable_schema = ON", L::destructive},
        {lite, "pragma main.WRITABLE_SCHEMA(1)", L::destructive},
        {duck, "PRAGMA import_database('x')", L::destructive},
        {duck, "IMPORT DATABASE 'x'", L::destructive},
        {my, "SOURCE dump.sql", L::destructive},
        {pg, "COPY t FROM PROGRAM 'cat /tmp/rows'", L::destructive},
        {pg, "copy (select 1) to /* c */ program 'sh x'", L::destructive},
        {pg, "REFRESH MATERIALIZED VIEW CONCURRENTLY v", L::destructive},
        {my, "CREATE OR REPLACE SEQUENCE s", L::destructive},
        {duck, "CREATE OR REPLACE SCHEMA s", L::destructive},
        {my, "CREATE OR REPLACE USER bob", L::destructive},
        {my, "CREATE OR REPLACE ALGORITHM = MERGE DEFINER = root@localhost SQL SECURITY DEFINER VIEW v AS SELECT 1",
         L::caution},
        {pg, "CREATE OR REPLACE RECURSIVE VIEW v(n) AS SELECT 1", L::caution},
        {duck, "CREATE OR REPLACE MACRO m(x) AS x + 1", L::caution},
        {my, "LOAD DATA INFILE 'x' INTO TABLE t", L::caution},
        {my, "LOAD DATA INFILE 'x' INTO TABLE t SET note = REPLACE(note, 'a', 'b')", L::caution},
        {my, "LOAD XML LOCAL INFILE 'x' REPLACE INTO TABLE t", L::destructive},
        {lite, "INSERT INTO ft(ft, rank) VALUES ('rank', 'bm25(10.0)')", L::destructive},
        {lite, "INSERT INTO ft(a) VALUES ('delete-all')", L::caution},
        {lite, "INSERT INTO t(id, note) VALUES (1, 'x')", L::caution},
        {lite, "DELETE FROM sqlite_temp_master WHERE name = 'x'", L::destructive},
        {lite, "UPDATE \"SQLITE_SCHEMA\" SET sql = 'x' WHERE name = 't'", L::destructive},
        {my, "INSERT INTO t VALUES (1, 'x') ON DUPLICATE KEY UPDATE note = (SELECT 'n' FROM u LIMIT 1)", L::caution},
        {pg, "INSERT INTO t VALUES ((SELECT max(id) + 1 FROM t), 'x') ON CONFLICT (id) DO UPDATE SET note = 'n'",
         L::caution},
        {pg, "INSERT INTO t (value, x) SELECT a, b FROM u ON CONFLICT (value) DO UPDATE SET x = 1", L::destructive},
        // Reading, describing and steering the session stay safe.
        {pg, "SHOW search_path", L::safe},
        {pg, "BEGIN; SELECT 1; COMMIT", L::safe},
        {pg, "DECLARE c CURSOR FOR SELECT 1; FETCH 1 FROM c; CLOSE c", L::safe},
        {my, "USE db; DESCRIBE t; CHECK TABLE t", L::safe},
        {lite, "PRAGMA table_info(t); PRAGMA user_version; PRAGMA integrity_check", L::safe},
        {duck, "SUMMARIZE t; FROM t; PRAGMA show_tables", L::safe},
        {my, "SET NAMES utf8mb4; SET @a = 1", L::safe},
    };
    for (const Case &c : cases) {
        const auto assessment = SQLAnalyzerAndFormatter::assessSafety(c.sql, EnvironmentTag::local, c.dialect);
        EXPECT_EQ(assessment.level, c.level) << c.sql;
        // The unequal sizes this guards against would come from a finding that has a reason in one
        // language only, whichever of the dialects above reported it.
        EXPECT_EQ(assessment.reasonsEN.size(), assessment.reasonsTR.size()) << c.sql;
    }
}

// A large-object writer is called as name(x), in PostgreSQL's functional notation (x).name, quoted or not.
// What removes or overwrites a large object (or writes a file on the server) is destructive; what only
// creates one is caution.
// A statement reads the same whether or not another statement of the text holds a backslash: the "E" of
// an E'...' literal is the literal's either way, never a word of its own.
TEST(SQLSafetyAssessmentTest, AStatementRatesTheSameWhateverTheRestOfTheTextHolds)
{
    // Two dialects are tried because both accept E'...' literals, in which a backslash escapes.
    for (const SQLDialect dialect : {SQLDialect::postgresql, SQLDialect::duckdb}) {
        for (const std::string first : {"PRAGMA s.e'x'user_version", "PRAGMA s.e'x'user_version = 1"}) {
            SCOPED_TRACE(first);
            // This is the reference rating, taken with no backslash anywhere in the text.
            const auto alone = SQLAnalyzerAndFormatter::assessSafety(first, EnvironmentTag::local, dialect);
            // The added statement is a plain SELECT of a literal, and only the backslash in it is
            // of interest. Any difference between the two ratings therefore means that the first
            // statement was read differently.
            const auto beside =
                SQLAnalyzerAndFormatter::assessSafety(first + ";\nSELECT 'a\\b'", EnvironmentTag::local, dialect);
            // Only equality is checked, so this test does not say which level is right; a change
            // that moves both ratings alike passes.
            EXPECT_EQ(alone.level, beside.level);
            EXPECT_EQ(alone.matchedKeywords, beside.matchedKeywords);
        }
    }
}

// Both the level and the exact codes are checked, because a remover and a creator differ in both.
// When one text calls both kinds, only the removing code remains: "lo_from_bytea(0, 'x'),
// lo_unlink(2)" reports LARGE_OBJECT_REMOVE alone.
TEST(SQLSafetyAssessmentTest, LargeObjectWritersRateByWhatTheyRemove)
{
    struct Case {
        std::string sql;
        SQLSafetyLevel level;
        Strings keywords;
    };
    // Also expected for lo_put, lowrite, lo_truncate and lo_export, which overwrite an object or
    // write a file rather than remove one.
    const Strings removes{"LARGE_OBJECT_REMOVE"};
    // Listed once however many creating calls there are, as the row with lo_create and lo_creat
    // shows.
    const Strings creates{"LARGE_OBJECT_WRITE"};
    // Functional notation is also a field of a row, which may name a user's function on the row's type.
    const Strings rowCall{"LARGE_OBJECT_REMOVE", "UNKNOWN_FUNCTION"};
    // A schema prefix and quotes do not hide a name, as in pg_catalog."lo_put". The nested lo_open
    // adds no code of its own, so the outer call alone decides those rows. The last three rows
    // hold nothing but creators and stay at caution.
    const std::vector<Case> cases = {
        {"SELECT lo_unlink(1)", L::destructive, removes},
        {"SELECT lo_unlink(oid) FROM pg_largeobject_metadata", L::destructive, removes},
        {"select pg_catalog.\"lo_put\"(1, 0, 'x')", L::destructive, removes},
        {"SELECT lowrite(lo_open(1, 131072), 'x')", L::destructive, removes},
        {"SELECT lo_truncate(lo_open(1, 131072), 0)", L::destructive, removes},
        {"SELECT lo_export(1, '/tmp/x')", L::destructive, removes},
        {"SELECT lo_from_bytea(0, 'x'), lo_unlink(2)", L::destructive, removes},
        {"SELECT (1::oid).lo_unlink", L::destructive, rowCall},
        {"SELECT (1::oid) . \"lo_unlink\"", L::destructive, rowCall},
        {"SELECT lo_from_bytea(0, 'x')", L::caution, creates},
        {"SELECT lo_create(0), lo_creat(-1)", L::caution, creates},
        {"SELECT lo_import('/tmp/x')", L::caution, creates},
    };
    for (const Case &c : cases) {
        // The dialect is fixed to PostgreSQL, whose built-in functions these are.
        const auto rating = SQLAnalyzerAndFormatter::assessSafety(c.sql, EnvironmentTag::local, SQLDialect::postgresql);
        EXPECT_EQ(rating.level, c.level) << c.sql;
        EXPECT_EQ(rating.matchedKeywords, c.keywords) << c.sql;
    }
    // Near misses that must stay safe: a reading function with the same prefix, columns whose
    // names begin with "lo", and a writer's name inside a literal. A match on the prefix or on the
    // raw text would fail here.
    for (const std::string sql : {"SELECT lo_get(1)", "SELECT t.low, t.lo_price FROM t", "SELECT 'lo_unlink(1)'"}) {
        EXPECT_EQ(SQLAnalyzerAndFormatter::assessSafety(sql, EnvironmentTag::local, SQLDialect::postgresql).level,
                  L::safe)
            << sql;
    }
}

// A staged binary value is written with each engine's own literal: the commit reads as the keyed update it
// is, with no call the rating cannot vouch for.
TEST(SQLSafetyAssessmentTest, EachEnginesBinaryLiteralReadsAsAValue)
{
    // Two engines take the X'...' literal and two need a function call. The calls must be known as
    // reading built-ins of their own dialect, or the commit of a binary value would rate as
    // destructive.
    const std::vector<std::pair<SQLDialect, std::string>> cases = {
        {SQLDialect::sqlite, "X'00ff'"},
        {SQLDialect::postgresql, "decode('00ff', 'hex')"},
        {SQLDialect::mysql, "X'00ff'"},
        {SQLDialect::duckdb, "from_hex('00ff')"},
    };
    for (const auto &[dialect, literal] : cases) {
        // Puts the literal both in a SELECT, which must add nothing, and in a keyed UPDATE. For
        // SQLite the text is "SELECT X'00ff'; UPDATE t SET b = X'00ff' WHERE id = 1".
        const std::string sql = "SELECT " + literal + "; UPDATE t SET b = " + literal + " WHERE id = 1";
        const auto rating = SQLAnalyzerAndFormatter::assessSafety(sql, EnvironmentTag::local, dialect);
        EXPECT_EQ(rating.level, L::caution) << sql;
        // The whole list is compared, so a second reason for the literal would fail even if the
        // level stayed at caution.
        EXPECT_EQ(rating.reasonsEN, Strings{"UPDATE statement modifies existing rows."}) << sql;
    }
    // Only DuckDB has a built-in of that name: elsewhere it is a function of the user's, which may write.
    for (const SQLDialect dialect : {SQLDialect::sqlite, SQLDialect::postgresql, SQLDialect::mysql}) {
        const auto rating =
            SQLAnalyzerAndFormatter::assessSafety("SELECT from_hex('00ff')", EnvironmentTag::local, dialect);
        // Destructive rather than caution, because the body of a function the rating does not know
        // might do anything.
        EXPECT_EQ(rating.level, L::destructive);
    }
}

TEST(SQLSafetyAssessmentTest, ProductionWarningFollowsAnyRatingAboveSafe)
{
    // The same DELETE is rated caution with one reason in the local environment, so what is added
    // here comes from the production tag.
    const SQLSafetyAssessment caution =
        SQLAnalyzerAndFormatter::assessSafety("delete from t where id = 1", EnvironmentTag::production);
    EXPECT_EQ(caution.level, L::caution);
    // The environment adds a reason but no code, so the codes describe the SQL alone.
    EXPECT_EQ(caution.matchedKeywords, Strings{"DELETE"});
    // The warning comes last, after the reasons found in the text. The outer parentheses are
    // needed because the preprocessor would otherwise split the macro's argument at the comma
    // between the braces.
    EXPECT_EQ(caution.reasonsEN, (Strings{"DELETE statement modifies existing data.", productionEN}));
    EXPECT_EQ(caution.reasonsTR, (Strings{"DELETE ifadesi mevcut verileri siler.", productionTR}));

    // The whole result is compared with a default-constructed one: level safe and every list
    // empty. A safe text in production therefore carries no trace of the environment.
    for (const char *safe : {"SELECT * FROM t", "", "-- only a note"}) {
        EXPECT_EQ(SQLAnalyzerAndFormatter::assessSafety(safe, EnvironmentTag::production), SQLSafetyAssessment{})
            << safe;
    }
    // The single reason is the one for DROP; staging brings no warning of its own.
    const SQLSafetyAssessment staging = SQLAnalyzerAndFormatter::assessSafety("DROP TABLE t", EnvironmentTag::staging);
    EXPECT_EQ(staging.reasonsEN.size(), 1U);
}

TEST(SQLSafetyAssessmentTest, TurkishReasonsStandBesideTheEnglishOnes)
{
    // Three statements with three different findings, so the order of the Turkish list can be
    // checked along with its wording.
    const SQLSafetyAssessment assessment = SQLAnalyzerAndFormatter::assessSafety(
        "CREATE TABLE a(x int); UPDATE a SET x = 2; FLUSHDB", EnvironmentTag::local);
    // Unlike the tables above, which only count the Turkish reasons, this compares their full
    // text.
    EXPECT_EQ(assessment.reasonsTR, (Strings{"CREATE ifadesi veritabanında değişiklik yapar.",
                                             "WHERE koşulu olmayan UPDATE ifadesi tablodaki tüm satırları günceller.",
                                             "FLUSHDB komutu içeriyor (Redis anahtarlarını tamamen temizler)."}));
    // Turkish is the one language here with a list of its own.
    EXPECT_EQ(assessment.localizedReasons(vorn::VornLanguage::tr), assessment.reasonsTR);
    // The other languages tried fall back to English, so they show English reasons instead of an
    // empty list.
    for (vorn::VornLanguage language : {vorn::VornLanguage::en, vorn::VornLanguage::de, vorn::VornLanguage::az}) {
        EXPECT_EQ(assessment.localizedReasons(language), assessment.reasonsEN);
    }
}

TEST(SQLSafetyAssessmentTest, ConfirmationRule)
{
    using E = EnvironmentTag;
    // One combination of level, environment and the two user settings, with the answer expected
    // for it.
    struct Case {
        SQLSafetyLevel level;
        EnvironmentTag environment;
        // Matters only for a destructive text on a local connection; staging and production ask in
        // that case even when it is off.
        bool confirmDestructiveOnLocal;
        // Matters only for a caution text in production. It does not silence a destructive one
        // there: with both settings off the last row still expects a question.
        bool alwaysConfirmProd;
        bool expected;
    };
    // Safe never asks, even in production with both settings on. Caution asks only in production
    // and only with alwaysConfirmProd. Destructive asks on staging and production whatever the
    // settings, and on a local connection only with confirmDestructiveOnLocal. In several rows the
    // setting that must not matter is turned on, to show that it is ignored.
    const std::vector<Case> cases = {
        {L::safe, E::local, true, true, false},           {L::safe, E::production, true, true, false},
        {L::caution, E::local, true, true, false},        {L::caution, E::staging, true, true, false},
        {L::caution, E::production, false, false, false}, {L::caution, E::production, false, true, true},
        {L::destructive, E::local, false, true, false},   {L::destructive, E::local, true, false, true},
        {L::destructive, E::staging, false, false, true}, {L::destructive, E::production, false, false, true},
    };
    for (const Case &c : cases) {
        // Built by hand with empty lists instead of through assessSafety, so the answer can depend
        // only on the level and the arguments, and a change in the rating cannot disturb this
        // test.
        const SQLSafetyAssessment assessment{c.level, {}, {}, {}};
        EXPECT_EQ(assessment.requiresConfirmation(c.environment, c.confirmDestructiveOnLocal, c.alwaysConfirmProd),
                  c.expected)
            << rawValue(c.level) << " on " << rawValue(c.environment);
    }
}

TEST(SQLSafetyAssessmentTest, LevelsAreOrderedAndCodedAsTheirRawText)
{
    // The order carries meaning, since a text is rated by the worst of its statements; levels
    // declared in another order would break that comparison.
    EXPECT_LT(L::safe, L::caution);
    EXPECT_LT(L::caution, L::destructive);
    for (SQLSafetyLevel level : {L::safe, L::caution, L::destructive}) {
        // The conversion goes through the JSON support of the level type itself, not through
        // rawValue, so the next lines compare two separate paths.
        const nlohmann::json encoded = level;
        // The encoded form is the raw text and not a number, so stored values do not depend on the
        // order of the levels.
        EXPECT_EQ(encoded, rawValue(level));
        EXPECT_EQ(encoded.get<SQLSafetyLevel>(), level);
        EXPECT_EQ(sqlSafetyLevelFromRawValue(rawValue(level)), level);
    }
    // Parsing is case-sensitive, and an unknown text gives an empty optional rather than a default
    // level.
    EXPECT_EQ(sqlSafetyLevelFromRawValue("Safe"), std::nullopt);
    // Decoding must throw on an unknown text. The library's macro NLOHMANN_JSON_SERIALIZE_ENUM
    // maps such a value to its first pair instead, so switching the conversion to that macro would
    // fail this line.
    EXPECT_THROW(nlohmann::json("danger").get<SQLSafetyLevel>(), nlohmann::json::exception);
}

// Calls the rating cannot see through rate as the worst they could do: functions that run SQL given as text
// or open connections, functions that are no known reading built-in (a user's may delete every row), and on
// MySQL's readings built-in names that a stored function may shadow. Ordinary reads and writes keep their
// rating.
TEST(SQLSafetyAssessmentTest, RatesCallsItCannotReadAsTheWorstTheyCouldDo)
{
    const auto pg = SQLDialect::postgresql;
    const auto my = SQLDialect::mysql;
    const auto lite = SQLDialect::sqlite;
    const auto duck = SQLDialect::duckdb;
    // The code is optional: rows that expect safe leave it empty and check the level alone.
    struct Case {
        SQLDialect dialect;
        std::string sql;
        L level;
        // When set, this code must be among those reported, though others may stand beside it.
        std::string keyword = {};
    };
    // A name counts as a built-in only in the form the engine would resolve to it. In PostgreSQL
    // pg_catalog.upper is one, but public.lower and the quoted "Lower" are not; on MySQL count(*)
    // is one, but count (1) with a blank is not. generate_series is known on PostgreSQL and
    // unknown on MySQL. The safe rows near the end show parentheses that are no calls, such as
    // numeric(5, 2), the column list in "c (n)", IN (...) and EXISTS (...). Operators must be
    // split as the engine splits them, so x=-1 is "=" and a sign, not an unknown operator.
    const std::vector<Case> cases = {
        {pg, "SELECT dblink_exec('host=h dbname=d', 'DELETE FROM t')", L::destructive, "RUNS_SQL_TEXT"},
        {pg, "SELECT * FROM dblink('dbname=d', 'DELETE FROM t RETURNING id') AS x(id int)", L::destructive,
         "RUNS_SQL_TEXT"},
        {pg,
         "SELECT * FROM crosstab('SELECT 1::text, 2::text, dblink_exec(''dbname=d'', ''DELETE FROM t'')') AS ct(a "
         "text, b text)",
         L::destructive, "RUNS_SQL_TEXT"},
        {pg, "SELECT * FROM connectby('t', 'id', 'parent', '1', 0) AS c(id int, parent int, level int)", L::destructive,
         "RUNS_SQL_TEXT"},
        {pg, "SELECT * FROM xpath_table('id', 'x', 't', '/a', 'true') AS x(id int, a text)", L::destructive,
         "RUNS_SQL_TEXT"},
        {pg, "SELECT query_to_xml('DELETE FROM t RETURNING 1', true, false, '')", L::destructive, "RUNS_SQL_TEXT"},
        {duck, "SELECT * FROM query('DELETE FROM t RETURNING *')", L::destructive, "RUNS_SQL_TEXT"},
        {pg, "SELECT f()", L::destructive, "UNKNOWN_FUNCTION"},
        {pg, "VALUES (f())", L::destructive, "UNKNOWN_FUNCTION"},
        {pg, "SELECT 1 FROM t ORDER BY purge_all()", L::destructive, "UNKNOWN_FUNCTION"},
        {pg, "SELECT public.lower('x')", L::destructive, "UNKNOWN_FUNCTION"},
        {pg, "SELECT \"Lower\"('x')", L::destructive, "UNKNOWN_FUNCTION"},
        {pg, "SELECT lower /* c */ ('x'), wipe\n('y')", L::destructive, "UNKNOWN_FUNCTION"},
        {pg, "INSERT INTO t VALUES (1, f())", L::destructive, "UNKNOWN_FUNCTION"},
        {pg, "CREATE TABLE x AS SELECT f()", L::destructive, "UNKNOWN_FUNCTION"},
        {pg, "WITH x AS MATERIALIZED (SELECT f()) SELECT * FROM x", L::destructive, "UNKNOWN_FUNCTION"},
        {my, "SELECT f()", L::destructive, "UNKNOWN_FUNCTION"},
        {my, "SELECT `count`(1)", L::destructive, "UNKNOWN_FUNCTION"},
        {my, "SELECT count (1)", L::destructive, "UNKNOWN_FUNCTION"},
        {my, "SELECT 1, count\t(1) AS materialized", L::destructive, "UNKNOWN_FUNCTION"},
        {my, "SHOW TABLES WHERE count /* c */ (1) = 1", L::destructive, "UNKNOWN_FUNCTION"},
        {my, "EXPLAIN SELECT * FROM (SELECT sum\n(1)) d", L::destructive, "UNKNOWN_FUNCTION"},
        {my, "SELECT db.now()", L::destructive, "UNKNOWN_FUNCTION"},
        // Read as the gate reads them: an executable comment between a name and its "(" is no "(" right after
        // it, and on MariaDB only its own reading built-ins are built-ins.
        {my, "SELECT count/*!(1)*/", L::destructive, "UNKNOWN_FUNCTION"},
        {my, "SELECT count/*!*/(1)", L::destructive, "UNKNOWN_FUNCTION"},
        {my, "SELECT sum/*M!100000 (1)*/ FROM t", L::destructive, "UNKNOWN_FUNCTION"},
        {my, "SELECT generate_series(1, 3)", L::destructive, "UNKNOWN_FUNCTION"},
        {my, "SELECT julianday('now'), 1", L::destructive, "UNKNOWN_FUNCTION"},
        // PostgreSQL: an operator that is none of the server's own, and a field of a parenthesised row, which
        // is the functional notation of a function on the row's type.
        {pg, "SELECT * FROM t WHERE id ==== 1", L::destructive, "UNKNOWN_OPERATOR"},
        {pg, "SELECT * FROM t WHERE NOT (id === 1)", L::destructive, "UNKNOWN_OPERATOR"},
        {pg, "SELECT a <<<>>> b, 1 FROM t", L::destructive, "UNKNOWN_OPERATOR"},
        {pg, "SELECT 1 FROM t ORDER BY id !#! 2", L::destructive, "UNKNOWN_OPERATOR"},
        {pg, "SELECT (t).f FROM t t", L::destructive, "UNKNOWN_FUNCTION"},
        {pg, "SELECT ( t ) . \"Wipe\" FROM t", L::destructive, "UNKNOWN_FUNCTION"},
        {pg, "SELECT t.random, (t).setval FROM t", L::destructive, "UNKNOWN_FUNCTION"},
        {pg, "SELECT (SELECT t FROM t LIMIT 1).f", L::destructive, "UNKNOWN_FUNCTION"},
        {my, "CREATE TRIGGER tr AFTER INSERT ON h FOR EACH ROW CALL p()", L::destructive, "CREATE_TRIGGER_WRITES"},
        {my, "CREATE TRIGGER tr BEFORE INSERT ON h FOR EACH ROW SET NEW.a = f(NEW.a)", L::destructive,
         "CREATE_TRIGGER_WRITES"},
        {pg, "CREATE TRIGGER tr AFTER INSERT ON h FOR EACH ROW EXECUTE FUNCTION f()", L::destructive,
         "CREATE_TRIGGER_WRITES"},
        {pg, "CREATE TEMP TABLE x AS WITH d AS (DELETE FROM t RETURNING *) SELECT * FROM d", L::destructive,
         "DELETE_NO_WHERE"},
        {pg, "CREATE TABLE x AS WITH d AS (UPDATE t SET a = 1 RETURNING *) SELECT * FROM d", L::destructive,
         "UPDATE_NO_WHERE"},
        {pg, "EXPLAIN ANALYZE CREATE TABLE x AS WITH d AS (DELETE FROM t RETURNING *) SELECT * FROM d", L::destructive,
         "DELETE_NO_WHERE"},
        {pg, "SELECT setval('s', 1)", L::caution, "SEQUENCE_WRITE"},
        {lite, "INSERT INTO ft(rank, ft) VALUES (NULL, 'delete-all')", L::destructive, "VIRTUAL_TABLE_COMMAND"},
        {lite, "INSERT INTO ft (a, /* c */ \"ft\") VALUES (NULL, 'delete-all')", L::destructive,
         "VIRTUAL_TABLE_COMMAND"},
        // Reads and plain writes keep their rating.
        {pg, "SELECT count(*), lower(name), pg_catalog.upper(name) FROM t TABLESAMPLE SYSTEM (10) REPEATABLE (1)",
         L::safe},
        {pg, "SELECT * FROM t TABLESAMPLE BERNOULLI (5)", L::safe},
        {pg, "SELECT t.random, t.nextval FROM t", L::safe},
        {pg,
         "SELECT a->>'k', b @> '{}', c || 'x', -1, x=-1, y<>-2, z>=+3, a!=b, d <-> e, f::int, g #>> '{a}' FROM t "
         "WHERE n !~~* 'a%' AND m ~ 'x' AND tags && '{a}' AND q @@ 'w'::tsquery",
         L::safe},
        {pg, "SELECT '1'::numeric(5, 2), x::varchar(3), CAST(y AS character varying(4)) FROM t", L::safe},
        {pg, "WITH RECURSIVE c (n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 3) SELECT * FROM c", L::safe},
        {pg, "SELECT * FROM generate_series(1, 3) AS g(n)", L::safe},
        {my, "WITH RECURSIVE c (n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 3) SELECT * FROM c", L::safe},
        {my, "SELECT * FROM JSON_TABLE('[1]', '$[*]' COLUMNS (a INT PATH '$')) AS jt", L::safe},
        {my, "SELECT 1 EXCEPT (SELECT 2)", L::safe},
        {my, "SELECT JSON_SET('{}', '$.a', 1), count(*) FROM t ORDER BY RAND()", L::safe},
        {my, "SELECT a FROM t WHERE a IN (1, 2) AND EXISTS (SELECT 1) AND CAST(a AS CHAR(3)) = '1'", L::safe},
        {duck, "FROM t SELECT count(*)", L::safe},
        {duck, "SUMMARIZE t", L::safe},
        {duck, "PRAGMA storage_info('t')", L::safe},
        {pg, "INSERT INTO t (a, b) VALUES (1, 2)", L::caution, "INSERT"},
        {pg, "INSERT INTO s.t (a) VALUES (lower('x')) ON CONFLICT (a) DO NOTHING", L::caution, "INSERT"},
        {my, "INSERT IGNORE t (a) VALUES (1)", L::caution, "INSERT"},
        {my, "INSERT INTO `t` (`a`) VALUES (1), (2)", L::caution, "INSERT"},
        {pg, "CREATE TABLE t (id int PRIMARY KEY, p int REFERENCES u (id) ON DELETE CASCADE, n numeric(5, 2))",
         L::caution, "CREATE"},
    };
    for (const Case &c : cases) {
        // Production is used here because the confirmation checks below need it; it adds a reason
        // but changes neither the level nor the codes.
        const auto rating = SQLAnalyzerAndFormatter::assessSafety(c.sql, EnvironmentTag::production, c.dialect);
        EXPECT_EQ(rating.level, c.level) << c.sql;
        if (!c.keyword.empty()) {
            // A search instead of an exact comparison, because one text can give several codes.
            // "SELECT t.random, (t).setval FROM t" is checked for UNKNOWN_FUNCTION and may report
            // more.
            EXPECT_NE(std::find(rating.matchedKeywords.begin(), rating.matchedKeywords.end(), c.keyword),
                      rating.matchedKeywords.end())
                << c.sql;
        }
        // Production asks before anything destructive, whatever the settings.
        if (c.level == L::destructive) {
            // Both settings are off, the least cautious choice a user can make, so the question
            // must come from the level and environment alone.
            EXPECT_TRUE(rating.requiresConfirmation(EnvironmentTag::production, false, false)) << c.sql;
            EXPECT_TRUE(rating.requiresConfirmation(EnvironmentTag::staging, false, false)) << c.sql;
        }
    }
    // The reason names the function, in both languages.
    const auto rating = SQLAnalyzerAndFormatter::assessSafety("SELECT wipe_all()", EnvironmentTag::local, pg);
    // ASSERT rather than EXPECT, since it ends the test on failure, and calling front() on an
    // empty vector would be undefined behaviour.
    ASSERT_FALSE(rating.reasonsEN.empty());
    // Searches for the name only, so the sentence around it may be reworded freely.
    EXPECT_NE(rating.reasonsEN.front().find("wipe_all"), std::string::npos);
    EXPECT_NE(rating.reasonsTR.front().find("wipe_all"), std::string::npos);
}

// Random texts from SQL fragments (fixed seed): the lists keep their invariants, and a text the read-only
// gate lets through is rated safe but for the calls it cannot read, which the gate asks the engine about.
TEST(SQLSafetyAssessmentTest, InvariantsHoldForRandomTexts)
{
    // Several pieces are decoys: a DROP inside a literal, a where inside a comment or quoted name,
    // and two spellings with non-ASCII letters that are no keywords. Every quote and comment is
    // closed within its piece, so none can swallow the pieces after it; only parentheses may be
    // left unbalanced.
    const std::vector<std::string> pieces = {
        "SELECT",  "delete", "UPDATE", "insert", "WITH",      "x",      "AS",          "(",       ")",
        "WHERE",   "where",  "from",   "t",      "DROP",      "ALTER",  "create",      "EXPLAIN", "analyze",
        "PRAGMA",  "=",      "1",      ";",      "'w; DROP'", "-- c\n", "/* where */", "$$ d $$", "\"where\"",
        "flushdb", "VALUES", "TABLE",  "SHOW",   "INTO",      "\n",     "ﬂushall",     "wıth"};
    // A fixed seed makes a run repeatable with the same standard library. Another library may draw
    // other texts, as the distributions are not fixed by the standard.
    std::mt19937 random(4102);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const auto count = std::uniform_int_distribution<int>(1, 16)(random);
        for (int k = 0; k < count; ++k) {
            // A blank follows every piece, so pieces never fuse into new words or operators and
            // each keeps its own meaning.
            text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)] + " ";
        }
        // Both environments run on the same text, so the properties below are also checked with
        // the production warning in the lists.
        for (EnvironmentTag environment : {EnvironmentTag::local, EnvironmentTag::production}) {
            const SQLSafetyAssessment assessment = SQLAnalyzerAndFormatter::assessSafety(text, environment);
            EXPECT_EQ(assessment.reasonsEN.size(), assessment.reasonsTR.size()) << text;
            // Sets drop duplicates, so equal sizes further down mean that no reason and no code is
            // listed twice, even when a text repeats a statement.
            const std::set<std::string> reasons(assessment.reasonsEN.begin(), assessment.reasonsEN.end());
            const std::set<std::string> keywords(assessment.matchedKeywords.begin(), assessment.matchedKeywords.end());
            EXPECT_EQ(reasons.size(), assessment.reasonsEN.size()) << text;
            EXPECT_EQ(keywords.size(), assessment.matchedKeywords.size()) << text;
            // Holds in both directions: a safe text gives no reason, and anything above safe gives
            // at least one. In production this also shows that the warning is not attached to a
            // safe text.
            EXPECT_EQ(assessment.level == L::safe, assessment.reasonsEN.empty()) << text;
            // The check runs one way only. A text that the gate refuses may still be rated safe,
            // as "EXPLAIN ANALYSE SELECT 1" could be, so nothing is claimed for refused texts.
            if (SQLAnalyzerAndFormatter::isReadOnlyStatementText(text)) {
                for (const std::string &keyword : assessment.matchedKeywords) {
                    // Pieces such as "x" followed by "(" read as a call of an unknown function,
                    // which the gate lets through and the rating reports. Any other code here
                    // would mean that the two disagree about a statement. A safe text has no codes
                    // and passes without a check.
                    EXPECT_TRUE(keyword == "UNKNOWN_FUNCTION" || keyword == "RUNS_SQL_TEXT") << text;
                }
            }
        }
    }
}

} // namespace
} // namespace vorndb
