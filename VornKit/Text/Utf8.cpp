/*
 * Validates and repairs UTF-8 and recognizes white space at the start of a text. Validation and
 * repair both step through the bytes with sequenceLengthAt, so they agree on what is ill-formed.
 * It reports at least one consumed byte even on failure, which is what makes the repair loop end.
 */
#include "VornKit/Text/Utf8.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace vorn::utf8 {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// U+0009-U+000D, U+0020, U+0085 and the separators of category Z.
constexpr std::array<std::string_view, 25> kWhiteSpace = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80"};
} // namespace

std::size_t sequenceLengthAt(std::string_view bytes, std::size_t &consumed)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte(0);
    consumed = 1;
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    // C0 and C1 could only begin overlong forms, so they are left out; like bare continuation
    // bytes and F5 to FF they give 0 with one byte consumed.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing past U+10FFFF
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= bytes.size()) {
            return 0;
        }
        const std::uint8_t next = byte(i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
            return 0;
        }
        // This grows only after a byte has passed, so a bad byte is left for the next call: E2 82
        // 41 gives 0 with 2 consumed, and 41 is then read as the letter A.
        consumed = i + 1;
    }
    return length;
}

bool isValid(std::string_view bytes)
{
    while (!bytes.empty()) {
        // ASCII, the common case, eight bytes at a time.
        while (bytes.size() >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes.data(), sizeof word);
            // The mask tests the top bit of each of the eight bytes, so byte order does not
            // matter. One set bit sends the text to the sequence check below, after which the fast
            // loop is tried again.
            if ((word & 0x8080808080808080ULL) != 0) {
                break;
            }
            bytes.remove_prefix(8);
        }
        if (bytes.empty()) {
            break;
        }
        std::size_t consumed = 0;
        if (sequenceLengthAt(bytes, consumed) == 0) {
            return false;
        }
        bytes.remove_prefix(consumed);
    }
    return true;
}

std::string repaired(std::string_view bytes)
{
    std::string text;
    // Only a starting size: a single bad byte grows into the three bytes of U+FFFD.
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        std::size_t consumed = 0;
        if (sequenceLengthAt(bytes, consumed) == 0) {
            text += kReplacement;
        } else {
            text += bytes.substr(0, consumed);
        }
        bytes.remove_prefix(consumed);
    }
    return text;
}

std::size_t whiteSpaceLengthAt(std::string_view bytes)
{
    // No entry is a prefix of another, so their order does not affect the result. Text shorter
    // than an entry simply fails to match, and empty text gives 0.
    for (std::string_view space : kWhiteSpace) {
        if (bytes.substr(0, space.size()) == space) {
            return space.size();
        }
    }
    return 0;
}

} // namespace vorn::utf8
