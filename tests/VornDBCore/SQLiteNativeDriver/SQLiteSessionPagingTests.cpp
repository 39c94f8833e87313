/*
 * Exercises SQLiteSession::fetchTablePage on a table of 6000 rows: the SQL it builds from order,
 * filter, limit and offset, the total it reports, and the filters it must refuse. A filter is raw
 * SQL text, so several tests try to end the statement, hide the LIMIT or call functions with side
 * effects. These then check that the table still has its rows or that no file appeared.
 */
#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteFilterCheck.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorndb {
namespace {

// Fills items with ids 1 to 6000, labels such as 'item 12' and extra as the id modulo 7. The row
// count lies above the 5000 rows that a page may hold, so the upper clamp can be seen.
class SQLiteSessionPagingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        session.executeMultiStatement("CREATE TABLE items (id INTEGER PRIMARY KEY, label TEXT, extra);"
                                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000)"
                                      "  INSERT INTO items SELECT i, 'item ' || i, i % 7 FROM n;");
    }

    QueryResult page(std::int64_t limit, std::int64_t offset, std::optional<std::string> orderBy = {},
                     bool ascending = true, std::optional<std::string> filter = {})
    {
        return session.fetchTablePage("items", limit, offset, orderBy, ascending, filter);
    }

    std::int64_t rowCount() { return *session.execute("SELECT COUNT(*) FROM items").rows[0].values[0].integerValue(); }

    vorn::test::TempDir dir;
    // Declared after dir, whose path it needs; it is also destroyed first, which closes the
    // database before its folder goes.
    SQLiteSession session{(dir / "paging.sqlite").string(), false};
};

// Reads the first column of each row, which must be a non-null integer, as it is for SELECT * on
// items.
std::vector<std::int64_t> ids(const QueryResult &result)
{
    std::vector<std::int64_t> values;
    for (const QueryRowRef row : result.rows) {
        values.push_back(*row.values[0].integerValue());
    }
    return values;
}

TEST_F(SQLiteSessionPagingTest, PagesWithOrderFilterAndTotal)
{
    const QueryResult result = page(3, 2, "id", false, "  extra = 0 AND id > 100 \n");
    // The multiples of 7 run down from 5999, 5992, 5985; offset 2 skips the first two and limit 3
    // takes the next three.
    EXPECT_EQ(ids(result), (std::vector<std::int64_t>{5985, 5978, 5971}));
    // There are 857 multiples of 7 up to 6000, and 14 of them are not above 100, which leaves 843.
    // Limit and offset don't affect this total, while affectedRows counts the rows on the page.
    EXPECT_EQ(result.totalRowCount, 843);
    EXPECT_EQ(result.affectedRows, 3);
    EXPECT_EQ(result.executedSQL,
              "SELECT * FROM \"items\" WHERE (extra = 0 AND id > 100) ORDER BY \"id\" DESC LIMIT 3 OFFSET 2;");

    ASSERT_EQ(result.columns.size(), 3U);
    EXPECT_EQ(result.columns[0], (QueryColumn{0, "id", "INTEGER", true}));
    EXPECT_EQ(result.columns[1], (QueryColumn{1, "label", "TEXT", false}));
    // A column without a declared type takes the table's description of it.
    EXPECT_EQ(result.columns[2], (QueryColumn{2, "extra", "ANY", false}));
}

TEST_F(SQLiteSessionPagingTest, ClampsLimitAndOffset)
{
    // A limit of 0 is raised to 1, and one of 10000 is lowered to 5000.
    EXPECT_EQ(page(0, 0).rows.size(), 1U);
    EXPECT_EQ(page(10000, 0).rows.size(), 5000U);
    // The negative offset counts as 0. Labels sort as text, so 'item 1' is followed by 'item 10'
    // and not by 'item 2'.
    EXPECT_EQ(ids(page(2, -5, "label")), (std::vector<std::int64_t>{1, 10}));

    // An order column and a filter made of blanks count as absent, so neither a WHERE nor a sort
    // by an empty name reaches the SQL.
    const QueryResult blank = page(10, 0, "  ", true, " \t\n");
    // Without a sort the key orders the page.
    EXPECT_EQ(blank.executedSQL, "SELECT * FROM \"items\" ORDER BY \"id\" LIMIT 10 OFFSET 0;");
    EXPECT_EQ(blank.totalRowCount, 6000);
}

TEST_F(SQLiteSessionPagingTest, FailsForMissingTablesAndBadFilters)
{
    const std::vector<std::function<void()>> calls = {
        [&] { session.fetchTablePage("missing", 10, 0, {}, true, {}); },
        [&] { page(10, 0, {}, true, "no_such_column = 1"); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_THROW(calls[i](), DatabaseDriverError) << "call " << i;
    }
    // A table whose own name holds a full stop is one name, never a schema and a table.
    session.execute("CREATE TABLE \"a.b\" (x)");
    // The new table is empty, so an empty page without an error shows that the name was found
    // whole.
    EXPECT_TRUE(session.fetchTablePage("a.b", 10, 0, {}, true, {}).rows.empty());
}

TEST_F(SQLiteSessionPagingTest, AFilterWithATrailingLineCommentKeepsTheLimit)
{
    // The comment must end before the closing parenthesis and the LIMIT that follow it. Five rows
    // show that the limit still applies, and 6000 less the ten excluded ids gives 5990.
    const QueryResult result = page(5, 0, {}, true, "id > 10 -- the rest");
    EXPECT_EQ(result.rows.size(), 5U);
    EXPECT_EQ(result.totalRowCount, 5990);
}

TEST_F(SQLiteSessionPagingTest, RefusesFiltersThatAreNotOneReadingExpression)
{
    struct Case {
        const char *filter;
        DatabaseDriverError expected;
    };
    const auto refused = [](const char *message) { return DatabaseDriverError::queryFailed(message); };
    // The last case has no semicolon and nothing left open, so the check lets it pass and SQLite
    // refuses it. Wrapped, it reads WHERE (1=1) LIMIT 100000 -- with the added parenthesis on the
    // next line, where it closes nothing and is a syntax error.
    const std::vector<Case> cases = {
        {"1=1; DROP TABLE items", refused(SQLiteFilterCheck::terminatorMessage)},
        {"1=1) ; --", refused(SQLiteFilterCheck::terminatorMessage)},
        {"1=1 /* hides the limit", refused(SQLiteFilterCheck::unterminatedMessage)},
        {"label = 'open", refused(SQLiteFilterCheck::unterminatedMessage)},
        // SQLite knows no backslash escapes, and neither does the check: the ";" stands outside quotes.
        {"label = '\\') ; DELETE FROM items; --'", refused(SQLiteFilterCheck::terminatorMessage)},
        {"1=1) LIMIT 100000 --", DatabaseDriverError::sqliteError(1, "near \")\": syntax error")},
    };
    for (const Case &c : cases) {
        try {
            page(10, 0, {}, true, std::string(c.filter));
            ADD_FAILURE() << "accepted: " << c.filter;
        } catch (const DatabaseDriverError &error) {
            EXPECT_EQ(error, c.expected) << c.filter << ": " << error.what();
        }
    }
    // No DROP or DELETE from the filters ran: all rows and all three columns are still there.
    EXPECT_EQ(rowCount(), 6000);
    EXPECT_EQ(session.describeTable("items").columns.size(), 3U);
}

// Both expressions are well-formed conditions that the terminator check has no reason to stop, so
// the refusal has to come when SQLite handles the function call. The missing file confirms that
// nothing was written.
TEST_F(SQLiteSessionPagingTest, AFilterCannotCallWritingFunctions)
{
    const auto written = dir / "written.txt";
    for (const std::string &filter : {"writefile('" + written.string() + "', 'x') IS NOT NULL",
                                      "load_extension('" + written.string() + "') IS NULL"}) {
        EXPECT_THROW(page(10, 0, {}, true, filter), DatabaseDriverError) << filter;
    }
    EXPECT_FALSE(std::filesystem::exists(written));
    EXPECT_EQ(rowCount(), 6000);
}

TEST_F(SQLiteSessionPagingTest, APageNeverHoldsMoreRowsThanAskedFor)
{
    // SQLite reads '\' as a whole literal and the rest as an unterminated comment that would hide the
    // LIMIT; the filter check reads it the same way and refuses it.
    EXPECT_THROW(page(4, 0, {}, true, "label <> '\\') /* '"), DatabaseDriverError);
    // The same literal without the comment start is a valid filter. It matches all 6000 labels, so
    // the four rows come from the limit.
    EXPECT_EQ(page(4, 0, {}, true, "label <> '\\'").rows.size(), 4U);
}

} // namespace
} // namespace vorndb
