/*
 * Works out where the user-perceived characters of a text begin and end, then answers counts,
 * slices and searches from that. The constructor does the measuring: an ASCII text keeps just a
 * count and is checked for CR LF on demand, while other texts store each boundary. Those come from
 * ICU's character iterator, or from code points when ICU cannot deliver them. Offsets are in bytes
 * throughout, and the slices are views into the caller's text.
 */
#include "VornKit/Localization/CharacterBreaks.h"

#include "VornKit/Text/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

namespace vorn {
namespace {

// Creating a break iterator loads rules, so each thread keeps one.
icu::BreakIterator *characterIterator()
{
    // An iterator holds its current text and position, so threads could not share one. A failed
    // creation is remembered as null, and that thread then stays with the code point fallback.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(created) : nullptr;
    }();
    return iterator.get();
}

// Without ICU's rules, fall back to one character per code point.
std::vector<std::size_t> codePointBoundaries(std::string_view text)
{
    std::vector<std::size_t> offsets{0};
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t offset = 0;
    while (offset < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, offset, length, c);
        offsets.push_back(static_cast<std::size_t>(offset));
    }
    return offsets;
}

std::vector<std::size_t> graphemeBoundaries(std::string_view text)
{
    icu::BreakIterator *iterator = characterIterator();
    if (iterator == nullptr) {
        return codePointBoundaries(text);
    }
    UErrorCode status = U_ZERO_ERROR;
    UText *utext = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
    // ICU calls do nothing when the status already holds a failure, so one check after both calls
    // is enough.
    iterator->setText(utext, status);
    std::vector<std::size_t> offsets;
    if (U_SUCCESS(status)) {
        // A UTF-8 UText counts native indexes in bytes.
        for (std::int32_t at = iterator->first(); at != icu::BreakIterator::DONE; at = iterator->next()) {
            offsets.push_back(static_cast<std::size_t>(at));
        }
    }
    // The kept iterator must be given a new text before it is read again.
    utext_close(utext);
    // The other methods rely on a list that runs up to the text size, so a walk that stopped short
    // is discarded.
    if (offsets.empty() || offsets.back() != text.size()) {
        return codePointBoundaries(text);
    }
    return offsets;
}

} // namespace

CharacterBreaks::CharacterBreaks(std::string_view text) : text_(text), ascii_(UnicodeText::isASCII(text))
{
    if (ascii_) {
        // Starts from one character per byte and takes one off for each pair: "a\r\nb" has 4 bytes
        // and 3 characters.
        asciiCount_ = text.size();
        for (std::size_t i = 1; i < text.size(); ++i) {
            if (text[i - 1] == '\r' && text[i] == '\n') {
                --asciiCount_;
            }
        }
    } else {
        boundaries_ = graphemeBoundaries(text);
    }
}

std::size_t CharacterBreaks::count() const
{
    // There is one more boundary than characters; even an empty list of characters has the
    // boundary 0.
    return ascii_ ? asciiCount_ : boundaries_.size() - 1;
}

bool CharacterBreaks::isBoundary(std::size_t offset) const
{
    if (offset > text_.size()) {
        return false;
    }
    if (ascii_) {
        // The two end tests come first because they keep both index accesses inside the text.
        return offset == 0 || offset == text_.size() || !(text_[offset - 1] == '\r' && text_[offset] == '\n');
    }
    return std::binary_search(boundaries_.begin(), boundaries_.end(), offset);
}

std::size_t CharacterBreaks::offsetAfter(std::size_t characters) const
{
    // Also guards the code below, which needs `characters` to be less than the count.
    if (characters >= count()) {
        return text_.size();
    }
    if (!ascii_) {
        return boundaries_[characters];
    }
    std::size_t offset = 0;
    for (std::size_t seen = 0; seen < characters; ++seen) {
        // In "a\r\nb", two characters take 1 + 2 bytes, giving offset 3.
        offset += (text_[offset] == '\r' && offset + 1 < text_.size() && text_[offset + 1] == '\n') ? 2 : 1;
    }
    return offset;
}

std::string_view CharacterBreaks::prefix(std::size_t characters) const
{
    return text_.substr(0, offsetAfter(characters));
}

std::string_view CharacterBreaks::suffix(std::size_t characters) const
{
    const std::size_t total = count();
    if (characters >= total) {
        return text_;
    }
    return text_.substr(offsetAfter(total - characters));
}

std::size_t CharacterBreaks::find(std::string_view needle, std::size_t from) const
{
    // After a rejected hit the search resumes one byte later. Looking for "e" in "e", a combining
    // acute and "e", the hit at 0 ends inside a character, so the one at 3 is returned.
    for (std::size_t at = text_.find(needle, from); at != std::string_view::npos; at = text_.find(needle, at + 1)) {
        if (isBoundary(at) && isBoundary(at + needle.size())) {
            return at;
        }
    }
    return std::string_view::npos;
}

} // namespace vorn
