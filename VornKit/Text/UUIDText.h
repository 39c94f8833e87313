#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// A UUID's text as the records keep it: 8-4-4-4-12 hexadecimal digits of either case, given back in upper
// case. Braces, blanks, a missing or moved dash, or any other character give nothing.
std::optional<std::string> canonicalUUIDText(std::string_view text);

} // namespace vorn
