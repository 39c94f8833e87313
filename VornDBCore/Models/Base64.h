#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorndb {

// Standard Base64 with "=" padding and no line breaks.
std::string base64Encode(std::span<const std::uint8_t> bytes);
// Strict: padded standard alphabet only; anything else gives nothing.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

} // namespace vorndb
