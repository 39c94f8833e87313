#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vorn {

// The whole text as a signed 64-bit decimal: an optional "+" or "-", then ASCII digits and nothing else
// (no blanks, no second sign, no digits of other scripts); a value beyond 64 bits gives nothing.
std::optional<std::int64_t> decimalInteger(std::string_view text);

} // namespace vorn
