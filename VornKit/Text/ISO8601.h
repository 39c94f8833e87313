#pragma once

#include <chrono>
#include <string>

namespace vorn {

// What an ISO 8601 time carries after the seconds.
enum class ISO8601Fraction { none, milliseconds };

// The UTC form "2024-05-01T12:00:00Z" (or "...12:00:00.250Z" with milliseconds): no locale, no time
// zone of the machine; smaller parts are dropped towards the past. Whole milliseconds reach far beyond
// the system clock, so any year a file may hold is written as it is.
std::string iso8601Text(std::chrono::sys_time<std::chrono::milliseconds> time,
                        ISO8601Fraction fraction = ISO8601Fraction::none);

} // namespace vorn
