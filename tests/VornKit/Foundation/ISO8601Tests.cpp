#include "VornKit/Text/ISO8601.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;

TEST(ISO8601, WritesUTCWithWholeSecondsOrMilliseconds)
{
    struct Case {
        sys_time<milliseconds> time;
        const char *seconds, *millis;
    };
    const auto at = [](year_month_day date, hours h, minutes m, seconds s, milliseconds ms = {}) {
        return sys_days{date} + h + m + s + ms;
    };
    for (const auto &[time, seconds, millis] : {
             Case{sys_time<milliseconds>{}, "1970-01-01T00:00:00Z", "1970-01-01T00:00:00.000Z"},
             Case{at(2024y / 5 / 1, 12h, 0min, 0s, 250ms), "2024-05-01T12:00:00Z", "2024-05-01T12:00:00.250Z"},
             Case{at(2024y / 2 / 29, 23h, 59min, 59s, 999ms), "2024-02-29T23:59:59Z", "2024-02-29T23:59:59.999Z"},
             // Before 1970 a fraction still goes towards the past.
             Case{at(1969y / 12 / 31, 23h, 59min, 59s, 1ms), "1969-12-31T23:59:59Z", "1969-12-31T23:59:59.001Z"},
             Case{at(1677y / 9 / 21, 0h, 12min, 44s), "1677-09-21T00:12:44Z", "1677-09-21T00:12:44.000Z"},
             Case{at(9999y / 12 / 31, 23h, 59min, 59s), "9999-12-31T23:59:59Z", "9999-12-31T23:59:59.000Z"},
             Case{at(999y / 1 / 2, 3h, 4min, 5s, 6ms), "0999-01-02T03:04:05Z", "0999-01-02T03:04:05.006Z"},
         }) {
        EXPECT_EQ(vorn::iso8601Text(time), seconds);
        EXPECT_EQ(vorn::iso8601Text(time, vorn::ISO8601Fraction::milliseconds), millis);
    }
}

} // namespace
