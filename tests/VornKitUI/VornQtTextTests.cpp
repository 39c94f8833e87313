#include "VornKit/Qt/VornQtText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VornQtText, UTF8BytesBecomeTheSameCharactersAndBrokenBytesAReplacementMark)
{
    const std::pair<std::string, std::u16string> cases[] = {
        {"", u""},
        {"key:name", u"key:name"},
        {"çay ığdır İ", u"çay ığdır İ"},
        {"\xf0\x9f\x94\x91", u"\U0001F511"},                  // outside the basic plane: a surrogate pair
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)}, // a NUL is a character, not the end
        {"\xff", u"\uFFFD"},
        {"a\xc3", u"a\uFFFD"}, // cut inside a character
    };
    for (const auto &[bytes, text] : cases) {
        const QString converted = vorn::qText(bytes);
        EXPECT_EQ(converted, QString::fromStdU16String(text)) << bytes;
    }
}

} // namespace
