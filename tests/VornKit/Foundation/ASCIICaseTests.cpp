#include "VornKit/Text/ASCIICase.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(ASCIICase, ChangesTheTwentySixLettersOnlyAndKeepsEveryOtherByte)
{
    struct Case {
        std::string text, lower, upper;
    };
    for (const auto &[text, lower, upper] : {
             Case{"", "", ""},
             Case{"Content-Type", "content-type", "CONTENT-TYPE"},
             Case{"AUTOINCREMENT @[`{ 09", "autoincrement @[`{ 09", "AUTOINCREMENT @[`{ 09"},
             Case{"Istanbul", "istanbul", "ISTANBUL"}, // never a dotless or dotted Turkish i
             Case{"\xC4\xB0stanbul \xC3\x9F", "\xC4\xB0stanbul \xC3\x9F", "\xC4\xB0STANBUL \xC3\x9F"}, // UTF-8 as is
             Case{"nul\0Byte"s, "nul\0byte"s, "NUL\0BYTE"s},
         }) {
        EXPECT_EQ(vorn::ascii::lowercased(text), lower) << text;
        EXPECT_EQ(vorn::ascii::uppercased(text), upper) << text;
    }
}

TEST(ASCIICase, ComparesWithoutRegardToTheLettersCase)
{
    struct Case {
        const char *a, *b;
        bool equal;
    };
    for (const auto &[a, b, equal] : {Case{"", "", true}, Case{"Content-Length", "content-LENGTH", true},
                                      Case{"view", "VIEW", true}, Case{"view", "views", false}, Case{"@", "`", false},
                                      Case{"[", "{", false}, Case{"\xC3\xA9", "\xC3\x89", false}}) {
        EXPECT_EQ(vorn::ascii::equalsIgnoringCase(a, b), equal) << a << " / " << b;
    }
}

} // namespace
