/*
 * Creates UUIDs and moves them between sixteen raw bytes, text and JSON. Text is brought to
 * canonical form before its digits are read, and the JSON functions use the same text functions,
 * writing upper case.
 */
#include "VornDBCore/Models/UUID.h"

#include "VornDBCore/Models/ModelJSON.h"

#include "VornKit/Foundation/SecureRandom.h"
#include "VornKit/Text/Hex.h"
#include "VornKit/Text/UUIDText.h"

#include <stdexcept>
#include <string>

namespace vorndb {

UUID UUID::random()
{
    return UUID{vorn::randomUUIDBytes()};
}

std::optional<UUID> UUID::fromString(std::string_view text)
{
    const auto canonical = vorn::canonicalUUIDText(text);
    if (!canonical) {
        return std::nullopt;
    }
    UUID uuid;
    std::size_t byte = 0;
    // Steps over a hyphen by one and a digit pair by two. The groups of 8-4-4-4-12 all have even
    // length, so a pair never straddles a hyphen and the 32 digits fill the 16 bytes exactly.
    for (std::size_t i = 0; i < canonical->size(); i += (*canonical)[i] == '-' ? 1 : 2) {
        if ((*canonical)[i] != '-') {
            const int high = vorn::hexDigitValue((*canonical)[i]);
            const int low = vorn::hexDigitValue((*canonical)[i + 1]);
            // The first digit is the upper half: "A3" gives 10 << 4 | 3, which is 163.
            uuid.bytes[byte++] = static_cast<std::uint8_t>(high << 4 | low);
        }
    }
    return uuid;
}

std::string UUID::uuidString() const
{
    return vorn::uuidText(bytes);
}

std::string UUID::lowercasedUUIDString() const
{
    return vorn::uuidText(bytes, true);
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
    // Hashes the same bytes that equality compares, so equal UUIDs get equal hashes. The value may
    // differ between library implementations.
    return std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char *>(uuid.bytes.data()), uuid.bytes.size()));
}
