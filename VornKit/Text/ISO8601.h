#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// What an ISO 8601 time carries after the seconds.
enum class ISO8601Fraction { none, milliseconds };

// The UTC form "2024-05-01T12:00:00Z" (or "...12:00:00.250Z" with milliseconds): no locale, no time
// zone of the machine; smaller parts are dropped towards the past. Whole milliseconds reach far beyond
// the system clock, so any year a file may hold is written as it is.
std::string iso8601Text(std::chrono::sys_time<std::chrono::milliseconds> time,
                        ISO8601Fraction fraction = ISO8601Fraction::none);

// What a reader takes beyond "YYYY-MM-DDTHH:MM:SSZ"; each file keeps the rules its writers hold to.
struct ISO8601Reading {
    bool offset = false;     // "+hh:mm" or "-hh:mm" in place of "Z"
    bool fraction = false;   // "." and one to three digits after the seconds
    bool lowercase = false;  // "t" and "z" as well
    bool leapSecond = false; // a sixtieth second, read as the next minute's first
};

// The moment the text names, or nothing: any other layout, an impossible date or time, or a moment an
// offset carries out of the years 0000 to 9999.
std::optional<std::chrono::sys_time<std::chrono::milliseconds>> readISO8601(std::string_view text,
                                                                            ISO8601Reading reading = {});

// The moment on the system clock, or nothing where that clock's nanoseconds cannot hold it (about the
// years 1678 to 2261): converting it would overflow into a wrong date.
std::optional<std::chrono::system_clock::time_point>
systemClockTime(std::chrono::sys_time<std::chrono::milliseconds> time);

} // namespace vorn
