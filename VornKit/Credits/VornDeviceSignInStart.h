#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

namespace vorn {

// The account service's answer to a device sign-in start; every key is required.
struct VornDeviceSignInStart {
    std::string deviceCode;
    std::string userCode; // what the user types on the verification page
    std::string verificationURI;
    std::string verificationURIComplete;
    std::int64_t expiresIn = 0; // seconds
    std::int64_t interval = 0;  // seconds between polls

    bool operator==(const VornDeviceSignInStart &) const = default;
};

void to_json(nlohmann::json &json, const VornDeviceSignInStart &start);
void from_json(const nlohmann::json &json, VornDeviceSignInStart &start);

} // namespace vorn
