/*
 * Pins the exact text for byte counts, durations, rates and CSV fields, along with the percentage
 * saved. The texts come from tables of input and expected output, picked at points where a unit
 * changes, a value rounds, or a number is negative, not finite or at the end of its range. The
 * last test repeats two results under a locale that writes decimals with a comma.
 */
#include "VornKit/Foundation/VornByteFormatter.h"
#include "support/TestSupport.h"

#include <clocale>
#include <cmath>
#include <limits>

using vorn::VornByteFormatter;

namespace {
constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
} // namespace

TEST(VornByteFormatter, FormatsByteCountsInDecimalUnits)
{
    // Bytes have no decimals, KB and MB one, GB and TB two. TB is the last unit, so the largest
    // count stays in it: 9223372036854775807 / 10^12 gives 9223372.04.
    const std::pair<std::int64_t, std::string> cases[] = {
        {-5, "0 B"},
        {kMin, "0 B"},
        {0, "0 B"},
        {999, "999 B"},
        {1000, "1.0 KB"},
        {1536, "1.5 KB"},
        {1050, "1.1 KB"},       // 1.05 lies just above the half in binary
        {1250, "1.2 KB"},       // an exact half rounds to even, as printf does
        {999'999, "1000.0 KB"}, // the band is chosen before rounding
        {1'000'000, "1.0 MB"},
        {12'345'678, "12.3 MB"},
        {999'999'999, "1000.0 MB"},
        {1'250'000'000, "1.25 GB"},
        {999'999'999'999, "1000.00 GB"},
        {3'000'000'000'000, "3.00 TB"},
        {kMax, "9223372.04 TB"},
    };
    for (const auto &[bytes, expected] : cases) {
        EXPECT_EQ(VornByteFormatter::format(bytes), expected) << bytes;
    }
}

TEST(VornByteFormatter, SavingsPercent)
{
    EXPECT_DOUBLE_EQ(VornByteFormatter::savingsPercent(200, 150), 25.0);
    EXPECT_DOUBLE_EQ(VornByteFormatter::savingsPercent(200, 300), -50.0);
    EXPECT_DOUBLE_EQ(VornByteFormatter::savingsPercent(200, 0), 100.0);
    EXPECT_EQ(VornByteFormatter::savingsPercent(0, 150), 0.0);
    EXPECT_EQ(VornByteFormatter::savingsPercent(-10, 5), 0.0);
    // kMax - kMin does not fit in a signed 64-bit integer, so the difference must be taken in a
    // wider type: about 2^64 / 2^63 * 100 = 200.
    EXPECT_DOUBLE_EQ(VornByteFormatter::savingsPercent(kMax, kMin), 200.0) << "no wrap-around";
}

TEST(VornByteFormatter, FormatsDurations)
{
    // Seconds are rounded before they are split, so 59.5 becomes 01:00 and not 00:60, and 3599.5
    // becomes 3600 and gains an hours field.
    const std::pair<double, std::string> cases[] = {
        {0, "00:00"},
        {59.5, "01:00"},
        {309, "05:09"},
        {3599.4, "59:59"},
        {3599.5, "1:00:00"},
        {100000, "27:46:40"},
        {-10, "00:00"},
        {-0.4, "00:00"},
        {std::nan(""), "00:00"},
        {-INFINITY, "00:00"},
        {INFINITY, "2562047788015215:30:07"}, // held at the largest 64-bit number of seconds
        {1e300, "2562047788015215:30:07"},
    };
    for (const auto &[seconds, expected] : cases) {
        EXPECT_EQ(VornByteFormatter::formatDuration(seconds), expected) << seconds;
    }
}

TEST(VornByteFormatter, FormatsRates)
{
    // The unit is picked from the rate before rounding, so 999.6 stays in bytes as 1000 B/s. A
    // half byte goes up, 0.5 to 1, where rounding to even would give 0.
    const std::pair<double, std::string> cases[] = {
        {0, "0 B/s"},       {0.5, "1 B/s"},          {999.4, "999 B/s"},      {999.6, "1000 B/s"},
        {1000, "1.0 KB/s"}, {1500, "1.5 KB/s"},      {2'500'000, "2.5 MB/s"}, {3e9, "3.00 GB/s"},
        {-1, "0 B/s"},      {std::nan(""), "0 B/s"}, {-INFINITY, "0 B/s"},
    };
    for (const auto &[rate, expected] : cases) {
        EXPECT_EQ(VornByteFormatter::formatRate(rate), expected) << rate;
    }
}

TEST(VornByteFormatter, QuotesCsvFieldsAndGuardsFormulaStarts)
{
    // Quotes go round the whole field and inner quotes are doubled. The apostrophe goes in front
    // only when the first character is =, +, -, @, a tab or a lone carriage return; the same signs
    // further in, as in a-b, are left alone.
    const std::pair<std::string, std::string> cases[] = {
        {"word", "\"word\""},
        {"", "\"\""},
        {"=1+1", "\"'=1+1\""},
        {"+1", "\"'+1\""},
        {"-5", "\"'-5\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"\tx", "\"'\tx\""},
        {"\rx", "\"'\rx\""},
        {"\r\nx", "\"\r\nx\""}, // carriage return and line feed are one character
        {"\nx", "\"\nx\""},
        {"a-b", "\"a-b\""},
        {" =1", "\" =1\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"=\"x\"", "\"'=\"\"x\"\"\""},
        {"a,b\nc", "\"a,b\nc\""},
        {"=\u0301x", "\"'=\u0301x\""}, // a combining mark does not hide the formula start
        {"çay", "\"çay\""},
    };
    for (const auto &[field, expected] : cases) {
        EXPECT_EQ(VornByteFormatter::csvSafeField(field), expected) << field;
    }
}

TEST(VornByteFormatter, IgnoresACommaDecimalLocale)
{
    vorn::test::ScopedCommaDecimalLocale locale;
    VORN_REQUIRE_SERVICE(locale.active(), "a comma-decimal locale");
    EXPECT_EQ(VornByteFormatter::format(1536), "1.5 KB");
    EXPECT_EQ(VornByteFormatter::formatRate(3e9), "3.00 GB/s");
}
