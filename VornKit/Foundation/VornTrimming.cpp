/*
 * Trims UTF-8 text at both ends, one code point at a time. A forward pass decodes from the front;
 * a backward pass then finds where the last code point starts and decodes it from there. Either
 * pass stops at the first code point that is not white space or does not decode. The result is a
 * view into the caller's text and lives no longer than it.
 */
#include "VornKit/Foundation/VornTrimming.h"

#include <optional>

namespace vorn {
namespace {

struct Decoded {
    char32_t codePoint;
    std::size_t length;
};

// The code point that starts at `pos`, when the bytes there are well-formed UTF-8.
std::optional<Decoded> decodeAt(std::string_view text, std::size_t pos)
{
    // Where char is signed, a byte such as 0xE2 is negative and would pass the ASCII test below
    // without this cast.
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        return Decoded{lead, 1};
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else {
        return std::nullopt;
    }
    if (pos + length > text.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[pos + i]);
        if ((byte & 0xC0) != 0x80) {
            return std::nullopt;
        }
        // Each continuation byte adds six bits: E3 80 80 goes from 0x3 to 0xC0 to 0x3000, the
        // ideographic space.
        value = (value << 6) | (byte & 0x3F);
    }
    return Decoded{value, length};
}

// Start of the code point that ends just before `end`, found by skipping continuation bytes.
std::size_t lastCodePointStart(std::string_view text, std::size_t end)
{
    std::size_t pos = end - 1;
    // Steps back three bytes at most, as a code point has no more than four. `end` must be above
    // 0.
    while (pos > 0 && end - pos < 4 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) {
        --pos;
    }
    return pos;
}

} // namespace

bool isWhitespaceOrNewline(char32_t c)
{
    switch (c) {
    case U' ':
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
    }
}

std::string_view trimmingWhitespaceAndNewlines(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto decoded = decodeAt(text, begin);
        if (!decoded || !isWhitespaceOrNewline(decoded->codePoint)) {
            break;
        }
        begin += decoded->length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t start = lastCodePointStart(text, end);
        const auto decoded = decodeAt(text, start);
        // The length check keeps stray bytes: for a space followed by 0x80, the start found is the
        // space, whose decoded length ends one byte short of `end`.
        if (start < begin || !decoded || start + decoded->length != end || !isWhitespaceOrNewline(decoded->codePoint)) {
            break;
        }
        end = start;
    }
    return text.substr(begin, end - begin);
}

} // namespace vorn
