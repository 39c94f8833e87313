#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornDBCore/SQLTools/StagedChangeEngine.h"
#include "VornDBCore/SQLTools/StagedChangeSet.h"

#include "VornKit/Foundation/VornChecksum.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

namespace vorndb {
namespace {

using V = DBCellValue;
using E = DatabaseEngine;
using Lines = std::vector<std::string>;

StagedCellUpdate edit(const V &key, const std::string &column, const V &newValue)
{
    return {"users", "id", key, column, V::null(), newValue, 0, "main"};
}

TEST(StagedChangeSQLTest, DeletesThenOneUpdatePerRowThenInserts)
{
    StagedChangeSet set;
    set.stageInsert(StagedRowInsert(UUID::random(), "users", {"name", "note", "age"},
                                    {{"age", V::null()}, {"name", V::text("O'Brien")}, {"ignored", V::integer(1)}}));
    ASSERT_TRUE(set.toggleDelete({"users", "id", V::integer(2), 0}));
    ASSERT_TRUE(set.stageUpdate(edit(V::integer(2), "name", V::text("a"))));
    ASSERT_TRUE(set.stageUpdate(edit(V::text("2"), "name", V::text("b"))));
    ASSERT_TRUE(set.stageUpdate(edit(V::integer(2), "age", V::real(3))));
    ASSERT_TRUE(set.stageUpdate(edit(V::integer(2), "name", V::text("c"))));

    EXPECT_EQ(
        StagedChangeEngine::generateStatements(set, E::sqlite),
        (Lines{
            R"(DELETE FROM "users" WHERE "id" = 2;)",
            R"(UPDATE "main"."users" SET "name" = 'c', "age" = 3.0 WHERE "id" = 2 AND "name" IS NULL AND "age" IS NULL;)",
            R"(UPDATE "main"."users" SET "name" = 'b' WHERE "id" = '2' AND "name" IS NULL;)",
            R"(INSERT INTO "users" ("name", "age") VALUES ('O''Brien', NULL);)"}));
    EXPECT_EQ(StagedChangeEngine::generateStatements(set, E::mysql)[3],
              "INSERT INTO `users` (`name`, `age`) VALUES ('O''Brien', NULL);");

    // A row marked for deletion is deleted as it was read; its edits are not written.
    ASSERT_TRUE(set.toggleDelete({"users", "id", V::integer(2), 0, "main"}));
    EXPECT_EQ(StagedChangeEngine::generateStatements(set, E::sqlite),
              (Lines{R"(DELETE FROM "users" WHERE "id" = 2;)", R"(DELETE FROM "main"."users" WHERE "id" = 2;)",
                     R"(UPDATE "main"."users" SET "name" = 'b' WHERE "id" = '2' AND "name" IS NULL;)",
                     R"(INSERT INTO "users" ("name", "age") VALUES ('O''Brien', NULL);)"}));
}

// An update giving a row the key another staged row still holds is written after that row's own update.
TEST(StagedChangeSQLTest, AKeyIsTakenOnlyAfterItsRowGaveItAway)
{
    const auto rekey = [](const V &from, const V &to) { return StagedCellUpdate{"t", "id", from, "id", from, to}; };
    StagedChangeSet set;
    ASSERT_TRUE(set.stageUpdate(rekey(V::integer(1), V::integer(2))));
    ASSERT_TRUE(set.stageUpdate(rekey(V::text("2"), V::integer(3)))); // a key read as text
    ASSERT_TRUE(set.stageUpdate(rekey(V::integer(7), V::integer(8))));
    EXPECT_EQ(StagedChangeEngine::generateStatements(set, E::sqlite),
              (Lines{R"(UPDATE "t" SET "id" = 3 WHERE "id" = '2' AND "id" IS '2' COLLATE BINARY;)",
                     R"(UPDATE "t" SET "id" = 2 WHERE "id" = 1 AND "id" IS 1 COLLATE BINARY;)",
                     R"(UPDATE "t" SET "id" = 8 WHERE "id" = 7 AND "id" IS 7 COLLATE BINARY;)"}));
    // Rows passing keys round in a ring cannot each go after the next: the rows outside the ring first,
    // then staging order, where the engine's uniqueness refuses what cannot be written.
    ASSERT_TRUE(set.stageUpdate(rekey(V::integer(3), V::integer(1))));
    const Lines ring = StagedChangeEngine::generateStatements(set, E::sqlite);
    ASSERT_EQ(ring.size(), 4U);
    EXPECT_EQ(ring[0], R"(UPDATE "t" SET "id" = 8 WHERE "id" = 7 AND "id" IS 7 COLLATE BINARY;)");
    EXPECT_EQ(ring[1], R"(UPDATE "t" SET "id" = 2 WHERE "id" = 1 AND "id" IS 1 COLLATE BINARY;)");
}

// A schema and a table, key or column name are each one name: a dot inside one is part of it.
TEST(StagedChangeSQLTest, NamesWithDotsStayWholeAndKeyedStatementsNameTheirRow)
{
    StagedChangeSet set;
    ASSERT_TRUE(set.stageUpdate({"s.t", "k.k", V::integer(1), "a.b", V::null(), V::integer(5), 0, "public"}));
    set.stageInsert(StagedRowInsert(UUID::random(), "s.t", {"a.b"}, {{"a.b", V::integer(6)}}, "public"));
    ASSERT_TRUE(set.toggleDelete({"s.t", "k.k", V::text("x"), 0, "public"}));
    ASSERT_TRUE(set.toggleDelete({"t", "id", V::integer(1), 0, "s"}));

    const std::vector<StagedStatement> statements = StagedChangeEngine::generateStagedStatements(set, E::postgresql);
    const StagedRowTarget dotted{"public", "s.t", "k.k", V::integer(1), {}, {{"a.b", V::null()}}};
    EXPECT_EQ(
        statements,
        (std::vector<StagedStatement>{
            {R"(DELETE FROM "public"."s.t" WHERE "k.k" = 'x';)", StagedRowTarget{"public", "s.t", "k.k", V::text("x")}},
            {R"(DELETE FROM "s"."t" WHERE "id" = 1;)", StagedRowTarget{"s", "t", "id", V::integer(1)}},
            {R"(UPDATE "public"."s.t" SET "a.b" = 5 WHERE "k.k" = 1 AND "a.b" IS NULL;)", dotted},
            {R"(INSERT INTO "public"."s.t" ("a.b") VALUES (6);)", std::nullopt},
        }));
    EXPECT_EQ(StagedChangeEngine::generateStatements(set, E::mysql)[2],
              "UPDATE `public`.`s.t` SET `a.b` = 5 WHERE `k.k` = 1 AND `a.b` IS NULL;");

    // The same key in two schemas is two rows.
    EXPECT_TRUE(set.toggleDelete({"s.t", "k.k", V::text("x"), 0, "other"}));
    EXPECT_EQ(set.deletes.size(), 3U);
}

TEST(StagedChangeSQLTest, RowMismatchMessagesNameTheRow)
{
    const StagedRowTarget row{"public", "s.t", "id", V::text("O'Brien")};
    EXPECT_EQ(row.mismatch(0, E::postgresql),
              DatabaseDriverError::queryFailed("Row not found: s.t where id = 'O''Brien'. Nothing was committed."));
    EXPECT_EQ(StagedRowTarget({"shop", "items", "k", V::real(1.5)}).mismatch(2, E::mysql),
              DatabaseDriverError::queryFailed(
                  "More than one row matched: shop.items where k = 1.5. Nothing was committed."));
}

// A value the user saw is compared in a form the engine can evaluate for its column and that matches what
// the client showed: PostgreSQL json, xml and points have no equality, single-precision floats show rounded.
TEST(StagedChangeSQLTest, SeenValuesAreComparedAsTheClientShowedThem)
{
    const std::string text(70 * 1024, 'x');
    const V large = V::text(text);
    const V largeBytes = V::blob(std::vector<std::uint8_t>(text.begin(), text.end()));
    const std::string digest = vorn::VornChecksum::sha256Of(text);
    const std::string largePostgreSQL =
        R"(pg_catalog.sha256(pg_catalog.convert_to(pg_catalog.format('%s', "c"), 'UTF8')) = pg_catalog.decode(')" +
        digest + "', 'hex')";
    const std::string bytesPostgreSQL = R"(pg_catalog.sha256("b") = pg_catalog.decode(')" + digest + "', 'hex')";
    const std::string largeMySQL = "SHA2(CAST(CONVERT(`c` USING utf8mb4) AS BINARY), 256) = '" + digest + "'";
    const std::string largeDuckDB = R"(sha256("c") = ')" + digest + "'";
    const struct {
        E engine;
        StagedKeyPart seen;
        const char *condition;
    } cases[] = {
        {E::sqlite, {"c", V::text("x")}, R"("c" IS 'x' COLLATE BINARY)"},
        {E::sqlite, {"c", large, "TEXT"}, ""}, // compared bound, as a value
        {E::postgresql, {"c", large, "citext"}, largePostgreSQL.c_str()},
        {E::postgresql, {"b", largeBytes, "bytea"}, bytesPostgreSQL.c_str()},
        {E::mysql, {"c", large, "longtext"}, largeMySQL.c_str()},
        {E::mysql,
         {"c", V::text("x"), "enum('int','dec')"},
         "CAST(CONVERT(`c` USING utf8mb4) AS BINARY) = CAST('x' AS BINARY)"},
        {E::mysql, {"d", V::text("1.50"), "decimal(5,2)"}, "`d` <=> '1.50'"},
        {E::duckdb, {"c", large, "VARCHAR"}, largeDuckDB.c_str()},
        {E::duckdb,
         {"c", V::text("x"), "VARCHAR"},
         R"(("c" IS NOT NULL AND encode(CAST("c" AS VARCHAR)) = encode('x')))"},
        {E::duckdb, {"d", V::text("1.500"), "DECIMAL(5,3)"}, R"("d" IS NOT DISTINCT FROM '1.500')"},
        {E::sqlite, {"r", V::real(-HUGE_VAL), "REAL"}, R"("r" IS -9e999)"},
        {E::sqlite, {"n", V::null(), "TEXT"}, R"("n" IS NULL)"},
        {E::postgresql,
         {"j", V::text("{\"a\": 1}"), "json"},
         R"(("j" IS NOT NULL AND pg_catalog.format('%s', "j") COLLATE "C" = '{"a": 1}'))"},
        {E::postgresql, {"n", V::null(), "json"}, R"("n" IS NULL)"},
        {E::postgresql, {"f", V::real(0.1), "real"}, R"("f" IS NOT DISTINCT FROM '0.1')"},
        // Text as it was read, which tells -0 from 0 where the type's equality does not.
        {E::postgresql,
         {"f", V::text("-0"), "double precision"},
         R"(("f" IS NOT NULL AND pg_catalog.format('%s', "f") COLLATE "C" = '-0'))"},
        {E::postgresql,
         {"f", V::text("1' OR '1"), "real"},
         R"(("f" IS NOT NULL AND pg_catalog.format('%s', "f") COLLATE "C" = '1'' OR ''1'))"},
        {E::postgresql, {"i", V::integer(5), "integer"}, R"("i" IS NOT DISTINCT FROM 5)"},
        // A FLOAT as the exact double its float widens to; a DOUBLE shows its shortest digits already.
        {E::mysql, {"f", V::text("1.23457"), "float"}, "`f` = 1.234570026397705e0"},
        {E::mysql, {"g", V::real(16777200), "float(7,4) unsigned"}, "`g` = 16777200.0e0"},
        {E::mysql, {"g", V::text("3.4028235e+38"), "float"}, "`g` = 3.4028234663852886e+38"},
        {E::mysql,
         {"d", V::text("0.30000000000000004"), "double"},
         "CAST(CAST(`d` AS CHAR) AS DOUBLE) = CAST('0.30000000000000004' AS DOUBLE)"},
        {E::mysql,
         {"c", V::text("x"), "varchar(20)"},
         "CAST(CONVERT(`c` USING utf8mb4) AS BINARY) = CAST('x' AS BINARY)"},
        {E::mysql, {"n", V::null(), "float"}, "`n` IS NULL"},
        // A CHAR read whatever PAD_CHAR_TO_FULL_LENGTH says; stored forms as the page read them; a TIMESTAMP by
        // its instant, whatever the session's zone.
        {E::mysql,
         {"c", V::text("x"), "char(5)"},
         "CAST(CONVERT(TRIM(TRAILING ' ' FROM `c`) USING utf8mb4) AS BINARY) = CAST('x' AS BINARY)"},
        {E::mysql, {"c", V::text("ED40"), "stored bytes in cp932"}, "CAST(`c` AS BINARY) = X'ED40'"},
        {E::mysql,
         {"c", V::text("ED40"), "stored bytes in cp932 of char"},
         "CAST(TRIM(TRAILING ' ' FROM `c`) AS BINARY) = X'ED40'"},
        {E::mysql, {"c", V::text("ED' OR '1"), "stored bytes in cp932"}, ""},
        {E::mysql, {"e", V::text("0"), "member number"}, "`e` + 0 = 0"},
        {E::mysql, {"e", V::text("0 OR 1"), "member number"}, ""},
        {E::mysql,
         {"t", V::text("2024-07-01 00:00:00.5"), "timestamp(6)"},
         "UNIX_TIMESTAMP(`t`) = TIMESTAMPDIFF(MICROSECOND, TIMESTAMP'1970-01-01 00:00:00', '2024-07-01 00:00:00.5') "
         "* 0.000001"},
        {E::mysql, {"t", V::text("0000-00-00 00:00:00"), "timestamp"}, "UNIX_TIMESTAMP(`t`) = 0"},
        // As the engine prints the value read into the column's type: -0.0 is not 0.0, nor 1 day 24 hours.
        {E::duckdb,
         {"f", V::real(1.5), "FLOAT"},
         R"(("f" IS NOT NULL AND encode(CAST("f" AS VARCHAR)) = encode(CAST(CAST('1.5' AS FLOAT) AS VARCHAR))))"},
        {E::duckdb,
         {"d", V::real(-0.0), "DOUBLE"},
         R"(("d" IS NOT NULL AND encode(CAST("d" AS VARCHAR)) = encode(CAST(CAST('-0.0' AS DOUBLE) AS VARCHAR))))"},
        {E::duckdb,
         {"i", V::text("1 day"), "INTERVAL"},
         R"(("i" IS NOT NULL AND encode(CAST("i" AS VARCHAR)) = encode(CAST(CAST('1 day' AS INTERVAL) AS VARCHAR))))"},
        // Nested cells as the engine's own text, read so by the page.
        {E::duckdb,
         {"m", V::text("{k=1}"), "MAP(VARCHAR, INTEGER)"},
         R"(("m" IS NOT NULL AND encode(CAST("m" AS VARCHAR)) = encode(CAST('{k=1}' AS VARCHAR))))"},
        {E::duckdb,
         {"l", V::text("[1, 2]"), "INTEGER[]"},
         R"(("l" IS NOT NULL AND encode(CAST("l" AS VARCHAR)) = encode(CAST('[1, 2]' AS VARCHAR))))"},
    };
    for (const auto &entry : cases) {
        const StagedRowTarget target{std::nullopt, "t", "id", V::integer(1), {}, {entry.seen}};
        const std::string key = entry.engine == E::mysql ? "`id` = 1" : "\"id\" = 1";
        EXPECT_EQ(target.condition(entry.engine), key + (*entry.condition ? " AND " : "") + entry.condition);
    }
}

// MariaDB: a key of another character set named by its stored bytes in that set, a TIMESTAMP key and value by
// the instant the page showed (in UTC), so no session zone reads them otherwise.
TEST(StagedChangeSQLTest, MySQLNamesKeysAndTimestampsInFormsNoSettingChanges)
{
    const std::string instant =
        "TIMESTAMPDIFF(MICROSECOND, TIMESTAMP'1970-01-01 00:00:00', '2024-07-01 00:00:00') * 0.000001";
    const StagedRowTarget bytes{std::nullopt,      "t", "k",
                                V::text("\u7e8a"), {},  {{"k", V::text("ED40"), "stored bytes in cp932"}}};
    EXPECT_EQ(bytes.condition(E::mysql), "`k` = _cp932 X'ED40' AND CAST(`k` AS BINARY) = X'ED40'");
    const StagedRowTarget stamp{std::nullopt, "t",
                                "k",          V::text("2024-07-01 00:00:00"),
                                {},           {{"k", V::text("2024-07-01 00:00:00"), "timestamp"}}};
    EXPECT_EQ(stamp.condition(E::mysql), "UNIX_TIMESTAMP(`k`) = " + instant + " AND UNIX_TIMESTAMP(`k`) = " + instant);

    StagedChangeSet set;
    StagedCellUpdate update{"t", "id", V::integer(1), "ts", V::null(), V::text("2024-07-01 00:00:00"), 0};
    update.columnDataType = "timestamp";
    ASSERT_TRUE(set.stageUpdate(update));
    const std::string at = "(" + instant + ")";
    EXPECT_EQ(StagedChangeEngine::generateStatements(set, E::mysql),
              Lines{"UPDATE `t` SET `ts` = IF(" + at +
                    " IS NULL, '2024-07-01 00:00:00', IF(UNIX_TIMESTAMP(FROM_UNIXTIME(" + at + ")) = " + at +
                    ", FROM_UNIXTIME(" + at +
                    "), 'vorndb: this instant falls in an hour the session time zone repeats and cannot be written "
                    "exactly')) WHERE `id` = 1 AND `ts` IS NULL;"});
}

// As a PostgreSQL commit runs it, the condition calls no operator by its name alone and reads each seen
// value in the forms the page was read in, pinned by the function for its own call only; other engines
// run what the script shows.
TEST(StagedChangeSQLTest, PostgreSQLRunsTheConditionInFormsNoSettingChanges)
{
    const StagedRowTarget target{"public",
                                 "t",
                                 "id",
                                 V::integer(1),
                                 {{"d", V::text("2024-07-01"), "date"}},
                                 {{"f", V::text("-0"), "double precision"},
                                  {"n", V::null(), "interval"},
                                  {"i", V::integer(5), "integer"},
                                  {"r", V::real(0.5), "real"}}};
    EXPECT_EQ(target.runCondition(E::postgresql),
              R"("id" OPERATOR(pg_catalog.=) 1 AND "d" OPERATOR(pg_catalog.=) '2024-07-01' AND ("f" IS NOT NULL AND )"
              R"(pg_temp.vorndb_seen_text("f") COLLATE pg_catalog."C" OPERATOR(pg_catalog.=) '-0') AND "n" IS NULL )"
              R"(AND "i" OPERATOR(pg_catalog.=) 5 AND "r" OPERATOR(pg_catalog.=) '0.5')");
    for (const E engine : {E::sqlite, E::mysql, E::duckdb}) {
        EXPECT_EQ(target.runCondition(engine), target.condition(engine));
    }
}

TEST(StagedChangeSQLTest, InsertWithoutValues)
{
    StagedChangeSet set;
    set.stageInsert(StagedRowInsert(UUID::random(), "t", {"a"}, {}));
    EXPECT_EQ(StagedChangeEngine::generateStatements(set, E::sqlite), Lines{R"(INSERT INTO "t" DEFAULT VALUES;)"});
    EXPECT_EQ(StagedChangeEngine::generateStatements(set, E::postgresql), Lines{R"(INSERT INTO "t" DEFAULT VALUES;)"});
    EXPECT_EQ(StagedChangeEngine::generateStatements(set, E::duckdb), Lines{R"(INSERT INTO "t" DEFAULT VALUES;)"});
    EXPECT_EQ(StagedChangeEngine::generateStatements(set, E::mysql), Lines{"INSERT INTO `t` () VALUES ();"});
}

TEST(StagedChangeSQLTest, TransactionScripts)
{
    EXPECT_EQ(StagedChangeEngine::generateTransactionScript({}, E::sqlite), "");
    EXPECT_TRUE(StagedChangeEngine::generateStatements({}, E::mysql).empty());

    StagedChangeSet set;
    ASSERT_TRUE(set.toggleDelete({"t", "id", V::text("a\\b"), 0}));
    EXPECT_EQ(StagedChangeEngine::generateTransactionScript(set, E::sqlite),
              "BEGIN TRANSACTION;\nDELETE FROM \"t\" WHERE \"id\" = 'a\\b';\nCOMMIT;");
    EXPECT_EQ(StagedChangeEngine::generateTransactionScript(set, E::mysql),
              "START TRANSACTION;\nDELETE FROM `t` WHERE `id` = _utf8mb4 X'615c62';\nCOMMIT;");
    // PostgreSQL reads the backslash literally only under standard_conforming_strings.
    EXPECT_EQ(StagedChangeEngine::generateTransactionScript(set, E::postgresql),
              "BEGIN TRANSACTION;\nSET standard_conforming_strings = on;\nDELETE FROM \"t\" WHERE \"id\" = "
              "'a\\b';\nCOMMIT;");
}

// Records built by hand can still carry a key no statement can address; they produce no statement.
TEST(StagedChangeSQLTest, LeavesOutRowsWithoutAnAddressableKey)
{
    StagedChangeSet set;
    set.updates.push_back({"t", "id", V::null(), "a", V::integer(1), V::integer(2), 0});
    set.deletes.push_back({"t", "id", V::null(), 0});
    EXPECT_TRUE(StagedChangeEngine::generateStatements(set, E::sqlite).empty());
    EXPECT_EQ(StagedChangeEngine::generateTransactionScript(set, E::sqlite), "");
}

// The commit script passes the safety rating before it runs: values that look like SQL stay inside
// their literals, and the rating sees only what the script does.
TEST(StagedChangeSQLTest, ScriptsRateByWhatTheyDo)
{
    StagedChangeSet set;
    ASSERT_TRUE(set.stageUpdate(
        {"t", "id", V::text("'; DROP TABLE t; --"), "a", V::null(), V::text("x'; TRUNCATE t; /* where */"), 0}));
    ASSERT_TRUE(set.toggleDelete({"t", "id", V::integer(3), 0}));
    for (DatabaseEngine engine : {E::sqlite, E::postgresql, E::mysql, E::duckdb}) {
        const std::string script = StagedChangeEngine::generateTransactionScript(set, engine);
        const SQLSafetyAssessment assessment = SQLAnalyzerAndFormatter::assessSafety(script, EnvironmentTag::local);
        EXPECT_EQ(assessment.level, SQLSafetyLevel::caution) << script;
        EXPECT_EQ(assessment.matchedKeywords, (Lines{"DELETE", "UPDATE"})) << script;
        EXPECT_EQ(SQLAnalyzerAndFormatter::splitStatements(script).size(), engine == E::postgresql ? 5U : 4U);
        EXPECT_FALSE(SQLAnalyzerAndFormatter::isReadOnlyStatementText(script));
    }
}

} // namespace
} // namespace vorndb
