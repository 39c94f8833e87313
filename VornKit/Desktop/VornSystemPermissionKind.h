#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// The privacy permissions a suite program may need.
class VornSystemPermissionKind {
public:
    enum Value : std::uint8_t { accessibility, screenRecording, systemAudio };

    constexpr VornSystemPermissionKind(Value value) : value_(value) {} // NOLINT: a kind is its case
    constexpr operator Value() const { return value_; }                // NOLINT: lets a switch name the cases

    static const std::array<VornSystemPermissionKind, 3> &allCases();
    // Exactly the raw values; any other text, whatever its case, gives none.
    static std::optional<VornSystemPermissionKind> fromRawValue(std::string_view rawValue);

    std::string_view rawValue() const;
    std::string_view id() const { return rawValue(); }
    // The address of the kind's settings pane on the system that defines these permissions.
    std::optional<std::string> settingsURL() const;

private:
    Value value_;
};

} // namespace vorn
