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
    EXPECT_EQ(emoji.text, QStringLiteral("ab…"));

    const std::string large(50U << 20, 'z');
    const auto bounded = ValuePreview::of(large);
    EXPECT_LE(static_cast<std::size_t>(bounded.text.size()), ValuePreview::defaultBytes + 1024);
    EXPECT_EQ(bounded.totalBytes, large.size());
}

TEST(ValuePreview, ASingleLineIsTheFirstLineBoundedWithAnEllipsisWhereCut)
{
    struct Case {
        std::string value;
        std::size_t maxCharacters;
        QString line;
    };
    const std::vector<Case> cases = {
        {"", 5, ""},
        {"short", 5, "short"},
        {"longer", 5, QString::fromUtf8("longe…")},
        {"one\ntwo", 10, QString::fromUtf8("one…")},
        {"one\r\ntwo", 10, QString::fromUtf8("one…")},
        {"\nsecond", 10, QString::fromUtf8("…")},
        {"aaaş" + std::string(10, 'b'), 4, QString::fromUtf8("aaaş…")}, // whole characters
        {"ab😀cd", 3, QString::fromUtf8("ab…")},                        // never half a pair
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ValuePreview::singleLine(c.value, c.maxCharacters), c.line) << c.value;
    }
    const std::string large = std::string(50U << 20, 'z') + "\n";
    EXPECT_EQ(ValuePreview::singleLine(large, 100), QString(100, QLatin1Char('z')) + QString::fromUtf8("…"));
}

} // namespace
} // namespace vorndb
