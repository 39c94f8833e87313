#include "VornKit/Foundation/Utf8.h"

#include <cstdint>

namespace vorn::utf8 {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed sequence at the start of `bytes`, or 0 when there is none.
// `consumed` is set to the bytes to skip: the whole sequence, or its longest valid prefix (at least 1).
std::size_t sequenceAt(std::string_view bytes, std::size_t &consumed)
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
        consumed = i + 1;
    }
    return length;
}

} // namespace

bool isValid(std::string_view bytes)
{
    while (!bytes.empty()) {
        std::size_t consumed = 0;
        if (sequenceAt(bytes, consumed) == 0) {
            return false;
        }
        bytes.remove_prefix(consumed);
    }
    return true;
}

std::string repaired(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        std::size_t consumed = 0;
        if (sequenceAt(bytes, consumed) == 0) {
            text += kReplacement;
        } else {
            text += bytes.substr(0, consumed);
        }
        bytes.remove_prefix(consumed);
    }
    return text;
}

} // namespace vorn::utf8
