#include "VornKit/Text/Utf8.h"
#include "support/TestSupport.h"

#include <string>
#include <utility>
#include <vector>

TEST(Utf8, AcceptsWellFormedTextOnly)
{
    using namespace std::string_literals;
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {"plain ASCII", true},
        {"şifre ĞÜŞİÖÇ", true},
        {"\xF0\x9F\x94\x91 key", true},
        {"nul\0inside"s, true},
        {"\xff", false},
        {"\xC3", false},             // cut short
        {"\xC0\xAF", false},         // overlong "/"
        {"\xE0\x80\xAF", false},     // overlong, three bytes
        {"\xED\xA0\x80", false},     // a surrogate
        {"\xF4\x90\x80\x80", false}, // past U+10FFFF
        {"\xE2\x82", false},
        {"\xE2\x28\xA1", false}, // bad continuation
    };
    for (const auto &[bytes, valid] : cases) {
        EXPECT_EQ(vorn::utf8::isValid(bytes), valid) << ::testing::PrintToString(bytes);
    }
}

TEST(Utf8, MeasuresTheWhiteSpaceCharacterAtTheStart)
{
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {" x", 1},
        {"\tx", 1},
        {"\xC2\xA0x", 2},     // no-break space
        {"\xE3\x80\x80x", 3}, // ideographic space
        {"\xE2\x80\xA8", 3},  // line separator
        {"x ", 0},
        {"", 0},
        {"\xE2\x80\x8B", 0}, // zero-width space is not White_Space
        {"\xC2", 0},
    };
    for (const auto &[bytes, length] : cases) {
        EXPECT_EQ(vorn::utf8::whiteSpaceLengthAt(bytes), length) << ::testing::PrintToString(bytes);
    }
}
