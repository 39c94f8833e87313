#include "VornKit/AI/CatalogTime.h"

#include "VornKit/Text/ISO8601.h"

namespace vorn::catalogtime {
namespace {

using namespace std::chrono;

// Exactly `width` ASCII digits at `at`.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t width)
{
    if (at + width > text.size()) {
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

bool charAt(std::string_view text, std::size_t at, char expected)
{
    return at < text.size() && text[at] == expected;
}

} // namespace

std::string iso8601(system_clock::time_point time)
{
    return iso8601(floor<seconds>(time));
}

// Any parsed time: a year up to 9999 lies beyond the reach of the system clock's nanoseconds.
std::string iso8601(sys_seconds time)
{
    return iso8601Text(time);
}

std::optional<sys_seconds> parseISO8601(std::string_view text)
{
    const auto y = digits(text, 0, 4);
    const auto mo = digits(text, 5, 2);
    const auto d = digits(text, 8, 2);
    const auto h = digits(text, 11, 2);
    const auto mi = digits(text, 14, 2);
    const auto s = digits(text, 17, 2);
    if (!y || !mo || !d || !h || !mi || !s || !charAt(text, 4, '-') || !charAt(text, 7, '-') ||
        !charAt(text, 10, 'T') || !charAt(text, 13, ':') || !charAt(text, 16, ':')) {
        return std::nullopt;
    }
    const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
    if (!date.ok() || *h > 23 || *mi > 59 || *s > 59) {
        return std::nullopt;
    }
    minutes offset{0};
    const std::string_view zone = text.substr(19);
    if (zone != "Z") {
        const auto oh = digits(zone, 1, 2);
        const auto om = digits(zone, 4, 2);
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':' || !oh || !om || *oh > 23 ||
            *om > 59) {
            return std::nullopt;
        }
        offset = hours{*oh} + minutes{*om};
        if (zone[0] == '-') {
            offset = -offset;
        }
    }
    const sys_seconds time = sys_days{date} + hours{*h} + minutes{*mi} + seconds{*s} - offset;
    // An offset can carry year 0000 or 9999 out of the four digits the form has.
    if (time < sys_days{year{0} / 1 / 1} || time >= sys_days{year{10000} / 1 / 1}) {
        return std::nullopt;
    }
    return time;
}

} // namespace vorn::catalogtime
