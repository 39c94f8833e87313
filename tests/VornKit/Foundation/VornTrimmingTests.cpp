/*
 * Pins down which characters count as white space at the ends of a text, and that inner spaces,
 * zero-width spaces and broken bytes stay.
 */
#include "VornKit/Foundation/VornTrimming.h"

#include <gtest/gtest.h>

TEST(VornTrimming, TrimsUnicodeSpacesAndLineBreaksAtBothEndsOnly)
{
    // U+3000 takes three bytes, so trimming must remove whole characters.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {" \t\r\n", ""},
        {"  a b  ", "a b"},
        {"\u00a0x\u2003", "x"},
        {"\u2028\u2029\u0085x\u3000\u202f", "x"},
        {"\v\fx\f", "x"},
        {"\u200bx", "\u200bx"}, // a zero-width space is not white space
        {"é ", "é"},
        {"\xff ", "\xff"}, // invalid UTF-8 stays
        {" \xe2\x80", "\xe2\x80"},
    };
    for (const auto &[input, expected] : cases) {
        EXPECT_EQ(vorn::trimmingWhitespaceAndNewlines(input), expected) << input;
    }
}
