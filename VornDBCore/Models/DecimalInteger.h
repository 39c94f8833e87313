#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vorndb {

// At most one leading "+" or "-", then one or more ASCII digits and nothing else, within the
// signed 64-bit range.
std::optional<std::int64_t> parseDecimalInt64(std::string_view text);

} // namespace vorndb
