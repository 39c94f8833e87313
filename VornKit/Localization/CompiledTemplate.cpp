/*
 * Matches a sentence against a template and carries the captured values into its translation.
 * compile() cuts the source at its placeholders into literals; apply() pins the first and last
 * literal to the ends of the text, finds the inner ones from left to right and takes what lies
 * between as the values. Both work on composed text and accept a literal only at character
 * boundaries, so an accent is not split from its letter.
 */
#include "VornKit/Localization/CompiledTemplate.h"

#include "VornKit/Text/UnicodeText.h"
#include "VornKit/Localization/CharacterBreaks.h"

namespace vorn {
namespace {

std::string placeholder(int index)
{
    return "{" + std::to_string(index) + "}";
}

void replaceAll(std::string &text, std::string_view pattern, std::string_view replacement)
{
    // Continuing behind the inserted text keeps a replacement that contains the pattern from being
    // replaced again without end.
    for (std::size_t at = text.find(pattern); at != std::string::npos;
         at = text.find(pattern, at + replacement.size())) {
        text.replace(at, pattern.size(), replacement);
    }
}

} // namespace

std::optional<CompiledTemplate> CompiledTemplate::compile(std::string_view source, std::string_view target)
{
    // Literals are matched against composed texts, so they are composed too.
    const std::string composedSource = UnicodeText::composed(source);
    const CharacterBreaks breaks(composedSource);
    const std::string_view whole(composedSource);

    CompiledTemplate compiled;
    std::size_t position = 0;
    for (;;) {
        // Only the next number is looked for, and only after the previous marker. In "{1} of {0}"
        // the "{1} of " is therefore plain literal text.
        const std::string marker = placeholder(compiled.placeholderCount);
        const std::size_t found = breaks.find(marker, position);
        if (found == std::string_view::npos) {
            break;
        }
        compiled.sourceLiterals.emplace_back(whole.substr(position, found - position));
        compiled.placeholderCount += 1;
        position = found + marker.size();
    }
    if (compiled.placeholderCount == 0) {
        return std::nullopt;
    }
    // The tail is added even when empty: "Copy {0} to {1}" yields "Copy ", " to " and "".
    compiled.sourceLiterals.emplace_back(whole.substr(position));
    for (const auto &literal : compiled.sourceLiterals) {
        compiled.literalWeight += static_cast<int>(CharacterBreaks::countOf(literal));
    }
    // With so little fixed text, as in "{0}!", a template would fit far too many sentences.
    if (compiled.literalWeight < 2) {
        return std::nullopt;
    }
    compiled.targetTemplate = std::string(target);
    return compiled;
}

std::optional<std::string> CompiledTemplate::apply(std::string_view original) const
{
    std::string storage;
    const std::string_view text = UnicodeText::composed(original, storage);
    const CharacterBreaks breaks(text);
    if (breaks.count() < static_cast<std::size_t>(literalWeight)) {
        return std::nullopt;
    }
    const std::string &first = sourceLiterals.front();
    const std::string &last = sourceLiterals.back();
    if (!first.empty() && !(text.starts_with(first) && breaks.isBoundary(first.size()))) {
        return std::nullopt;
    }
    if (!last.empty() && !(text.ends_with(last) && breaks.isBoundary(text.size() - last.size()))) {
        return std::nullopt;
    }
    const std::size_t middleStart = first.size();
    // The outer literals may overlap in a short text: "ababa" both starts and ends with "aba" but
    // cannot hold the two. The first comparison keeps the unsigned subtraction from wrapping.
    if (text.size() < last.size() || text.size() - last.size() < middleStart) {
        return std::nullopt;
    }
    const std::size_t middleEnd = text.size() - last.size();

    std::vector<std::string_view> values;
    std::size_t position = middleStart;
    for (std::size_t inner = 1; inner + 1 < sourceLiterals.size(); ++inner) {
        const std::string &literal = sourceLiterals[inner];
        // With nothing between two placeholders, there is no telling where the first value ends.
        if (literal.empty()) {
            return std::nullopt;
        }
        const std::size_t found = breaks.find(literal, position);
        // The first occurrence wins and a value may not be empty. For "Copy {0} to {1}", the text
        // "Copy a to b to c" gives "a" and "b to c".
        if (found == std::string_view::npos || found + literal.size() > middleEnd || found == position) {
            return std::nullopt;
        }
        values.push_back(text.substr(position, found - position));
        position = found + literal.size();
    }
    if (position >= middleEnd) {
        return std::nullopt;
    }
    values.push_back(text.substr(position, middleEnd - position));

    std::string result = targetTemplate;
    // The target may use the placeholders in another order, repeat them or leave one out.
    for (std::size_t index = 0; index < values.size(); ++index) {
        replaceAll(result, placeholder(static_cast<int>(index)), values[index]);
    }
    return result;
}

} // namespace vorn
