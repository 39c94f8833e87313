// The staged commit script of each client engine and the reading of a client's failure back to the row.
#include "VornDBCore/ClientPrograms/CLIStagedCommitScript.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vorndb {
namespace {

using V = DBCellValue;
using E = DatabaseEngine;

// The target that both the script and the expected errors are built from. Its integer key is
// written as the bare literal 7 in each engine's check.
const StagedRowTarget kRow{"public", "t", "id", V::integer(7)};

// Two statements cover both cases. Index 0 has no target and goes into the script without a check.
// Index 1 has one, so every mark below carries the index 1.
std::vector<StagedStatement> statements()
{
    // The newline inside the second literal makes the UPDATE span two script lines, which the
    // MySQL test needs in order to prove that line counting goes past it.
    return {{"INSERT INTO \"t\" (\"id\") VALUES (1);", std::nullopt},
            {"UPDATE \"public\".\"t\" SET \"a\" = 'x\ny' WHERE \"id\" = 7;", kRow}};
}

// The row count is taken right after the UPDATE in a DO block, so an unexpected count raises an
// error before COMMIT is reached. When the count is 0, a second lookup by key tells a missing row
// (0) from one that is present but unchanged (-1).
TEST(CLIStagedCommitScriptTest, PostgreSQLChecksTheRowCountInsideTheTransaction)
{
    const CLIStagedCommitScript script(statements(), E::postgresql, "n0");
    EXPECT_EQ(script.text(),
              "BEGIN TRANSACTION;\n"
              "SET standard_conforming_strings = on;\n"
              "CREATE FUNCTION pg_temp.vorndb_seen_text(anyelement) RETURNS text LANGUAGE sql "
              "STABLE SET \"DateStyle\" TO 'ISO' SET \"IntervalStyle\" TO 'postgres' SET "
              "extra_float_digits TO 3 SET bytea_output TO 'hex' AS 'SELECT "
              "pg_catalog.format(''%s'', $1)';\n"
              "INSERT INTO \"t\" (\"id\") VALUES (1);\n"
              "DO $vorndb_n0$\n"
              "#variable_conflict use_column\n"
              "DECLARE vorndb_changed bigint;\n"
              "BEGIN\n"
              "UPDATE \"public\".\"t\" SET \"a\" = 'x\ny' WHERE \"id\" OPERATOR(pg_catalog.=) 7;\n"
              "GET DIAGNOSTICS vorndb_changed = ROW_COUNT;\n"
              "IF vorndb_changed OPERATOR(pg_catalog.=) 0 THEN PERFORM 1 FROM \"public\".\"t\" "
              "WHERE \"id\" OPERATOR(pg_catalog.=) 7;\n"
              "IF FOUND THEN vorndb_changed = -1; END IF;\n"
              "END IF;\n"
              "IF vorndb_changed OPERATOR(pg_catalog.<>) 1 THEN RAISE EXCEPTION 'vorndb-staged-check n0 1 %', "
              "vorndb_changed; END IF;\n"
              "END $vorndb_n0$;\n"
              "COMMIT;");
    // A mark reads as nonce, statement index, row count: "n0 1 0" means statement 1 changed no
    // row. Text after the mark, such as the CONTEXT line, must not disturb the reading.
    EXPECT_EQ(script.mismatchFor("ERROR:  vorndb-staged-check n0 1 0\nCONTEXT:  PL/pgSQL function"),
              kRow.mismatch(0, E::postgresql));
    EXPECT_EQ(script.mismatchFor("ERROR:  vorndb-staged-check n0 1 3"), kRow.mismatch(3, E::postgresql));
    // No row changed, yet the row is there as it was read: the server kept it.
    EXPECT_EQ(script.mismatchFor("ERROR:  vorndb-staged-check n0 1 -1"),
              kRow.mismatch(StagedRowTarget::keptByServer, E::postgresql));
    // Another nonce, a statement without a target, an index past the end and other errors are not a check's.
    for (const char *other : {"ERROR:  vorndb-staged-check n1 1 0", "ERROR:  vorndb-staged-check n0 0 0",
                              "ERROR:  vorndb-staged-check n0 9 0", "ERROR:  vorndb-staged-check n0 x",
                              "ERROR:  duplicate key value violates unique constraint"}) {
        // Anything that is not this script's own mark must give no mismatch, or an ordinary server
        // error would be reported as a missing row.
        EXPECT_EQ(script.mismatchFor(other), std::nullopt) << other;
    }
}

// The check is a scalar subquery that yields one row when all is well and two when the count is
// wrong. Two rows raise error 1242, whose text carries no mark, so the failure is traced by its
// script line.
TEST(CLIStagedCommitScriptTest, MySQLChecksTheRowBeforeTheStatementAndMapsTheFailingLine)
{
    const CLIStagedCommitScript script(statements(), E::mysql, "n0");
    // FOR UPDATE locks the counted row, so another session cannot remove it between the check and
    // the statement that follows.
    const std::string count = "(SELECT COUNT(*) FROM `public`.`t` WHERE `id` = 7 FOR UPDATE)";
    // The line numbers used below follow from this text: 1 START TRANSACTION, 2 the session
    // settings, 3 the INSERT, 4 the check for no row, 5 the check for several, 6 and 7 the UPDATE,
    // 8 the trigger check, 9 COMMIT.
    EXPECT_EQ(
        script.text(),
        "START TRANSACTION;\n"
        "SET NAMES utf8mb4; SET SESSION sql_mode = CONCAT_WS(',', NULLIF(TRIM(BOTH ',' FROM "
        "REPLACE(CONCAT(',', @@SESSION.sql_mode, ','), ',PAD_CHAR_TO_FULL_LENGTH,', ',')), ''), "
        "'STRICT_ALL_TABLES');\n"
        "INSERT INTO \"t\" (\"id\") VALUES (1);\n"
        "SELECT 'vorndb-staged-check n0 1 0' FROM DUAL WHERE (SELECT 1 UNION ALL SELECT 2 FROM "
        "DUAL WHERE " +
            count +
            " = 0) = 0;\n"
            "SELECT 'vorndb-staged-check n0 1 2' FROM DUAL WHERE (SELECT 1 UNION ALL SELECT 2 FROM "
            "DUAL WHERE " +
            count +
            " > 1) = 0;\n"
            "UPDATE \"public\".\"t\" SET \"a\" = 'x\ny' WHERE \"id\" = 7;\n"
            "SELECT 1 FROM DUAL WHERE (SELECT 1 UNION ALL SELECT 2 FROM DUAL WHERE ROW_COUNT() = 0 AND EXISTS "
            "(SELECT 1 FROM information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA = CONVERT(X'7075626c6963' USING "
            "utf8mb4) AND EVENT_OBJECT_TABLE = CONVERT(X'74' USING utf8mb4) AND EVENT_MANIPULATION = 'UPDATE' AND "
            "ACTION_TIMING = 'BEFORE')) = 0;\n"
            "COMMIT;");
    const std::string subquery = ": Subquery returns more than 1 row";
    EXPECT_EQ(script.mismatchFor("ERROR 1242 (21000) at line 4" + subquery), kRow.mismatch(0, E::mysql));
    EXPECT_EQ(script.mismatchFor("ERROR 1242 (21000) at line 5" + subquery), kRow.mismatch(2, E::mysql));
    // After the update (two lines long): no row changed on a table with a BEFORE UPDATE trigger.
    EXPECT_EQ(script.mismatchFor("ERROR 1242 (21000) at line 8" + subquery),
              kRow.mismatch(StagedRowTarget::keptByServer, E::mysql));
    // The client may echo the failing statement; its mark wins over the line.
    EXPECT_EQ(script.mismatchFor("--------------\nSELECT 'vorndb-staged-check n0 1 2' FROM DUAL\n--------------\n\n"
                                 "ERROR 1242 (21000) at line 4" +
                                 subquery),
              kRow.mismatch(2, E::mysql));
    for (const std::string &other :
         {"ERROR 1242 (21000) at line 6" + subquery, "ERROR 1242 (21000) at line 3" + subquery,
          std::string("ERROR 1146 (42S02) at line 3: Table 'citest.t' doesn't exist"),
          std::string("ERROR 1242 (21000): no line")}) {
        EXPECT_EQ(script.mismatchFor(other), std::nullopt) << other;
    }
}

// One query covers both a missing row and several, because the count is joined into the error
// text. The mark therefore arrives in the message itself, and no line has to be mapped.
TEST(CLIStagedCommitScriptTest, DuckDBRaisesAnErrorNamingTheRowBeforeTheStatement)
{
    const CLIStagedCommitScript script(statements(), E::duckdb, "n0");
    EXPECT_EQ(script.text(),
              "BEGIN TRANSACTION;\n"
              "INSERT INTO \"t\" (\"id\") VALUES (1);\n"
              "SELECT CASE WHEN vorndb_rows = 1 THEN NULL ELSE error(concat('vorndb-staged-check n0 1 ', "
              "vorndb_rows)) END FROM (SELECT count(*) AS vorndb_rows FROM \"public\".\"t\" WHERE "
              "\"id\" = 7) AS vorndb_check;\n"
              "UPDATE \"public\".\"t\" SET \"a\" = 'x\ny' WHERE \"id\" = 7;\n"
              "COMMIT;");
    EXPECT_EQ(script.mismatchFor("Invalid Input Error: vorndb-staged-check n0 1 0"), kRow.mismatch(0, E::duckdb));
}

TEST(CLIStagedCommitScriptTest, ANonceFoundInAStatementIsRefused)
{
    // This nonce occurs in the second statement's literal. A statement holding the nonce could
    // imitate a mark or close the PostgreSQL dollar-quoted block, so the constructor throws
    // instead of building a script.
    EXPECT_THROW(CLIStagedCommitScript(statements(), E::postgresql, "x\ny"), std::invalid_argument);
    const std::string nonce = CLIStagedCommitScript::randomNonce();
    // Hex digits can stand in a dollar-quote tag and in a quoted SQL string without escaping.
    EXPECT_EQ(nonce.size(), 32U);
    EXPECT_EQ(nonce.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(CLIStagedCommitScript::randomNonce(), nonce);
}

} // namespace
} // namespace vorndb
