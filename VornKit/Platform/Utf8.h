#pragma once

#include <string_view>

namespace vorn {

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF. NUL bytes are valid text.
bool isValidUtf8(std::string_view bytes);

} // namespace vorn
