#pragma once

#include <string_view>

namespace vorn {

// Trims white space and line breaks at both ends: Unicode separators (Zs, Zl, Zp), tab to carriage
// return, and next line (U+0085). Invalid UTF-8 at an end is kept.
std::string_view trimWhitespaceAndNewlines(std::string_view text);

} // namespace vorn
