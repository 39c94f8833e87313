#include "VornDBCore/Models/UUID.h"

#include "VornDBCore/Models/ModelJSON.h"

#include "VornKit/Foundation/SecureRandom.h"

#include <stdexcept>
#include <string>

namespace vorndb {
namespace {

constexpr std::array<std::size_t, 4> kDashPositions = {8, 13, 18, 23};

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string format(const UUID &uuid, std::string_view digits)
{
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < uuid.bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        text += digits[uuid.bytes[i] >> 4];
        text += digits[uuid.bytes[i] & 0x0F];
    }
    return text;
}

} // namespace

UUID UUID::random()
{
    UUID uuid;
    vorn::fillSecureRandom(uuid.bytes);
    uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0F) | 0x40); // version 4
    uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return uuid;
}

std::optional<UUID> UUID::fromString(std::string_view text)
{
    if (text.size() != 36) {
        return std::nullopt;
    }
    UUID uuid;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i == kDashPositions[0] || i == kDashPositions[1] || i == kDashPositions[2] || i == kDashPositions[3]) {
            if (text[i] != '-') {
                return std::nullopt;
            }
            ++i;
            continue;
        }
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        uuid.bytes[byte++] = static_cast<std::uint8_t>(high << 4 | low);
        i += 2;
    }
    return uuid;
}

std::string UUID::uuidString() const
{
    return format(*this, "0123456789ABCDEF");
}

std::string UUID::lowercasedUUIDString() const
{
    return format(*this, "0123456789abcdef");
}

void to_json(nlohmann::json &json, const UUID &uuid)
{
    json = uuid.uuidString();
}

void from_json(const nlohmann::json &json, UUID &uuid)
{
    const auto text = json.get<std::string>();
    const auto parsed = UUID::fromString(text);
    if (!parsed) {
        modeljson::fail("Invalid UUID string: " + text);
    }
    uuid = *parsed;
}

} // namespace vorndb

std::size_t std::hash<vorndb::UUID>::operator()(const vorndb::UUID &uuid) const noexcept
{
    return std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char *>(uuid.bytes.data()), uuid.bytes.size()));
}
