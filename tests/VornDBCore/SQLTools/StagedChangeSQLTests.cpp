#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornDBCore/SQLTools/StagedChangeEngine.h"
#include "VornDBCore/SQLTools/StagedChangeSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorndb {
namespace {

using V = DBCellValue;
using E = DatabaseEngine;
using Lines = std::vector<std::string>;

StagedCellUpdate edit(const V &key, const std::string &column, const V &newValue)
{
    return {"main.users", "id", key, column, V::null(), newValue, 0};
}

TEST(StagedChangeSQLTest, OneUpdatePerRowThenInsertsThenDeletes)
{
    StagedChangeSet set;
    set.stageInsert(StagedRowInsert(UUID::random(), "users", {"name", "note", "age"},
                                    {{"age", V::null()}, {"name", V::text("O'Brien")}, {"ignored", V::integer(1)}}));
    ASSERT_TRUE(set.toggleDelete({"users", "id", V::integer(2), 0}));
    ASSERT_TRUE(set.stageUpdate(edit(V::integer(2), "name", V::text("a"))));
    ASSERT_TRUE(set.stageUpdate(edit(V::text("2"), "name", V::text("b"))));
    ASSERT_TRUE(set.stageUpdate(edit(V::integer(2), "age", V::real(3))));
    ASSERT_TRUE(set.stageUpdate(edit(V::integer(2), "name", V::text("c"))));

    EXPECT_EQ(StagedChangeEngine::generateStatements(set, E::sqlite),
              (Lines{R"(UPDATE "main"."users" SET "name" = 'c', "age" = 3.0 WHERE "id" = 2;)",
                     R"(UPDATE "main"."users" SET "name" = 'b' WHERE "id" = '2';)",
                     R"(INSERT INTO "users" ("name", "age") VALUES ('O''Brien', NULL);)",
                     R"(DELETE FROM "users" WHERE "id" = 2;)"}));
    EXPECT_EQ(StagedChangeEngine::generateStatements(set, E::mysql)[2],
              "INSERT INTO `users` (`name`, `age`) VALUES ('O''Brien', NULL);");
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
              "START TRANSACTION;\nDELETE FROM `t` WHERE `id` = 'a\\\\b';\nCOMMIT;");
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
        EXPECT_EQ(assessment.matchedKeywords, (Lines{"UPDATE", "DELETE"})) << script;
        EXPECT_EQ(SQLAnalyzerAndFormatter::splitStatements(script).size(), engine == E::postgresql ? 5U : 4U);
        EXPECT_FALSE(SQLAnalyzerAndFormatter::isReadOnlyStatementText(script));
    }
}

} // namespace
} // namespace vorndb
