#include "VornDBCore/Models/PayloadMemory.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteMemory.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vorndb {
namespace {

constexpr std::size_t mapped = PayloadMemory::mappedFrom;

void fill(unsigned char *bytes, std::size_t size, unsigned seed)
{
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>((i * 131 + seed) % 251);
    }
}

bool holds(const unsigned char *bytes, std::size_t size, unsigned seed)
{
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != static_cast<unsigned char>((i * 131 + seed) % 251)) {
            return false;
        }
    }
    return true;
}

// SQLite's size queries and its count of memory in use rest on the allocator's sizes: a block must report
// at least what was asked, keep its bytes through a resize across the mapping threshold either way, and
// give back exactly what it counted.
TEST(SQLiteMemory, BlocksOnBothSidesOfTheMappingKeepTheirSizeAndBytes)
{
    ASSERT_TRUE(SQLiteMemory::install()); // installed when the program loaded, before SQLite initialised
    ASSERT_EQ(sqlite3_initialize(), SQLITE_OK);
    const std::size_t justUnder = mapped - SQLiteMemory::header - 8;
    const std::size_t justOver = mapped - SQLiteMemory::header;
    struct Case {
        std::size_t first;
        std::size_t then;
    };
    const std::vector<Case> cases = {
        {1, 24},
        {1000, 3},
        {justUnder, justOver},
        {justOver, justUnder},
        {100, 5 * mapped + 3},
        {5 * mapped + 3, 100},
        {3 * mapped, 7 * mapped + 1},
        {7 * mapped + 1, 3 * mapped},
    };
    const sqlite3_int64 before = sqlite3_memory_used();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " -> " + std::to_string(c.then));
        auto *block = static_cast<unsigned char *>(sqlite3_malloc64(c.first));
        ASSERT_NE(block, nullptr);
        EXPECT_GE(sqlite3_msize(block), c.first);
        EXPECT_LT(sqlite3_msize(block), c.first + 8);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 8, 0U);
        fill(block, c.first, 7);
        auto *resized = static_cast<unsigned char *>(sqlite3_realloc64(block, c.then));
        ASSERT_NE(resized, nullptr);
        EXPECT_GE(sqlite3_msize(resized), c.then);
        EXPECT_LT(sqlite3_msize(resized), c.then + 8);
        EXPECT_TRUE(holds(resized, std::min(c.first, c.then), 7));
        fill(resized, c.then, 11); // every byte of the new size is writable
        EXPECT_TRUE(holds(resized, c.then, 11));
        sqlite3_free(resized);
        EXPECT_EQ(sqlite3_memory_used(), before);
    }
    EXPECT_EQ(sqlite3_msize(nullptr), 0U);
    sqlite3_free(nullptr);
}

// Values on both sides of the threshold, as SQLite assembles them from overflow pages and builds them in
// expressions, reach the result byte for byte: NULs, bytes that are no UTF-8 and all.
TEST(SQLiteMemory, LargeAndSmallValuesRoundTripThroughASession)
{
    vorn::test::TempDir dir;
    SQLiteSession session((dir.path() / "values.sqlite").string(), false, true);
    session.execute("CREATE TABLE t(id INTEGER PRIMARY KEY, body)");
    std::vector<DBCellValue> values;
    for (const std::size_t size : {std::size_t{5}, mapped - 100, mapped + 1, 3 * mapped + 17}) {
        std::string text(size, '\0');
        fill(reinterpret_cast<unsigned char *>(text.data()), size, 3);
        text[size / 2] = '\0';
        text[size - 1] = '\xff';
        values.push_back(DBCellValue::text(text));
        std::vector<std::uint8_t> blob(size);
        fill(blob.data(), size, 5);
        values.push_back(DBCellValue::blob(blob));
    }
    for (const DBCellValue &value : values) {
        session.execute("INSERT INTO t(body) VALUES (?)", {value});
    }
    const QueryResult stored = session.executeScript("SELECT body FROM t ORDER BY id");
    ASSERT_EQ(stored.rows.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_TRUE(stored.rows[i].values.at(0) == values[i]) << "row " << i;
    }

    // Built inside SQLite, a buffer growing past the threshold and a string shrinking under it.
    const QueryResult built = session.executeScript(
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 300000) "
        "SELECT group_concat(printf('%06d', x), '') AS joined, substr(hex(zeroblob(1200000)), 1, 10) AS cut FROM c");
    ASSERT_EQ(built.rows.size(), 1U);
    std::string expected;
    for (int x = 1; x <= 300000; ++x) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%06d", x);
        expected += digits;
    }
    EXPECT_EQ(built.rows[0].values.at(0).textValue(), std::string_view(expected));
    EXPECT_EQ(built.rows[0].values.at(1).textValue(), std::string_view("0000000000"));
}

} // namespace
} // namespace vorndb
