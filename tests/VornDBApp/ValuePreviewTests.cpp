/*
 * Pins how a value is shortened for display: a preview with a byte bound and a per-line bound that
 * still reports the full byte count, a single line for a cell, and a size written in English or
 * Turkish. Input is UTF-8 in a std::string while results are QString, so several cases put a bound
 * inside a character in one encoding or the other.
 */
#include "VornDB/Views/ValuePreview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorndb {
namespace {

TEST(ValuePreview, KeepsABoundedPrefixOfWholeCharactersAndTheTrueSize)
{
    const auto small = ValuePreview::of("a\nb");
    EXPECT_EQ(small.text, QStringLiteral("a\nb"));
    EXPECT_FALSE(small.cut);
    EXPECT_EQ(small.totalBytes, 3U);

    // A two-byte character straddles the bound: it goes whole or not at all.
    const std::string turkish = std::string(9, 'x') + "ş" + std::string(100, 'y');
    // Ten bytes take the nine x and only the first byte of the two-byte letter, so nine characters
    // remain of a 111-byte value.
    const auto atBound = ValuePreview::of(turkish, 10, 1000);
    EXPECT_TRUE(atBound.cut);
    EXPECT_EQ(atBound.text, QString(9, QLatin1Char('x')));
    EXPECT_EQ(atBound.totalBytes, turkish.size());

    // Lines are cut one by one; the others stay whole.
    const auto lines = ValuePreview::of(std::string(10, 'a') + "\nshort\n" + std::string(3, 'b'), 1000, 5);
    EXPECT_EQ(lines.text, QStringLiteral("aaaaa…\nshort\nbbb"));
    EXPECT_TRUE(lines.cut);

    // A character outside the basic plane is never split at a line's cut.
    const auto emoji = ValuePreview::of("ab😀cd", 1000, 3);
    // In UTF-16 the emoji is the third and fourth unit, so a limit of 3 would keep half of it.
    EXPECT_EQ(emoji.text, QStringLiteral("ab…"));

    const std::string large(50U << 20, 'z');
    const auto bounded = ValuePreview::of(large);
    EXPECT_LE(static_cast<std::size_t>(bounded.text.size()), ValuePreview::defaultBytes + 1024);
    EXPECT_EQ(bounded.totalBytes, large.size());
}

TEST(ValuePreview, ACellLineIsOneBoundedLineReadFromAPrefix)
{
    struct Case {
        std::string value;
        std::size_t maxCharacters;
        QString line;
    };
    // The ellipsis comes on top of the limit: 12 characters with a limit of 11 give 11 and the
    // mark, while exactly 11 get none. CR LF becomes one space, not two.
    const std::vector<Case> cases = {
        {"plain", 10, QStringLiteral("plain")},
        {"two\nlines", 10, QStringLiteral("two lines")},
        {"one\r\ntwo\rthree", 20, QStringLiteral("one two three")},
        {"\nsecond", 20, QStringLiteral(" second")},
        {"exactly ten", 11, QStringLiteral("exactly ten")},
        {"one too long", 11, QStringLiteral("one too lon…")},
        {"ab😀cd", 3, QStringLiteral("ab…")},
        {"şşşş", 2, QStringLiteral("şş…")},
        {"", 10, QString()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ValuePreview::cellLine(c.value, c.maxCharacters), c.line) << c.value;
    }
    // A large value costs its prefix only.
    const std::string large(50U << 20, 'z');
    EXPECT_EQ(ValuePreview::cellLine(large), QString(ValuePreview::cellLineCharacters, QLatin1Char('z')) + QChar(0x2026));
}

TEST(ValuePreview, SizesReadInEitherLanguage)
{
    EXPECT_EQ(valueSizeText(812, false), QStringLiteral("812 bytes"));
    EXPECT_EQ(valueSizeText(812, true), QStringLiteral("812 bayt"));
    EXPECT_EQ(valueSizeText(4200, false), QStringLiteral("4.2 KB"));
    // Units step by 1000, not 1024: 16 << 20 is 16,777,216 bytes, hence 16.8.
    EXPECT_EQ(valueSizeText(16U << 20, false), QStringLiteral("16.8 MB"));
    EXPECT_EQ(valueSizeText(16U << 20, true), QStringLiteral("16,8 MB"));
    EXPECT_EQ(valueSizeText(2'500'000'000ULL, false), QStringLiteral("2.5 GB"));
}

} // namespace
} // namespace vorndb
