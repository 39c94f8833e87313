#include "VornKit/Agent/AgentIdentity.h"

#include "VornKit/Foundation/SecureRandom.h"
#include "VornKit/Text/ISO8601.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>

namespace vorn::agent {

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
    return readISO8601(text, {.fraction = true});
}

} // namespace vorn::agent
