#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// A UUID's text as the records keep it: 8-4-4-4-12 hexadecimal digits of either case, given back in upper
// case. Braces, blanks, a missing or moved dash, or any other character give nothing.
std::optional<std::string> canonicalUUIDText(std::string_view text);

using UUIDBytes = std::array<std::uint8_t, 16>;

// The 8-4-4-4-12 text of a UUID's bytes, in upper case unless asked otherwise.
std::string uuidText(const UUIDBytes &bytes, bool lowerCase = false);
// Sets the version (4, random) and the variant (RFC 4122) of sixteen random bytes.
void markRandomUUID(UUIDBytes &bytes);

} // namespace vorn
