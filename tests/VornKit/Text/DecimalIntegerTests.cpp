/*
 * Checks a strict parser of signed 64-bit integers: the whole text must be one optional sign and
 * ASCII digits, or there is no value.
 */
#include "VornKit/Text/DecimalInteger.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(DecimalInteger, ASignAndASCIIDigitsWithin64BitsAndNothingElse)
{
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    constexpr auto least = std::numeric_limits<std::int64_t>::min();
    // The negative range reaches one further than the positive, so 9223372036854775808 is accepted
    // with a minus and refused without. Leading zeros are allowed and do not mean octal, while
    // spaces, fractions, exponents and units refuse the whole text instead of ending the number
    // early.
    const std::pair<const char *, std::optional<std::int64_t>> cases[] = {
        {"0", 0},
        {"-0", 0},
        {"+30", 30},
        {"-5", -5},
        {"007", 7},
        {"9223372036854775807", most},
        {"-9223372036854775808", least},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"12345678901234567890", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-3", std::nullopt},
        {"--3", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1 2", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {"10s", std::nullopt},
        {"0x10", std::nullopt},
        {"\xd9\xa3", std::nullopt}, // an Arabic-Indic three: a digit, but not an ASCII one
    };
    for (const auto &[text, value] : cases) {
        EXPECT_EQ(vorn::decimalInteger(text), value) << '"' << text << '"';
    }
}

} // namespace
