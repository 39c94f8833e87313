#include "VornDB/Views/ValuePreview.h"

#include <gtest/gtest.h>

#include <string>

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

} // namespace
} // namespace vorndb
