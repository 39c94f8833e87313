/*
 * Checks how a text is shortened to a byte limit and a line limit, and how the caption words the
 * result in two languages.
 */
#include "VornKit/UI/Glass/VornTextPreview.h"

#include <gtest/gtest.h>

#include <string>

namespace vorn {
namespace {

TEST(VornTextPreviewTest, KeepsWholeCharactersWithinTheBytesAndTheLines)
{
    struct Case {
        const char *what;
        std::string text;
        std::size_t maxBytes;
        std::size_t maxLines;
        QString shown;
        bool cut;
    };
    // In UTF-8 the ç takes two bytes, so with "a" it needs 3 and a limit of 2 leaves "a"; the
    // four-byte character needs 5 in all and is dropped at 4. A cut by lines also drops the
    // newline after the last line shown.
    const std::vector<Case> cases{
        {"short text, whole", "abc", 8, 2, "abc", false},
        {"cut at the byte bound", "abcdefgh", 4, 2, "abcd", true},
        {"never inside a two-byte character", "aç", 2, 2, "a", true},
        {"never inside a four-byte character", "a\xF0\x9F\x98\x80", 4, 2, "a", true},
        {"cut after the last line allowed", "one\ntwo\nthree", 64, 2, "one\ntwo", true},
        {"as many lines as allowed, whole", "one\ntwo", 64, 2, "one\ntwo", false},
        {"empty", "", 8, 2, "", false},
    };
    for (const Case &c : cases) {
        const VornTextPreview preview = VornTextPreview::of(c.text, c.maxBytes, c.maxLines);
        EXPECT_EQ(preview.text, c.shown) << c.what;
        EXPECT_EQ(preview.cut, c.cut) << c.what;
        EXPECT_EQ(preview.totalBytes, c.text.size()) << c.what;
        // Counted in UTF-8 bytes, not in QString's UTF-16 units.
        EXPECT_EQ(preview.shownBytes, static_cast<std::size_t>(preview.text.toUtf8().size())) << c.what;
    }
}

TEST(VornTextPreviewTest, TheCaptionGivesWhatIsShownOfHowMuchInEitherLanguage)
{
    // Units are decimal: 2,500,000 bytes read as 2.5 MB and 1024 as 1.0 KB. An uncut text has no
    // caption.
    const VornTextPreview cut = VornTextPreview::of(std::string(2'500'000, 'x'), 1024, 12);
    EXPECT_EQ(cut.caption(VornLanguage::en), "Showing 1.0 KB of 2.5 MB");
    EXPECT_EQ(cut.caption(VornLanguage::tr), QString::fromUtf8("2,5 MB'ın 1,0 KB'ı gösteriliyor"));
    EXPECT_EQ(VornTextPreview::of("short", 1024, 12).caption(VornLanguage::en), QString());
}

} // namespace
} // namespace vorn
