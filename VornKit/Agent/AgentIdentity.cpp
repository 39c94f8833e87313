#include "VornKit/Agent/AgentIdentity.h"

#include "VornKit/Foundation/SecureRandom.h"
#include "VornKit/Text/ASCIICase.h"
#include "VornKit/Text/ISO8601.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cstdint>

namespace vorn::agent {
namespace {

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

template <class T> bool readNumber(std::string_view text, T &value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc{};
}

} // namespace

std::string newUUIDString()
{
    std::array<std::uint8_t, 16> bytes{};
    fillSecureRandom(bytes);
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        text += fmt::format("{:02X}", bytes[i]);
    }
    return text;
}

std::optional<std::string> canonicalUUID(std::string_view text)
{
    if (text.size() != 36) {
        return std::nullopt;
    }
    std::string upper(text);
    for (std::size_t i = 0; i < upper.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? upper[i] != '-' : !isHex(upper[i])) {
            return std::nullopt;
        }
        upper[i] = ascii::upper(upper[i]);
    }
    return upper;
}

VornAgentTimestamp now()
{
    return std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

std::string isoTimestamp(VornAgentTimestamp moment)
{
    return iso8601Text(moment, ISO8601Fraction::milliseconds);
}

std::optional<VornAgentTimestamp> parseISOTimestamp(std::string_view text)
{
    using namespace std::chrono;
    // YYYY-MM-DDTHH:MM:SS[.fff]Z
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
        text.back() != 'Z') {
        return std::nullopt;
    }
    int y = 0;
    unsigned mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    if (!readNumber(text.substr(0, 4), y) || !readNumber(text.substr(5, 2), mo) || !readNumber(text.substr(8, 2), d) ||
        !readNumber(text.substr(11, 2), h) || !readNumber(text.substr(14, 2), mi) ||
        !readNumber(text.substr(17, 2), s)) {
        return std::nullopt;
    }
    const std::string_view rest = text.substr(19, text.size() - 20);
    if (!rest.empty()) {
        if (rest.front() != '.' || rest.size() > 4 || !readNumber(rest.substr(1), ms)) {
            return std::nullopt;
        }
        for (std::size_t digits = rest.size() - 1; digits < 3; ++digits) {
            ms *= 10;
        }
    }
    const year_month_day date{year{y}, month{mo}, day{d}};
    if (!date.ok() || h > 23 || mi > 59 || s > 59) {
        return std::nullopt;
    }
    return VornAgentTimestamp{sys_days{date}} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
}

} // namespace vorn::agent
