/*
 * Runs the same SQL twice, once materialised and once into a sink, and checks that both ways
 * deliver equal rows and metadata. A sink gets one beginResult call per result, then one row call
 * per row; the recording sink relies on that order and copies the cells so they can be compared
 * after the run. Failures in the SQL and in the sink itself are covered too, with a final row
 * count showing that later statements did not run.
 */
#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vorndb {
namespace {

// Everything a sink was handed, the cells copied out of their borrowed storage.
struct RecordingSink final : QueryRowSink {
    struct Result {
        std::vector<std::string> columns;
        std::vector<std::vector<DBCellValue>> rows;
    };
    std::vector<Result> results;

    // Opens a new entry even if no row follows, so an empty table is still recorded as a result
    // with zero rows.
    void beginResult(const std::vector<QueryColumn> &columns) override
    {
        Result &result = results.emplace_back();
        for (const QueryColumn &column : columns) {
            result.columns.push_back(column.name);
        }
    }
    void row(std::span<const DBCellView> cells) override
    {
        // Appends to the latest result, so beginResult must have run first; back() on an empty
        // vector is undefined.
        std::vector<DBCellValue> &row = results.back().rows.emplace_back();
        for (const DBCellView &cell : cells) {
            row.push_back(cell.value());
        }
    }
};

// Brings a materialised result into the sink's shape, so that the two can be compared with ==.
std::vector<std::vector<DBCellValue>> rowsOf(const QueryResult &result)
{
    std::vector<std::vector<DBCellValue>> rows;
    for (const QueryRowRef row : result.rows) {
        rows.push_back(row.values.copied());
    }
    return rows;
}

class SQLiteSessionStreamingTest : public ::testing::Test {
protected:
    SQLiteSessionStreamingTest() : session((dir / "stream.sqlite").string(), false)
    {
        // The rows hold edge values: the largest 64-bit integer, text with a byte that is not
        // UTF-8, text with an inner NUL, an empty blob and one made by zeroblob.
        session.executeMultiStatement(
            "CREATE TABLE t (i INTEGER, r REAL, s TEXT, b BLOB, n);"
            "INSERT INTO t VALUES (1, 2.5, 'one', x'00ff', NULL), (-7, 3.0, CAST(x'41ff42' AS TEXT), x'', 4),"
            " (9223372036854775807, -0.0, CAST(x'410042' AS TEXT), zeroblob(20), 'x');");
    }
    vorn::test::TempDir dir;
    SQLiteSession session;
};

TEST_F(SQLiteSessionStreamingTest, HandsOnTheRowsTheMaterialisedResultHolds)
{
    const std::string sql = "SELECT * FROM t ORDER BY rowid";
    const QueryResult whole = session.executeMultiStatement(sql);
    RecordingSink sink;
    const QueryResult streamed = session.executeMultiStatement(sql, sink);

    ASSERT_EQ(sink.results.size(), 1u);
    EXPECT_EQ(sink.results[0].columns, (std::vector<std::string>{"i", "r", "s", "b", "n"}));
    EXPECT_EQ(sink.results[0].rows, rowsOf(whole));
    // The literal is split because B is a hex digit: "\xffB" would be read as one oversized
    // escape.
    EXPECT_EQ(sink.results[0].rows[1][2], DBCellValue::text("A\xff"
                                                            "B")); // the stored bytes, as in the whole result
    EXPECT_TRUE(streamed.rows.empty());
    EXPECT_EQ(streamed.columns, whole.columns);
    // For a streamed SELECT this counts the rows handed to the sink, although the returned result
    // holds none.
    EXPECT_EQ(streamed.affectedRows, 3);
    EXPECT_EQ(streamed.executedSQL, whole.executedSQL);
}

TEST_F(SQLiteSessionStreamingTest, AScriptReportsEveryResultAndReturnsAsTheMaterialisedRunDoes)
{
    struct Case {
        std::string sql;
        std::vector<std::size_t> rowsPerResult;
    };
    // Each script runs twice on the same table, so its statements must touch equally many rows
    // both times. The first gives 3 rows, then 1 for i = -7, with nothing for the UPDATE between
    // them. A SELECT without matches still counts as a result, hence {0} and not {}.
    const std::vector<Case> cases = {
        {"SELECT i FROM t; UPDATE t SET n = 0; SELECT s FROM t WHERE i < 0", {3, 1}},
        {"UPDATE t SET n = 1; UPDATE t SET n = 2 WHERE i = 1", {}},
        {"SELECT * FROM t WHERE 0", {0}},
        {" ; -- nothing", {}},
    };
    for (const Case &c : cases) {
        const QueryResult whole = session.executeMultiStatement(c.sql);
        RecordingSink sink;
        const QueryResult streamed = session.executeMultiStatement(c.sql, sink);
        std::vector<std::size_t> counts;
        for (const auto &result : sink.results) {
            counts.push_back(result.rows.size());
        }
        EXPECT_EQ(counts, c.rowsPerResult) << c.sql;
        // The materialised run keeps only its last table, so only the sink's last result can be
        // compared with it.
        if (!sink.results.empty()) {
            EXPECT_EQ(sink.results.back().rows, rowsOf(whole)) << c.sql;
        }
        EXPECT_EQ(streamed.columns, whole.columns) << c.sql;
        EXPECT_EQ(streamed.affectedRows, whole.affectedRows) << c.sql;
        EXPECT_EQ(streamed.executedSQL, whole.executedSQL) << c.sql;
    }
}

TEST_F(SQLiteSessionStreamingTest, FailuresStopTheScriptAndLeaveTheSessionUsable)
{
    RecordingSink sink;
    EXPECT_THROW(session.executeMultiStatement("SELECT i FROM t; SELECT * FROM nowhere; DELETE FROM t", sink),
                 DatabaseDriverError);
    // The first SELECT was delivered in full before the second statement failed; rows already
    // handed on are not taken back.
    ASSERT_EQ(sink.results.size(), 1u);
    EXPECT_EQ(sink.results[0].rows.size(), 3u);

    // A sink that throws ends the run too; the lock is released and later calls work.
    struct FailingSink final : QueryRowSink {
        void beginResult(const std::vector<QueryColumn> &) override {}
        void row(std::span<const DBCellView>) override { throw std::runtime_error("sink full"); }
    } failing;
    // The sink's own exception type comes through, not wrapped in a DatabaseDriverError.
    EXPECT_THROW(session.executeMultiStatement("SELECT 1; DELETE FROM t", failing), std::runtime_error);
    // Three rows left means that neither script reached its DELETE.
    EXPECT_EQ(session.execute("SELECT COUNT(*) FROM t").rows.at(0).values.at(0), DBCellValue::integer(3));
}

} // namespace
} // namespace vorndb
