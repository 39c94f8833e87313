/*
 * Runs SQLiteFilterCheck::whereClause over a table of filters. A case with an expected string must
 * return exactly that clause, and a case with nullopt must throw DatabaseDriverError.
 */
#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteFilterCheck.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vorndb {
namespace {

TEST(SQLiteFilterCheckTest, WhereClause)
{
    // A trailing line comment gets a newline before the closing parenthesis, which would otherwise
    // become part of the comment. Semicolons inside quotes or comments pass; one outside them is
    // refused.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"", ""},
        {" \t\r\n", ""},
        {"  x = 1 \n", " WHERE (x = 1)"},
        {"name = 'a;b' OR \"we;ird\" = `c;d`", " WHERE (name = 'a;b' OR \"we;ird\" = `c;d`)"},
        {"x = 1 /* why; */", " WHERE (x = 1 /* why; */)"},
        {"x = 1 -- why;", " WHERE (x = 1 -- why;\n)"},
        {"x = 1 -- why\r\nAND y = 2", " WHERE (x = 1 -- why\r\nAND y = 2)"},
        {"x = 1; DROP TABLE t", std::nullopt},
        {"1=1) ; --", std::nullopt},
        {"x = 'open", std::nullopt},
        {"x = 1 /* open", std::nullopt},
        {"[open = 1", std::nullopt},
    };
    for (const auto &[filter, expected] : cases) {
        if (expected) {
            EXPECT_EQ(SQLiteFilterCheck::whereClause(filter), *expected) << filter;
        } else {
            EXPECT_THROW(SQLiteFilterCheck::whereClause(filter), DatabaseDriverError) << filter;
        }
    }
}

} // namespace
} // namespace vorndb
