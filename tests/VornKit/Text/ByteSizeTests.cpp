/*
 * Pins down how a byte count becomes text: units in steps of 1000, with the unit word, decimal
 * mark and number of decimals taken from a style. A table covers the edges of each band and the
 * rounding, and a second test repeats one value under a locale with a decimal comma.
 */
#include "VornKit/Text/ByteSize.h"
#include "support/TestSupport.h"

#include <limits>

namespace {

TEST(ByteSize, DecimalUnitsInEachStyle)
{
    // Fields not named keep their defaults: "B", a point, one decimal and no terabytes.
    const vorn::ByteSizeStyle plain{};
    const vorn::ByteSizeStyle english{.bytesUnit = " bytes"};
    const vorn::ByteSizeStyle turkish{.bytesUnit = " bayt", .decimalMark = ','};
    const vorn::ByteSizeStyle wide{.gigabyteDecimals = 2, .terabytes = true};
    struct Case {
        std::uint64_t bytes;
        vorn::ByteSizeStyle style;
        const char *text;
    };
    // Without terabytes the gigabytes run on, so 2.5 million million bytes read 2500.0 GB. 16U <<
    // 20 is 16,777,216, hence 16.8 MB.
    const Case cases[] = {
        {0, plain, "0 B"},
        {999, plain, "999 B"},
        {812, english, "812 bytes"},
        {812, turkish, "812 bayt"},
        {1000, plain, "1.0 KB"},
        {1023, english, "1.0 KB"},
        {1024, english, "1.0 KB"},
        {4200, english, "4.2 KB"},
        {4200, turkish, "4,2 KB"},
        {1050, plain, "1.1 KB"},       // 1.05 lies just above the half in binary
        {1250, plain, "1.2 KB"},       // an exact half rounds to even, as printf does
        {999'999, plain, "1000.0 KB"}, // the band is chosen before rounding
        {1'000'000, plain, "1.0 MB"},
        {16U << 20, english, "16.8 MB"},
        {8'000'000, turkish, "8,0 MB"},
        {999'999'999, plain, "1000.0 MB"},
        {1'250'000'000, plain, "1.2 GB"},
        {1'250'000'000, wide, "1.25 GB"},
        {1'250'000'000, turkish, "1,2 GB"},
        {999'999'999'999, wide, "1000.00 GB"},
        {2'500'000'000'000, wide, "2.50 TB"},
        {2'500'000'000'000, english, "2500.0 GB"},
        {std::numeric_limits<std::uint64_t>::max(), wide, "18446744.07 TB"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(vorn::byteSizeText(c.bytes, c.style), c.text) << c.bytes;
    }
}

TEST(ByteSize, NoTextDependsOnTheProcessLocale)
{
    vorn::test::ScopedCommaDecimalLocale locale;
    VORN_REQUIRE_SERVICE(locale.active(), "a comma-decimal locale");
    EXPECT_EQ(vorn::byteSizeText(1536), "1.5 KB");
    // The comma comes from the style, not from the locale.
    EXPECT_EQ(vorn::byteSizeText(1536, {.decimalMark = ','}), "1,5 KB");
}

} // namespace
