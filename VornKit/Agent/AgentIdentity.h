#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// Record times keep milliseconds, the precision of their ISO-8601 text, so a written record reads
// back equal.
using VornAgentTimestamp = std::chrono::sys_time<std::chrono::milliseconds>;

namespace agent {

// A random version-4 UUID in upper case.
std::string newUUIDString();

VornAgentTimestamp now();
// "2026-03-01T09:41:07.250Z".
std::string isoTimestamp(VornAgentTimestamp moment);
// That form; the "Z" is required.
std::optional<VornAgentTimestamp> parseISOTimestamp(std::string_view text);

} // namespace agent
} // namespace vorn
