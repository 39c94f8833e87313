/*
 * Checks the two basic values that stored records are built on, UUIDs and dates, in their text and
 * JSON forms. UUIDs are read in either case and written in capitals. Dates are written in UTC to
 * the whole second, and read only in one strict form and within the range a Date can hold. In
 * both, bad text gives nullopt from the direct parser and an exception when it comes from JSON.
 */
#include "VornDBCore/Models/StoreDate.h"
#include "VornDBCore/Models/UUID.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>
#include <set>

using namespace vorndb;
using namespace std::chrono;

TEST(UUID, RandomIsVersion4InUpperCaseCanonicalText)
{
    // The fixed 4 is the version digit, and [89AB] is the digit whose top two bits, 10, mark the
    // variant.
    const std::regex canonical("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<UUID> seen;
    for (int i = 0; i < 100; ++i) {
        const UUID uuid = UUID::random();
        EXPECT_TRUE(std::regex_match(uuid.uuidString(), canonical)) << uuid.uuidString();
        EXPECT_EQ(UUID::fromString(uuid.uuidString()), uuid);
        seen.insert(uuid);
    }
    // The set drops duplicates, so a size of 100 means that no id came up twice.
    EXPECT_EQ(seen.size(), 100u);
}

TEST(UUID, ParsingAcceptsOnlyTheCanonicalForm)
{
    const auto parsed = UUID::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(parsed->lowercasedUUIDString(), "e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    // The last text has a leading blank and one digit too few, which makes it 36 characters again:
    // a check of the length alone would let it through.
    for (const char *bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}",
                            "E621E1F8-C36C-495A-93FC-0C247A3E6E5", "E621E1F8-C36C-495A-93FC-0C247A3E6E5FF",
                            "G621E1F8-C36C-495A-93FC-0C247A3E6E5F", "E621E1F8_C36C-495A-93FC-0C247A3E6E5F",
                            " E621E1F8-C36C-495A-93FC-0C247A3E6E5"}) {
        EXPECT_EQ(UUID::fromString(bad), std::nullopt) << bad;
        EXPECT_THROW((void)nlohmann::json(bad).get<UUID>(), nlohmann::json::exception) << bad;
    }
    EXPECT_EQ(nlohmann::json(*parsed), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
}

TEST(StoreDate, WritesWholeSecondsInUTC)
{
    // The 999 milliseconds must be dropped, not rounded up to second 8.
    const Date date = sys_days(year(2026) / March / 1) + hours(9) + minutes(41) + seconds(7) + milliseconds(999);
    EXPECT_EQ(storeDateString(date), "2026-03-01T09:41:07Z");
    EXPECT_EQ(storeDateString(Date{}), "1970-01-01T00:00:00Z");
    // Rounding goes down, towards the past. Cutting towards zero would turn one millisecond before
    // 1970 into 1970-01-01T00:00:00Z.
    EXPECT_EQ(storeDateString(Date{} - milliseconds(1)), "1969-12-31T23:59:59Z");
}

TEST(StoreDate, ReadsTheInternetDateTimeForm)
{
    const Date expected = sys_days(year(2026) / March / 1) + hours(9) + minutes(41) + seconds(7);
    // The offset is subtracted to reach UTC: 11:41:07+02:00 and 04:11:07-05:30 are both 09:41:07Z.
    // Fractions, a lower-case "t", an offset without its colon and trailing blanks are refused, as
    // are impossible days such as February 29 in 2023.
    const std::vector<std::pair<const char *, std::optional<Date>>> cases = {
        {"2026-03-01T09:41:07Z", expected},         {"2026-03-01T11:41:07+02:00", expected},
        {"2026-03-01T04:11:07-05:30", expected},    {"2024-02-29T00:00:00Z", sys_days(year(2024) / February / 29)},
        {"2026-03-01T09:41:07.250Z", std::nullopt}, {"2026-03-01T09:41:07", std::nullopt},
        {"2026-03-01 09:41:07Z", std::nullopt},     {"2026-03-01t09:41:07z", std::nullopt},
        {"2023-02-29T00:00:00Z", std::nullopt},     {"2026-13-01T00:00:00Z", std::nullopt},
        {"2026-03-01T24:00:00Z", std::nullopt},     {"2026-03-01T09:60:00Z", std::nullopt},
        {"2026-03-01T09:41:07+0200", std::nullopt}, {"26-03-01T09:41:07Z", std::nullopt},
        {"2026-03-01T09:41:07Z ", std::nullopt},    {"", std::nullopt},
    };
    for (const auto &[text, date] : cases) {
        EXPECT_EQ(parseStoreDate(text), date) << text;
    }
    // A number is not taken as seconds since 1970.
    EXPECT_THROW((void)storeDateFromJSON(nlohmann::json(1700000000)), nlohmann::json::exception);
}

TEST(StoreDate, RefusesMomentsBeyondTheRangeOfADate)
{
    // The limits are those of a 64-bit count of nanoseconds around 1970, rounded inwards to whole
    // seconds. The range is checked after the offset is applied: 2262-04-12T00:47:16+01:00 is
    // exactly the last second, whereas 23:47:16-00:01 on the day before means 23:48:16Z and lies
    // beyond it. Without the check such a moment would overflow the count.
    const std::vector<std::pair<const char *, std::optional<Date>>> cases = {
        {"1677-09-21T00:12:44Z", ceil<seconds>(Date::min())},
        {"2262-04-11T23:47:16Z", floor<seconds>(Date::max())},
        {"2262-04-12T00:47:16+01:00", floor<seconds>(Date::max())},
        {"1677-09-21T00:12:43Z", std::nullopt},
        {"2262-04-11T23:47:17Z", std::nullopt},
        {"2262-04-11T23:47:16-00:01", std::nullopt},
        {"0985-01-01T00:00:00Z", std::nullopt},
        {"9999-12-31T23:59:59Z", std::nullopt},
        {"0000-01-01T00:00:00Z", std::nullopt},
    };
    for (const auto &[text, date] : cases) {
        EXPECT_EQ(parseStoreDate(text), date) << text;
    }
    EXPECT_THROW((void)storeDateFromJSON(nlohmann::json("0985-01-01T00:00:00Z")), nlohmann::json::exception);
}
