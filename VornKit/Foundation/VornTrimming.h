#pragma once

#include <string_view>

namespace vorn {

// True for the Unicode space separators, tab and the line breaks (LF, VT, FF, CR, NEL, LS, PS).
bool isWhitespaceOrNewline(char32_t codePoint);

// The text without white space and line breaks at both ends; invalid UTF-8 is never trimmed away.
std::string_view trimmingWhitespaceAndNewlines(std::string_view text);

} // namespace vorn
