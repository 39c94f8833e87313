#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::catalogtime {

// "2024-05-01T12:00:00Z": UTC, whole seconds, no locale.
std::string iso8601(std::chrono::sys_seconds time);
std::string iso8601(std::chrono::system_clock::time_point time);
// That form, or with a "+hh:mm"/"-hh:mm" offset in place of "Z"; fractional seconds do not parse.
// Whole seconds, so dates far from now cannot overflow a finer clock.
std::optional<std::chrono::sys_seconds> parseISO8601(std::string_view text);

} // namespace vorn::catalogtime
