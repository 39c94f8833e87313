/*
 * Checks that catalog times are written as whole UTC seconds and that parsing takes only that
 * form, with "Z" or a numeric offset.
 */
#include "VornKit/AI/CatalogTime.h"

#include <gtest/gtest.h>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

TEST(CatalogTime, WholeSecondsInUTCAndOnlyThatFormWithAnOffsetParse)
{
    const sys_seconds noon = sys_days{2024y / 2 / 29} + 12h;
    // The fraction is dropped, not rounded: 12:00:00.999 prints as 12:00:00.
    EXPECT_EQ(vorn::catalogtime::iso8601(noon + 999ms), "2024-02-29T12:00:00Z");

    // Offsets are subtracted to reach UTC: 15:30 at +03:30 and 07:00 at -05:00 are both noon. 2023
    // has no 29 February.
    const std::pair<const char *, std::optional<sys_seconds>> cases[] = {
        {"2024-02-29T12:00:00Z", noon},
        {"2024-02-29T15:30:00+03:30", noon},
        {"2024-02-29T07:00:00-05:00", noon},
        {"2024-02-29T12:00:00.000Z", std::nullopt},
        {"2024-02-29T12:00:00", std::nullopt},
        {"2024-02-29 12:00:00Z", std::nullopt},
        {"2023-02-29T12:00:00Z", std::nullopt},
        {"2024-02-29T24:00:00Z", std::nullopt},
        {"2024-02-29T12:00:60Z", std::nullopt},
        {"2024-02-29T12:00:00z", std::nullopt},
        {"2024-02-29T12:00:00+0300", std::nullopt},
        {"+2024-02-29T12:00:00Z", std::nullopt},
        {"0000-01-01T00:00:00+00:01", std::nullopt}, // before year 0000
        {"9999-12-31T23:59:59-00:01", std::nullopt}, // after year 9999
        {"", std::nullopt},
    };
    for (const auto &[text, expected] : cases) {
        EXPECT_EQ(vorn::catalogtime::parseISO8601(text), expected) << text;
    }
    // Both ends of the year range are themselves accepted and survive a round trip unchanged.
    for (const char *text : {"0000-01-01T00:00:00Z", "2525-03-01T10:00:00Z", "9999-12-31T23:59:59Z"}) {
        EXPECT_EQ(vorn::catalogtime::iso8601(*vorn::catalogtime::parseISO8601(text)), text);
    }
}

} // namespace
