#include "VornDBCore/Models/QueryResult.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace vorndb;

namespace {

QueryResult sampleResult()
{
    return QueryResult{
        .columns = {QueryColumn{.index = 0, .name = "id", .dataType = "INTEGER", .isPrimaryKey = true},
                    QueryColumn{.index = 1, .name = "email", .dataType = "", .isPrimaryKey = false}},
        .rows = {QueryRow{.id = 0, .values = {DBCellValue::integer(1), DBCellValue::text("a@b.c")}}},
        .affectedRows = 1,
        .executionMs = 1.25,
        .executedSQL = "SELECT id, email FROM users",
    };
}

} // namespace

TEST(QueryResult, DefaultsAndTabularity)
{
    const QueryResult changed{.affectedRows = 12, .executedSQL = "DELETE FROM t"};
    EXPECT_FALSE(changed.isTabular()) << "no columns: not tabular, whatever affectedRows says";
    EXPECT_EQ(changed.warning, std::nullopt);
    EXPECT_EQ(changed.totalRowCount, std::nullopt);

    QueryResult emptyPage = sampleResult();
    emptyPage.rows.clear();
    EXPECT_TRUE(emptyPage.isTabular()) << "columns without rows are still a table";
}

TEST(QueryResult, EqualityCoversEveryField)
{
    const QueryResult base = sampleResult();
    EXPECT_EQ(base, sampleResult());
    std::vector<QueryResult> variants(7, base);
    variants[0].columns[1].isPrimaryKey = true;
    variants[1].rows = {QueryRow{.id = 0, .values = {DBCellValue::integer(1), DBCellValue::text("other")}}};
    variants[2].affectedRows = 2;
    variants[3].executionMs = 1.5;
    variants[4].executedSQL += " ";
    variants[5].warning = "";
    variants[6].totalRowCount = 1;
    for (std::size_t i = 0; i < variants.size(); ++i) {
        EXPECT_NE(variants[i], base) << "variant " << i;
    }
}

TEST(QueryColumn, IdIsIndexColonName)
{
    EXPECT_EQ((QueryColumn{.index = 3, .name = "email"}).id(), "3:email");
    EXPECT_EQ((QueryColumn{.index = 0, .name = ""}).id(), "0:");
}

TEST(QueryColumnAndRow, JSONRoundTripsAndStrictReading)
{
    const QueryColumn column{.index = 2, .name = "n", .dataType = "TEXT", .isPrimaryKey = false};
    const nlohmann::json columnJSON = column;
    EXPECT_EQ(columnJSON, nlohmann::json::parse(R"({"index":2,"name":"n","dataType":"TEXT","isPrimaryKey":false})"));
    EXPECT_EQ(columnJSON.get<QueryColumn>(), column);
    for (const char *key : {"index", "name", "dataType", "isPrimaryKey"}) {
        nlohmann::json missing = columnJSON;
        missing.erase(key);
        EXPECT_THROW((void)missing.get<QueryColumn>(), nlohmann::json::exception) << key;
    }

    const QueryRow plain{.id = 4, .values = {DBCellValue::null(), DBCellValue::real(0.5)}};
    const nlohmann::json rowJSON = plain;
    EXPECT_FALSE(rowJSON.contains("rowID"));
    EXPECT_EQ(rowJSON.get<QueryRow>(), plain);
    QueryRow withRowID = plain;
    withRowID.rowID = 99;
    EXPECT_EQ(nlohmann::json(withRowID).at("rowID"), 99);
    EXPECT_EQ(nlohmann::json(withRowID).get<QueryRow>(), withRowID);

    nlohmann::json nullRowID = rowJSON;
    nullRowID["rowID"] = nullptr;
    EXPECT_EQ(nullRowID.get<QueryRow>(), plain);
    nlohmann::json noValues = rowJSON;
    noValues.erase("values");
    EXPECT_THROW((void)noValues.get<QueryRow>(), nlohmann::json::exception);
    nlohmann::json fractionalID = rowJSON;
    fractionalID["id"] = 1.5;
    EXPECT_THROW((void)fractionalID.get<QueryRow>(), nlohmann::json::exception);
}

// A result's rows keep cells in shared blocks and long payloads in byte blocks: rows of any width, payloads
// on both sides of what a cell holds and past a byte block's size, copies, moves and growth all read back
// exactly what was added, and each copy of a cell owns its payload.
TEST(QueryRows, HoldEveryRowAsAddedThroughGrowthCopiesAndMoves)
{
    std::vector<QueryRow> added;
    for (std::int64_t i = 0; i < 30000; ++i) {
        QueryRow row{.id = i * 3};
        const std::size_t width = static_cast<std::size_t>(i % 7); // some rows have no cells
        for (std::size_t c = 0; c < width; ++c) {
            const std::size_t size = (static_cast<std::size_t>(i) * 13 + c * 5) % 40;
            std::string payload(size, static_cast<char>('a' + c));
            if (!payload.empty()) {
                payload[0] = '\0';
            }
            switch ((i + static_cast<std::int64_t>(c)) % 5) {
            case 0: row.values.push_back(DBCellValue::text(payload)); break;
            case 1: row.values.push_back(DBCellValue::blob(DBCellValue::Bytes(payload.begin(), payload.end()))); break;
            case 2: row.values.push_back(DBCellValue::integer(i)); break;
            case 3: row.values.push_back(DBCellValue::real(static_cast<double>(i) / 4)); break;
            default: row.values.push_back(DBCellValue::null()); break;
            }
        }
        if (i >= 20000) {
            row.rowID = i % 2 == 0 ? std::optional<std::int64_t>(i + 1) : std::nullopt; // the first row id comes late
        }
        added.push_back(std::move(row));
    }
    added[123].values.push_back(DBCellValue::text(std::string(300000, 'x'))); // a block of its own
    added[124].values.push_back(DBCellValue::blob(DBCellValue::Bytes(70000, 7)));
    std::string sharedBytes(DBCellValue::sharedFrom + 3, '\0'); // shared by the copies taken from the rows
    for (std::size_t i = 0; i < sharedBytes.size(); ++i) {
        sharedBytes[i] = static_cast<char>(i * 131 + 7);
    }
    added[125].values.push_back(DBCellValue::text(sharedBytes));

    const auto expectSame = [&](const QueryRows &rows) {
        ASSERT_EQ(rows.size(), added.size());
        for (std::size_t i = 0; i < added.size(); ++i) {
            ASSERT_EQ(rows[i], QueryRowRef(added[i])) << i;
        }
        EXPECT_TRUE(std::equal(rows.begin(), rows.end(), added.begin(), added.end(),
                               [](QueryRowRef lhs, const QueryRow &rhs) { return lhs == QueryRowRef(rhs); }));
    };
    QueryRows rows(added);
    expectSame(rows);

    const QueryRows copy = rows;
    expectSame(copy);
    QueryRows moved = std::move(rows);
    expectSame(moved);
    EXPECT_TRUE(rows.empty()); // NOLINT: moved-from rows are empty and take rows again
    rows.push_back(added[5]);
    EXPECT_EQ(rows.front(), QueryRowRef(added[5]));
    // A row id on the very first row is kept as well.
    QueryRows identified;
    identified.push_back(added[20000]);
    identified.push_back(added[20001]);
    ASSERT_TRUE(added[20000].rowID);
    EXPECT_EQ(identified[0], QueryRowRef(added[20000]));
    EXPECT_EQ(identified[1], QueryRowRef(added[20001]));

    // A row added from the same rows, and one copied out and kept after the rows are gone.
    moved.push_back(moved[123]);
    EXPECT_EQ(moved.back().values, QueryCells(added[123].values));
    QueryRow kept = copy[124].copied();
    QueryRow keptShared = moved[125].copied();
    EXPECT_EQ(keptShared.values.back().textValue()->data(), moved[125].values.back().textValue()->data());
    {
        const QueryRows gone = std::move(moved);
    }
    EXPECT_EQ(kept.values, added[124].values);
    EXPECT_EQ(kept.values.back().outOfLineBytes(), 70000U);
    EXPECT_EQ(*keptShared.values.back().textValue(), sharedBytes);
    EXPECT_EQ(keptShared.values.back().outOfLineBytes(), sharedBytes.size());

    // What the rows hold is what they carry (cells, payloads, a little bookkeeping) and at most the unused
    // rest of the last cell block and byte block, a mebibyte each.
    std::size_t carried = 0;
    for (const QueryRow &row : added) {
        carried += QueryRows::bytesPerRow + row.values.size() * sizeof(DBCellValue);
        for (const DBCellValue &cell : row.values) {
            carried += cell.payloadBytesOutside();
        }
    }
    EXPECT_GE(copy.heldBytes(), carried);
    EXPECT_LT(copy.heldBytes(), carried + 2 * (std::size_t{1} << 20));
    EXPECT_THROW(static_cast<void>(copy.at(copy.size())), std::out_of_range);

    // A row handed over gives its large payloads to the rows instead of a copy; small ones are copied.
    QueryRow handed = added[123];
    const char *large = handed.values.back().textValue()->data();
    QueryRows taking;
    taking.push_back(std::move(handed));
    EXPECT_EQ(taking[0], QueryRowRef(added[123]));
    EXPECT_EQ(taking[0].values.back().textValue()->data(), large);
    QueryRow handedShared = added[125];
    const char *shared = handedShared.values.back().textValue()->data();
    taking.push_back(std::move(handedShared));
    taking.clear();
    taking.push_back(std::move(added[125]));
    EXPECT_EQ(taking[0].values.back().textValue()->data(), shared);
    EXPECT_EQ(*taking[0].values.back().textValue(), sharedBytes);
}
