/*
 * Converts dates to store text and back; the JSON pair goes through the text pair, so both share
 * one format.
 */
#include "VornDBCore/Models/StoreDate.h"

#include "VornDBCore/Models/ModelJSON.h"
#include "VornKit/Text/ISO8601.h"

namespace vorndb {
using namespace std::chrono;

std::string storeDateString(Date date)
{
    return vorn::iso8601Text(floor<milliseconds>(date));
}

std::optional<Date> parseStoreDate(std::string_view text)
{
    const auto time = vorn::readISO8601(text, {.offset = true});
    // Nothing comes back both for unreadable text and for a moment the system clock cannot hold,
    // since the conversion gives an optional too.
    return time ? vorn::systemClockTime(*time) : std::nullopt;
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
