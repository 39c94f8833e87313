#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include <nlohmann/json_fwd.hpp>

namespace vorn {

// A system-wide shortcut: a key in the platform-neutral virtual key codes (0x28 is K, 0x60 is F5)
// with the classic hot-key modifier bits (command 0x0100, shift 0x0200, caps lock 0x0400,
// option 0x0800, control 0x1000; 0x2000, 0x4000 and 0x8000 for the right-hand shift, option and
// control). On Linux command is the Super key and option is Alt.
struct VornHotkeyDescriptor {
    std::uint32_t keyCode = 0;
    std::uint32_t carbonModifiers = 0;

    static constexpr std::uint32_t cmdShiftFlag = 768;   // command + shift
    static constexpr std::uint32_t cmdOptionFlag = 2304; // command + option

    bool operator==(const VornHotkeyDescriptor &) const = default;
};

// Both keys required, both whole numbers within 32 bits.
void to_json(nlohmann::json &json, const VornHotkeyDescriptor &descriptor);
void from_json(const nlohmann::json &json, VornHotkeyDescriptor &descriptor);

} // namespace vorn

template <> struct std::hash<vorn::VornHotkeyDescriptor> {
    std::size_t operator()(const vorn::VornHotkeyDescriptor &descriptor) const noexcept
    {
        std::size_t seed = std::hash<std::uint32_t>{}(descriptor.keyCode);
        seed ^=
            std::hash<std::uint32_t>{}(descriptor.carbonModifiers) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        return seed;
    }
};
