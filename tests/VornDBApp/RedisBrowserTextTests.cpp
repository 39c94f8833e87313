/*
 * Checks the text helpers behind the Redis browser without a server or a window: reading a TTL
 * field, captioning a cut value or a collection, and dumping bytes in hexadecimal. Each test walks
 * a table of inputs and compares the result exactly, so a change of wording, rounding or
 * separators shows up here. The helpers take the language as an argument where it matters, and
 * nothing is shared between the tests. The tables lean on the edges: the limits of a 64-bit count,
 * unknown totals, unprintable bytes and the size at which a dump is cut.
 */
#include "VornDB/Views/RedisBrowserText.h"
#include "VornDB/Views/ValuePreview.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace vorndb {
namespace {

using vorn::VornLanguage;

// Spaces and tabs around the number are dropped, one sign is allowed, and the rest must be ASCII
// digits that fit a signed 64-bit integer. Zero and negative numbers are read as they stand;
// whether they make a usable expiry is not decided here.
TEST(RedisTTLText, ReadsSignedWholeSecondsAndNothingElse)
{
    const struct {
        const char *text;
        std::optional<std::int64_t> seconds;
    } cases[] = {
        {"", std::nullopt},
        {" \t ", std::nullopt},
        {" 120 ", 120},
        {"\t60\t", 60},
        {"+30", 30},
        {"-5", -5},
        {"0", 0},
        {"abc", std::nullopt},
        {"1.5", std::nullopt},
        {"10s", std::nullopt},
        {"+-3", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"1 2", std::nullopt},
        {"\n60", std::nullopt}, // line breaks are not blanks here
        {"60\n", std::nullopt},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"12345678901234567890", std::nullopt},
        {"٣", std::nullopt}, // digits of other scripts are not digits
    };
    for (const auto &c : cases) {
        EXPECT_EQ(redisTTLFromText(c.text), c.seconds) << '"' << c.text << '"';
    }
}

// Units are decimal, so 64 * 1024 = 65,536 bytes reads as 65.5 KB and 1024 bytes as 1.0 KB. Counts
// below 1000 stay in bytes. Turkish names the total first and uses a decimal comma.
TEST(RedisBrowserText, APreviewCaptionSaysTheWindowAndTheWholeInOneUnitSystem)
{
    struct Case {
        std::size_t shown;
        std::size_t total;
        VornLanguage language;
        const char *text;
    };
    const Case cases[] = {
        {64 * 1024, 8'000'000, VornLanguage::en, "Showing 65.5 KB of 8.0 MB"},
        {64 * 1024, 8'000'000, VornLanguage::tr, "8,0 MB'ın 65,5 KB'ı gösteriliyor"},
        {65'535, 4'000'123, VornLanguage::en, "Showing 65.5 KB of 4.0 MB"},
        {64 * 1024, 100'000, VornLanguage::en, "Showing 65.5 KB of 100.0 KB"},
        {64 * 1024, 100'000, VornLanguage::tr, "100,0 KB'ın 65,5 KB'ı gösteriliyor"},
        {600, 900, VornLanguage::en, "Showing 600 bytes of 900 bytes"},
        {600, 900, VornLanguage::tr, "900 baytın 600 baytı gösteriliyor"},
        {900, 1'500, VornLanguage::tr, "1,5 KB'ın 900 baytı gösteriliyor"},
        {1024, 2'000'000'000, VornLanguage::en, "Showing 1.0 KB of 2.0 GB"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(valueShownCaption(c.language, c.shown, c.total).toStdString(), c.text) << c.shown << " " << c.total;
    }
}

// A memory figure that is absent, zero or negative drops its part of the caption, and a total of
// -1 is shown as 0. The separator follows the language: 200,000 in English, 200.000 in Turkish.
TEST(RedisBrowserText, ACollectionCaptionGroupsItsCountsAndAddsTheMemoryWhereKnown)
{
    struct Case {
        std::size_t shown;
        std::int64_t total;
        std::optional<std::int64_t> memory;
        VornLanguage language;
        const char *text;
    };
    const Case cases[] = {
        {1000, 200'000, 9'800'000, VornLanguage::en, "Showing 1,000 of 200,000 · 9.8 MB in memory"},
        {1000, 200'000, 9'800'000, VornLanguage::tr, "200.000 öğeden 1.000 tanesi gösteriliyor · bellekte 9,8 MB"},
        {20, 1'234'567, std::nullopt, VornLanguage::en, "Showing 20 of 1,234,567"},
        {20, 100, 0, VornLanguage::en, "Showing 20 of 100"},
        {20, 100, -5, VornLanguage::tr, "100 öğeden 20 tanesi gösteriliyor"},
        {20, 100, 512, VornLanguage::en, "Showing 20 of 100 · 512 bytes in memory"},
        {20, 100, 512, VornLanguage::tr, "100 öğeden 20 tanesi gösteriliyor · bellekte 512 bayt"},
        {0, -1, std::nullopt, VornLanguage::en, "Showing 0 of 0"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(redisCollectionCaption(c.language, c.shown, c.total, c.memory).toStdString(), c.text) << c.total;
    }
}

TEST(RedisBrowserText, AHexDumpShowsSixteenBytesALineWithTheirPrintableText)
{
    // A row has sixteen columns of three characters. "hi" fills two, so fourteen blank columns and
    // two spaces come before the bar, which keeps the text column aligned on short rows.
    const std::string pad = std::string(3 * 14 + 2, ' ');
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"hi", "00000000  68 69" + pad + "|hi|"},
        {std::string("\x00\x7f\x80\xff", 4), "00000000  00 7f 80 ff" + std::string(3 * 12 + 2, ' ') + "|....|"},
        {"0123456789abcdefZ", "00000000  30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66  |0123456789abcdef|\n"
                              "00000010  5a" +
                                  std::string(3 * 15 + 2, ' ') + "|Z|"},
    };
    for (const auto &[bytes, dump] : cases) {
        EXPECT_EQ(redisHexDump(bytes).toStdString(), dump);
    }
    // Past 64 KiB the dump stops at a line and says there is more.
    const QString long_ = redisHexDump(std::string(64 * 1024 + 1, 'x'));
    // The 65,537 bytes are cut to 65,536, or 4096 full rows. These have 4095 line feeds between
    // them, and one more comes before the ellipsis.
    EXPECT_EQ(long_.count(u'\n'), 64 * 1024 / 16);
    EXPECT_TRUE(long_.endsWith(u"|xxxxxxxxxxxxxxxx|\n\u2026")) << long_.right(40).toStdString();
}

} // namespace
} // namespace vorndb
