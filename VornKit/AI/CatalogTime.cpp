#include "VornKit/AI/CatalogTime.h"

#include "VornKit/Text/ISO8601.h"

namespace vorn::catalogtime {
using namespace std::chrono;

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
    const auto time = readISO8601(text, {.offset = true});
    if (!time) {
        return std::nullopt;
    }
    return floor<seconds>(*time);
}

} // namespace vorn::catalogtime
