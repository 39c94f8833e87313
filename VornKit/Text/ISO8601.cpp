/*
 * Writes and reads UTC times in one fixed layout, and moves them to the system clock where they
 * fit. Reading takes the date and time from fixed columns, then an optional fraction, and hands
 * all that remains to the zone check, which must use it up; trailing characters therefore fail.
 * Values stay in whole milliseconds until the last, separate conversion, whose range is far
 * smaller.
 */
#include "VornKit/Text/ISO8601.h"

#include <fmt/format.h>

namespace vorn {
namespace {

using namespace std::chrono;

// Exactly `width` ASCII digits at `at`.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t width)
{
    // Subtracting after the first test keeps the sum from wrapping; a text that is too short gives
    // nothing, so callers need no length check.
    if (at > text.size() || width > text.size() - at) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t index = at; index < at + width; ++index) {
        const char c = text[index];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

bool letterAt(std::string_view text, std::size_t at, char upper, bool lowercase)
{
    return at < text.size() && (text[at] == upper || (lowercase && text[at] == upper - 'A' + 'a'));
}

bool charAt(std::string_view text, std::size_t at, char expected)
{
    return at < text.size() && text[at] == expected;
}

// The offset that ends the text at `at`: "Z", or "+hh:mm"/"-hh:mm" where the reading allows it.
std::optional<minutes> zoneOffset(std::string_view zone, ISO8601Reading reading)
{
    if (zone.size() == 1 && letterAt(zone, 0, 'Z', reading.lowercase)) {
        return minutes{0};
    }
    if (!reading.offset || zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':') {
        return std::nullopt;
    }
    const auto h = digits(zone, 1, 2);
    const auto m = digits(zone, 4, 2);
    if (!h || !m || *h > 23 || *m > 59) {
        return std::nullopt;
    }
    const minutes offset = hours{*h} + minutes{*m};
    return zone[0] == '-' ? -offset : offset;
}

} // namespace

std::string iso8601Text(sys_time<milliseconds> time, ISO8601Fraction fraction)
{
    // Floor, not truncation, keeps the time of day from going negative before 1970: -250 ms is day
    // -1 with 23:59:59.750 left over.
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    const std::string seconds = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                                            static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                            clock.hours().count(), clock.minutes().count(), clock.seconds().count());
    if (fraction == ISO8601Fraction::milliseconds) {
        return fmt::format("{}.{:03}Z", seconds, clock.subseconds().count());
    }
    return seconds + "Z";
}

std::optional<sys_time<milliseconds>> readISO8601(std::string_view text, ISO8601Reading reading)
{
    const auto y = digits(text, 0, 4);
    const auto mo = digits(text, 5, 2);
    const auto d = digits(text, 8, 2);
    const auto h = digits(text, 11, 2);
    const auto mi = digits(text, 14, 2);
    const auto s = digits(text, 17, 2);
    if (!y || !mo || !d || !h || !mi || !s || !charAt(text, 4, '-') || !charAt(text, 7, '-') ||
        !letterAt(text, 10, 'T', reading.lowercase) || !charAt(text, 13, ':') || !charAt(text, 16, ':')) {
        return std::nullopt;
    }
    const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
    if (!date.ok() || *h > 23 || *mi > 59 || *s > (reading.leapSecond ? 60 : 59)) {
        return std::nullopt;
    }
    std::size_t at = 19;
    milliseconds fraction{0};
    // Where no fraction is allowed, the "." stays in the rest and the zone check refuses it.
    if (reading.fraction && charAt(text, at, '.')) {
        std::size_t width = 0;
        // Looks for a fourth digit so that a longer fraction is refused rather than cut short.
        while (width < 4 && digits(text, at + 1 + width, 1)) {
            ++width;
        }
        if (width == 0 || width > 3) {
            return std::nullopt;
        }
        int value = *digits(text, at + 1, width);
        // Scales to milliseconds: ".5" reads as 5 and becomes 500, ".25" becomes 250.
        for (std::size_t scale = width; scale < 3; ++scale) {
            value *= 10;
        }
        fraction = milliseconds{value};
        at += 1 + width;
    }
    const auto offset = zoneOffset(text.substr(at), reading);
    if (!offset) {
        return std::nullopt;
    }
    // The offset is taken away to reach UTC: 12:00+03:00 is 09:00Z. A sixtieth second simply
    // carries over, so 23:59:60 lands on the next midnight.
    const sys_time<milliseconds> time = sys_days{date} + hours{*h} + minutes{*mi} + seconds{*s} + fraction - *offset;
    if (time < sys_days{year{0} / 1 / 1} || time >= sys_days{year{10000} / 1 / 1}) {
        return std::nullopt;
    }
    return time;
}

std::optional<system_clock::time_point> systemClockTime(sys_time<milliseconds> time)
{
    // The limits are rounded inwards to milliseconds, so the comparison never turns `time` into
    // the clock's finer unit, where it could overflow.
    if (time < ceil<milliseconds>(system_clock::time_point::min()) ||
        time > floor<milliseconds>(system_clock::time_point::max())) {
        return std::nullopt;
    }
    return system_clock::time_point{time};
}

} // namespace vorn
