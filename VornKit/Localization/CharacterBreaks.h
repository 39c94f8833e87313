#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace vorn {

// The user-perceived characters (grapheme clusters) of one UTF-8 text, as byte offsets of their
// boundaries. ASCII texts are measured without ICU: there only "\r\n" joins two bytes into one character.
// The text must outlive this object.
class CharacterBreaks {
public:
    explicit CharacterBreaks(std::string_view text);

    std::size_t count() const;
    bool isBoundary(std::size_t offset) const;
    // The first or last `characters` characters (the whole text when it has fewer).
    std::string_view prefix(std::size_t characters) const;
    std::string_view suffix(std::size_t characters) const;
    // The first occurrence of `needle` at or after `from` that begins and ends on character boundaries.
    std::size_t find(std::string_view needle, std::size_t from) const;

    static std::size_t countOf(std::string_view text) { return CharacterBreaks(text).count(); }

private:
    std::size_t offsetAfter(std::size_t characters) const;

    std::string_view text_;
    bool ascii_ = true;
    std::size_t asciiCount_ = 0;
    std::vector<std::size_t> boundaries_; // non-ASCII texts only: 0, ..., text size
};

} // namespace vorn
