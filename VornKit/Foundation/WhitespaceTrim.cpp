/*
 * Trims UTF-8 text at both ends, decoding with ICU and classifying mostly by general category, and
 * returns a view into the caller's text.
 */
#include "VornKit/Foundation/WhitespaceTrim.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace vorn {
namespace {

bool isWhitespaceOrNewline(UChar32 c)
{
    // These are control characters by category, so the separator test below would miss them.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) {
        return true;
    }
    const auto type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

} // namespace

std::string_view trimWhitespaceAndNewlines(std::string_view text)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
    // The ICU macros are used with 32-bit offsets, so the text must stay below 2 GiB.
    const auto length = static_cast<int32_t>(text.size());
    int32_t begin = 0;
    while (begin < length) {
        int32_t next = begin;
        UChar32 c = 0;
        U8_NEXT(bytes, next, length, c);
        // U8_NEXT sets a negative value for ill-formed bytes, which ends the trimming.
        if (c < 0 || !isWhitespaceOrNewline(c)) {
            break;
        }
        begin = next;
    }
    int32_t end = length;
    while (end > begin) {
        // Step back to the lead byte of the last character, then decode it forwards.
        int32_t start = end - 1;
        while (start > begin && end - start < 4 && (bytes[start] & 0xC0) == 0x80) {
            --start;
        }
        int32_t next = start;
        UChar32 c = 0;
        U8_NEXT(bytes, next, end, c);
        // A space followed by a stray 0x80 decodes with `next` one short of `end`, so both stay.
        if (c < 0 || next != end || !isWhitespaceOrNewline(c)) {
            break;
        }
        end = start;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

} // namespace vorn
