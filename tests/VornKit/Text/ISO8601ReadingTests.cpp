/*
 * Runs the ISO 8601 reader over a table of texts, then checks it against the writer and against
 * the range of the system clock. A table row pairs a text with a reading and the moment it must
 * give, or nullopt where it must be refused. Moments are whole milliseconds of system time, a
 * range wide enough for the years 0 to 9999, while the last test expects the clock to refuse both
 * 985 and 9999.
 */
#include "VornKit/Text/ISO8601.h"

#include <gtest/gtest.h>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

using Moment = sys_time<milliseconds>;

// Sets no option, so it shows the defaults: a text ending in Z passes and an offset is refused.
constexpr vorn::ISO8601Reading strict{};
constexpr vorn::ISO8601Reading offsets{.offset = true};
constexpr vorn::ISO8601Reading fractions{.fraction = true};
// Leaves fraction unset. A text refused under this reading is refused although offsets, lower case
// and leap seconds are all allowed.
constexpr vorn::ISO8601Reading lenient{.offset = true, .lowercase = true, .leapSecond = true};

TEST(ISO8601Reading, EachRuleTakesWhatItNamesAndNothingElse)
{
    // 2024 is a leap year, so this day exists; the same text with 2023 must be refused. 15:30 less
    // 03:30 and 07:00 plus 05:00 both come to this noon.
    const Moment noon = sys_days{2024y / 2 / 29} + 12h;
    struct Case {
        const char *text;
        vorn::ISO8601Reading reading;
        std::optional<Moment> expected;
    };
    // A leap second runs over into the next minute, so 11:59:60 equals noon. By the same sum
    // 9999-12-31T23:59:60 would land in year 10000, which is why even the lenient reading refuses
    // it.
    const Case cases[] = {
        {"2024-02-29T12:00:00Z", strict, noon},
        {"2024-02-29T12:00:00Z", lenient, noon},
        // An offset, where the reading takes one.
        {"2024-02-29T15:30:00+03:30", offsets, noon},
        {"2024-02-29T07:00:00-05:00", offsets, noon},
        {"2024-02-29T15:30:00+03:30", strict, std::nullopt},
        {"2024-02-29T15:30:00+03:30", fractions, std::nullopt},
        {"2024-02-29T12:00:00+0300", offsets, std::nullopt},
        {"2024-02-29T12:00:00+24:00", offsets, std::nullopt},
        {"2024-02-29T12:00:00+03:60", offsets, std::nullopt},
        {"2024-02-29T12:00:00+3:00", offsets, std::nullopt},
        // One to three digits of fraction, where the reading takes them.
        {"2024-02-29T12:00:00.250Z", fractions, noon + 250ms},
        {"2024-02-29T12:00:00.5Z", fractions, noon + 500ms},
        {"2024-02-29T12:00:00.05Z", fractions, noon + 50ms},
        {"2024-02-29T12:00:00.000Z", fractions, noon},
        {"2024-02-29T12:00:00.250Z", offsets, std::nullopt},
        {"2024-02-29T12:00:00.2500Z", fractions, std::nullopt},
        {"2024-02-29T12:00:00.Z", fractions, std::nullopt},
        {"2024-02-29T12:00:00,250Z", fractions, std::nullopt},
        {"2024-02-29T12:00:00.250+01:00", fractions, std::nullopt},
        // Lower-case letters and a leap second, where the reading takes them.
        {"2024-02-29t12:00:00z", lenient, noon},
        {"2024-02-29t12:00:00Z", offsets, std::nullopt},
        {"2024-02-29T12:00:00z", offsets, std::nullopt},
        {"2024-02-29T11:59:60Z", lenient, noon},
        {"2024-02-29T11:59:60Z", offsets, std::nullopt},
        {"2024-02-29T11:59:61Z", lenient, std::nullopt},
        // What no reading takes.
        {"2024-02-29T12:00:00", lenient, std::nullopt},
        {"2024-02-29 12:00:00Z", lenient, std::nullopt},
        {"2024-02-29T12:00:00Z ", lenient, std::nullopt},
        {" 2024-02-29T12:00:00Z", lenient, std::nullopt},
        {"2024-02-29T12:00Z", lenient, std::nullopt},
        {"24-02-29T12:00:00Z", lenient, std::nullopt},
        {"+2024-02-29T12:00:00Z", lenient, std::nullopt},
        {"2024-2-29T12:00:00Z", lenient, std::nullopt},
        {"2023-02-29T12:00:00Z", lenient, std::nullopt},
        {"2024-13-01T12:00:00Z", lenient, std::nullopt},
        {"2024-00-01T12:00:00Z", lenient, std::nullopt},
        {"2024-02-29T24:00:00Z", lenient, std::nullopt},
        {"2024-02-29T12:60:00Z", lenient, std::nullopt},
        {"2024-02-29T1a:00:00Z", lenient, std::nullopt},
        {"", lenient, std::nullopt},
        // The four digits of the year bound the moment too, after the offset.
        {"0000-01-01T00:00:00Z", strict, sys_days{year{0} / 1 / 1}},
        {"9999-12-31T23:59:59Z", strict, sys_days{year{9999} / 12 / 31} + 23h + 59min + 59s},
        {"0000-01-01T00:00:00+00:01", offsets, std::nullopt},
        {"9999-12-31T23:59:59-00:01", offsets, std::nullopt},
        {"9999-12-31T23:59:60Z", lenient, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(vorn::readISO8601(c.text, c.reading), c.expected) << c.text;
    }
}

TEST(ISO8601Reading, WhatItWritesReadsBackEqual)
{
    // The 250 ms make the two texts differ: the first must bring them back, the second drops them
    // and reads as 09:41:07.
    const Moment moment = sys_days{2026y / 3 / 1} + 9h + 41min + 7s + 250ms;
    EXPECT_EQ(vorn::readISO8601(vorn::iso8601Text(moment, vorn::ISO8601Fraction::milliseconds), fractions), moment);
    EXPECT_EQ(vorn::readISO8601(vorn::iso8601Text(moment)), floor<seconds>(moment));
}

TEST(ISO8601Reading, TheSystemClockTakesOnlyTheMomentsItCanHold)
{
    // Both ends are rounded inwards, since the clock's limits need not fall on a whole
    // millisecond. Rounded outwards, they would name moments the clock can't hold.
    const auto first = ceil<milliseconds>(system_clock::time_point::min());
    const auto last = floor<milliseconds>(system_clock::time_point::max());
    const std::pair<Moment, bool> cases[] = {
        {first, true},
        {last, true},
        {first - 1ms, false},
        {last + 1ms, false},
        {Moment{}, true},
        {sys_days{year{9999} / 12 / 31}, false},
        {sys_days{year{985} / 1 / 1}, false},
    };
    for (const auto &[moment, held] : cases) {
        const auto time = vorn::systemClockTime(moment);
        EXPECT_EQ(time.has_value(), held) << moment.time_since_epoch().count();
        if (time) {
            // The clock may tick finer than a millisecond, so its time is brought back to the
            // table's unit before comparing.
            EXPECT_EQ(floor<milliseconds>(*time), moment);
        }
    }
}

} // namespace
