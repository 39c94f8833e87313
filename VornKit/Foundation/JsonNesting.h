#pragma once

#include <cstddef>
#include <string_view>

namespace vorn {

// Writing out or comparing an nlohmann::json value recurses once per level of nesting, so a document
// from outside that is parsed to be written out again is checked first: far deeper than any real
// document, it would overflow the stack.
inline constexpr std::size_t jsonNestingLimit = 512;

// Whether arrays and objects in the JSON text `text` nest more than `levels` deep. Brackets inside
// strings do not count; text that is not JSON is scanned all the same.
bool jsonNestsDeeperThan(std::string_view text, std::size_t levels = jsonNestingLimit);

} // namespace vorn
