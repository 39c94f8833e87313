#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn::utf8 {

// True when the bytes are well-formed UTF-8 as a whole (no overlong forms, surrogates or truncation).
bool isValid(std::string_view bytes);

// The length of the well-formed sequence that non-empty `bytes` begins with, or 0 when there is none.
// `consumed` is set to the bytes to skip: the whole sequence, or its longest valid prefix (at least 1),
// which one U+FFFD stands for.
std::size_t sequenceLengthAt(std::string_view bytes, std::size_t &consumed);

// The bytes decoded as UTF-8 with every invalid sequence replaced by U+FFFD; never fails.
// Each maximal ill-formed subpart becomes one U+FFFD, as Unicode recommends.
std::string repaired(std::string_view bytes);

// The byte length of the white-space character (Unicode White_Space) that `bytes` begins with, 0 when
// it begins with anything else.
std::size_t whiteSpaceLengthAt(std::string_view bytes);

} // namespace vorn::utf8
