#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// A sentence template prepared for matching: the source sentence's fixed pieces around its
// placeholders {0}, {1}, ... and the translated sentence that receives the captured values.
struct CompiledTemplate {
    std::vector<std::string> sourceLiterals; // always one more than placeholders
    int placeholderCount = 0;
    std::string targetTemplate;
    int literalWeight = 0; // characters in all literals together

    // None when the source has no {0} or its literals hold fewer than 2 characters.
    static std::optional<CompiledTemplate> compile(std::string_view source, std::string_view target);
    // The translation of `text` when it fits the source sentence, else none.
    std::optional<std::string> apply(std::string_view text) const;

    bool operator==(const CompiledTemplate &) const = default;
};

} // namespace vorn
