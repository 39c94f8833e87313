#include "VornKit/Foundation/Utf8.h"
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
