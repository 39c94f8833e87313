#pragma once

#include <string>

namespace vorn {

// The outcome of one device-token poll; `token` is set for `approved` only.
struct VornDevicePollResult {
    enum class Kind { approved, pending, slowDown, denied, expired };
    Kind kind = Kind::pending;
    std::string token{};

    static VornDevicePollResult approved(std::string token) { return {Kind::approved, std::move(token)}; }
    static VornDevicePollResult pending() { return {Kind::pending}; }
    static VornDevicePollResult slowDown() { return {Kind::slowDown}; }
    static VornDevicePollResult denied() { return {Kind::denied}; }
    static VornDevicePollResult expired() { return {Kind::expired}; }

    bool operator==(const VornDevicePollResult &) const = default;
};

} // namespace vorn
