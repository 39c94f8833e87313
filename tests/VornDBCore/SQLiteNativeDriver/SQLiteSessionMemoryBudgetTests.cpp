/*
 * Checks that a query result stops growing once its rows reach the memory budget, and that it then
 * carries a warning along with the rows read so far. The budget is set for the whole process, so
 * SmallBudget restores the default when its scope ends, even if an assertion leaves the test
 * early.
 */
#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"
#include "VornDBCore/Session/ResultMemoryBudget.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vorndb {
namespace {

const std::string manyRows = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 20000) "
                             "SELECT x, printf('row %d of a result wider than a few bytes', x) AS t FROM c";

// A small budget for the test's length, the machine's again afterwards.
struct SmallBudget {
    explicit SmallBudget(std::size_t bytes) { setResultMemoryBudget(bytes); }
    ~SmallBudget() { setResultMemoryBudget(std::nullopt); }
};

TEST(SQLiteSessionMemoryBudget, AResultStopsAtTheBudgetWithTheRowsReadSoFar)
{
    vorn::test::TempDir dir;
    SQLiteSession session((dir.path() / "budget.sqlite").string(), false);
    {
        // Run before the budget is lowered, to show that the full 20000 rows arrive without a
        // warning otherwise.
        const QueryResult whole = session.executeScript(manyRows);
        EXPECT_EQ(whole.rows.size(), 20000U);
        EXPECT_FALSE(whole.warning.has_value());
    }
    SmallBudget budget(256 * 1024);
    // The second script puts another statement first, so the budget is also tested on the last
    // result of a longer script.
    for (const std::string &script : {manyRows, "SELECT 1; " + manyRows}) {
        const QueryResult cut = session.executeScript(script);
        ASSERT_EQ(cut.warning, std::string(resultMemoryBudgetWarning)) << script;
        ASSERT_GT(cut.rows.size(), 0U);
        EXPECT_LT(cut.rows.size(), 20000U);
        EXPECT_EQ(cut.affectedRows, static_cast<std::int64_t>(cut.rows.size()));
        std::size_t held = 0;
        for (std::size_t i = 0; i < cut.rows.size(); ++i) {
            // Row i must hold i + 1, which shows that the rows kept are an unbroken run from the
            // start.
            EXPECT_EQ(cut.rows[i].values.at(0), DBCellValue::integer(static_cast<std::int64_t>(i) + 1));
            held += heldBytes(cut.rows[i]);
        }
        // It stops at the first row that reaches the budget, not before and not long after.
        EXPECT_GE(held, resultMemoryBudget());
        // Without its last row the result is still below the budget, and with it the budget is
        // reached, so exactly one row crosses the line.
        EXPECT_LT(held - heldBytes(cut.rows.back()), resultMemoryBudget());
    }
    // A small result under the same budget is whole.
    const QueryResult small = session.executeScript("SELECT 1 AS a");
    EXPECT_FALSE(small.warning.has_value());
    EXPECT_EQ(small.rows.size(), 1U);
}

TEST(SQLiteSessionMemoryBudget, TheMachinesBudgetIsAtMostOneGibibyte)
{
    EXPECT_GT(resultMemoryBudget(), 0U);
    EXPECT_LE(resultMemoryBudget(), std::size_t{1} << 30);
}

} // namespace
} // namespace vorndb
