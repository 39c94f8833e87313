#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorndb {

// A 128-bit identifier. Its text is the canonical 8-4-4-4-12 form in upper-case hexadecimal.
struct UUID {
    std::array<std::uint8_t, 16> bytes{}; // all zero: the nil UUID

    // A new random (version 4) UUID from the system's secure random source.
    static UUID random();
    // The canonical form with either letter case; anything else gives nothing.
    static std::optional<UUID> fromString(std::string_view text);

    std::string uuidString() const;           // upper case, as stored in files
    std::string lowercasedUUIDString() const; // lower case

    auto operator<=>(const UUID &) const = default;
};

void to_json(nlohmann::json &json, const UUID &uuid);
void from_json(const nlohmann::json &json, UUID &uuid);

} // namespace vorndb

template <> struct std::hash<vorndb::UUID> {
    std::size_t operator()(const vorndb::UUID &uuid) const noexcept;
};
