#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace vorndb {
namespace {

using L = SQLSafetyLevel;
using Strings = std::vector<std::string>;

const std::string productionEN = "Target connection is tagged PRODUCTION — double-check before running.";
const std::string productionTR = "Hedef bağlantı CANLI (PRODUCTION) olarak işaretli — çalıştırmadan önce doğrulayın.";

struct RatingCase {
    std::string sql;
    SQLSafetyLevel level;
    Strings keywords;
    Strings reasonsEN;
};

TEST(SQLSafetyAssessmentTest, RatesEveryStatementByItsFirstWord)
{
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
        {"replace into t values (1); vacuum; attach 'x' as y; detach y; rename table a to b",
         L::caution,
         {"REPLACE", "VACUUM", "ATTACH", "DETACH", "RENAME"},
         {"REPLACE statement writes changes to the database.", "VACUUM statement writes changes to the database.",
          "ATTACH statement writes changes to the database.", "DETACH statement writes changes to the database.",
          "RENAME statement writes changes to the database."}},
        {"ALTER TABLE t ADD c int",
         L::destructive,
         {"ALTER"},
         {"ALTER statement changes schema structure and may lock tables."}},
        {"BEGIN; DELETE FROM t; COMMIT;",
         L::destructive,
         {"DELETE_NO_WHERE"},
         {"DELETE statement without a WHERE clause affects every row in the table."}},
        {"EXPLAIN DELETE FROM t", L::safe, {}, {}},
        {"GRANT ALL ON t TO bob", L::safe, {}, {}},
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
        {"DEL key1", L::safe, {}, {}},
        // Keywords fold ASCII letters only, as engines and Redis match them: a dotless i or a ligature
        // makes a name, which every engine refuses as a statement.
        {"wıth x AS (SELECT 1) DELETE FROM t", L::safe, {}, {}},
        {"ﬂushall", L::safe, {}, {}},
        // The splitter's blanking separates words: a comment inside a keyword leaves two words.
        {"DEL/**/ETE FROM t", L::safe, {}, {}},
    };
    for (const RatingCase &c : cases) {
        const SQLSafetyAssessment assessment = SQLAnalyzerAndFormatter::assessSafety(c.sql, EnvironmentTag::local);
        EXPECT_EQ(assessment.level, c.level) << c.sql;
        EXPECT_EQ(assessment.matchedKeywords, c.keywords) << c.sql;
        EXPECT_EQ(assessment.reasonsEN, c.reasonsEN) << c.sql;
        EXPECT_EQ(assessment.reasonsTR.size(), assessment.reasonsEN.size()) << c.sql;
    }
}

TEST(SQLSafetyAssessmentTest, ProductionWarningFollowsAnyRatingAboveSafe)
{
    const SQLSafetyAssessment caution =
        SQLAnalyzerAndFormatter::assessSafety("delete from t where id = 1", EnvironmentTag::production);
    EXPECT_EQ(caution.level, L::caution);
    EXPECT_EQ(caution.matchedKeywords, Strings{"DELETE"});
    EXPECT_EQ(caution.reasonsEN, (Strings{"DELETE statement modifies existing data.", productionEN}));
    EXPECT_EQ(caution.reasonsTR, (Strings{"DELETE ifadesi mevcut verileri siler.", productionTR}));

    for (const char *safe : {"SELECT * FROM t", "", "-- only a note"}) {
        EXPECT_EQ(SQLAnalyzerAndFormatter::assessSafety(safe, EnvironmentTag::production), SQLSafetyAssessment{})
            << safe;
    }
    const SQLSafetyAssessment staging = SQLAnalyzerAndFormatter::assessSafety("DROP TABLE t", EnvironmentTag::staging);
    EXPECT_EQ(staging.reasonsEN.size(), 1U);
}

TEST(SQLSafetyAssessmentTest, TurkishReasonsStandBesideTheEnglishOnes)
{
    const SQLSafetyAssessment assessment = SQLAnalyzerAndFormatter::assessSafety(
        "CREATE TABLE a(x int); UPDATE a SET x = 2; FLUSHDB", EnvironmentTag::local);
    EXPECT_EQ(assessment.reasonsTR, (Strings{"CREATE ifadesi veritabanında değişiklik yapar.",
                                             "WHERE koşulu olmayan UPDATE ifadesi tablodaki tüm satırları günceller.",
                                             "FLUSHDB komutu içeriyor (Redis anahtarlarını tamamen temizler)."}));
    EXPECT_EQ(assessment.localizedReasons(vorn::VornLanguage::tr), assessment.reasonsTR);
    for (vorn::VornLanguage language : {vorn::VornLanguage::en, vorn::VornLanguage::de, vorn::VornLanguage::az}) {
        EXPECT_EQ(assessment.localizedReasons(language), assessment.reasonsEN);
    }
}

TEST(SQLSafetyAssessmentTest, ConfirmationRule)
{
    using E = EnvironmentTag;
    struct Case {
        SQLSafetyLevel level;
        EnvironmentTag environment;
        bool confirmDestructiveOnLocal;
        bool alwaysConfirmProd;
        bool expected;
    };
    const std::vector<Case> cases = {
        {L::safe, E::local, true, true, false},           {L::safe, E::production, true, true, false},
        {L::caution, E::local, true, true, false},        {L::caution, E::staging, true, true, false},
        {L::caution, E::production, false, false, false}, {L::caution, E::production, false, true, true},
        {L::destructive, E::local, false, true, false},   {L::destructive, E::local, true, false, true},
        {L::destructive, E::staging, false, false, true}, {L::destructive, E::production, false, false, true},
    };
    for (const Case &c : cases) {
        const SQLSafetyAssessment assessment{c.level, {}, {}, {}};
        EXPECT_EQ(assessment.requiresConfirmation(c.environment, c.confirmDestructiveOnLocal, c.alwaysConfirmProd),
                  c.expected)
            << rawValue(c.level) << " on " << rawValue(c.environment);
    }
}

TEST(SQLSafetyAssessmentTest, LevelsAreOrderedAndCodedAsTheirRawText)
{
    EXPECT_LT(L::safe, L::caution);
    EXPECT_LT(L::caution, L::destructive);
    for (SQLSafetyLevel level : {L::safe, L::caution, L::destructive}) {
        const nlohmann::json encoded = level;
        EXPECT_EQ(encoded, rawValue(level));
        EXPECT_EQ(encoded.get<SQLSafetyLevel>(), level);
        EXPECT_EQ(sqlSafetyLevelFromRawValue(rawValue(level)), level);
    }
    EXPECT_EQ(sqlSafetyLevelFromRawValue("Safe"), std::nullopt);
    EXPECT_THROW(nlohmann::json("danger").get<SQLSafetyLevel>(), nlohmann::json::exception);
}

// Random texts from SQL fragments (fixed seed): the lists keep their invariants, and a text the read-only
// gate lets through is always rated safe.
TEST(SQLSafetyAssessmentTest, InvariantsHoldForRandomTexts)
{
    const std::vector<std::string> pieces = {
        "SELECT",  "delete", "UPDATE", "insert", "WITH",      "x",      "AS",          "(",       ")",
        "WHERE",   "where",  "from",   "t",      "DROP",      "ALTER",  "create",      "EXPLAIN", "analyze",
        "PRAGMA",  "=",      "1",      ";",      "'w; DROP'", "-- c\n", "/* where */", "$$ d $$", "\"where\"",
        "flushdb", "VALUES", "TABLE",  "SHOW",   "INTO",      "\n",     "ﬂushall",     "wıth"};
    std::mt19937 random(4102);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const auto count = std::uniform_int_distribution<int>(1, 16)(random);
        for (int k = 0; k < count; ++k) {
            text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)] + " ";
        }
        for (EnvironmentTag environment : {EnvironmentTag::local, EnvironmentTag::production}) {
            const SQLSafetyAssessment assessment = SQLAnalyzerAndFormatter::assessSafety(text, environment);
            EXPECT_EQ(assessment.reasonsEN.size(), assessment.reasonsTR.size()) << text;
            const std::set<std::string> reasons(assessment.reasonsEN.begin(), assessment.reasonsEN.end());
            const std::set<std::string> keywords(assessment.matchedKeywords.begin(), assessment.matchedKeywords.end());
            EXPECT_EQ(reasons.size(), assessment.reasonsEN.size()) << text;
            EXPECT_EQ(keywords.size(), assessment.matchedKeywords.size()) << text;
            EXPECT_EQ(assessment.level == L::safe, assessment.reasonsEN.empty()) << text;
            if (SQLAnalyzerAndFormatter::isReadOnlyStatementText(text)) {
                EXPECT_EQ(assessment.level, L::safe) << text;
            }
        }
    }
}

} // namespace
} // namespace vorndb
