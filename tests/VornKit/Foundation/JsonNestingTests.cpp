#include "VornKit/Foundation/JsonNesting.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string nested(std::size_t levels)
{
    return std::string(levels, '[') + std::string(levels, ']');
}

TEST(JsonNesting, CountsArraysAndObjectsButNotBracketsInStrings)
{
    struct Case {
        std::string text;
        std::size_t levels;
        bool deeper;
    };
    const Case cases[] = {
        {"", 0, false},
        {"42", 0, false},
        {"[]", 0, true},
        {"[]", 1, false},
        {R"({"a":[{"b":1}]})", 2, true},
        {R"({"a":[{"b":1}]})", 3, false},
        {R"([1],[2],[3])", 1, false},      // siblings do not add up
        {R"(["[[[[", "{{{"])", 1, false},  // inside strings
        {R"(["a\"[[[", "\\"])", 1, false}, // an escaped quote does not end the string
        {R"(["\\", [[1]]])", 2, true},     // an escaped backslash does
        {"]]]][[", 1, true},               // stray closers do not go below zero
        {nested(512), 512, false},
        {nested(513), 512, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(vorn::jsonNestsDeeperThan(c.text, c.levels), c.deeper) << c.text.substr(0, 40) << " " << c.levels;
    }
}

TEST(JsonNesting, TheDefaultLimitIsFarAboveRealDocuments)
{
    EXPECT_FALSE(vorn::jsonNestsDeeperThan(nested(64)));
    EXPECT_TRUE(vorn::jsonNestsDeeperThan(nested(100'000)));
}

} // namespace
