#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vorn {

// Lets hash maps keyed by std::string be probed with a std::string_view, without a copy.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

template <typename Value> using TextKeyedMap = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;

// Translations by key or English text.
using TextTable = TextKeyedMap<std::string>;

} // namespace vorn
