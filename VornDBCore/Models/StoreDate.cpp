#include "VornDBCore/Models/StoreDate.h"

#include "VornDBCore/Models/ModelJSON.h"
#include "VornKit/Text/ISO8601.h"

namespace vorndb {
namespace {

using namespace std::chrono;

// Exactly `count` ASCII digits at `pos`.
std::optional<int> digitsAt(std::string_view text, std::size_t pos, std::size_t count)
{
    if (pos + count > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

} // namespace

std::string storeDateString(Date date)
{
    return vorn::iso8601Text(floor<milliseconds>(date));
}

std::optional<Date> parseStoreDate(std::string_view text)
{
    // YYYY-MM-DDTHH:MM:SS then Z or +HH:MM / -HH:MM
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    const auto y = digitsAt(text, 0, 4), mo = digitsAt(text, 5, 2), d = digitsAt(text, 8, 2);
    const auto h = digitsAt(text, 11, 2), mi = digitsAt(text, 14, 2), s = digitsAt(text, 17, 2);
    if (!y || !mo || !d || !h || !mi || !s || *h > 23 || *mi > 59 || *s > 59) {
        return std::nullopt;
    }
    const year_month_day ymd{year(*y), month(static_cast<unsigned>(*mo)), day(static_cast<unsigned>(*d))};
    if (!ymd.ok()) {
        return std::nullopt;
    }
    minutes offset{0};
    const std::string_view zone = text.substr(19);
    if (zone != "Z") {
        const auto oh = digitsAt(zone, 1, 2), om = digitsAt(zone, 4, 2);
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':' || !oh || !om || *oh > 23 ||
            *om > 59) {
            return std::nullopt;
        }
        offset = hours(*oh) + minutes(*om);
        if (zone[0] == '-') {
            offset = -offset;
        }
    }
    const sys_seconds local = sys_days(ymd) + hours(*h) + minutes(*mi) + seconds(*s);
    // A Date counts nanoseconds, so only about the years 1678 to 2261 fit; converting any other
    // moment would overflow into a wrong date.
    const sys_seconds moment = local - offset;
    if (moment < ceil<seconds>(Date::min()) || moment > floor<seconds>(Date::max())) {
        return std::nullopt;
    }
    return Date(moment);
}

nlohmann::json storeDateJSON(Date date)
{
    return storeDateString(date);
}

Date storeDateFromJSON(const nlohmann::json &json)
{
    const auto text = json.get<std::string>();
    const auto date = parseStoreDate(text);
    if (!date) {
        modeljson::fail("Expected date string to be ISO8601-formatted: " + text);
    }
    return *date;
}

} // namespace vorndb
