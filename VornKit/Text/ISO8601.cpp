#include "VornKit/Text/ISO8601.h"

#include <fmt/format.h>

namespace vorn {

std::string iso8601Text(std::chrono::sys_time<std::chrono::milliseconds> time, ISO8601Fraction fraction)
{
    using namespace std::chrono;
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

} // namespace vorn
