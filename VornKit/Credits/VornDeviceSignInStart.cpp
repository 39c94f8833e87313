/*
 * Converts the answer to a device sign-in start to and from a JSON object with snake_case keys.
 * Both directions must use the same key names, or a value written by one could not be read back by
 * the other.
 */
#include "VornKit/Credits/VornDeviceSignInStart.h"

#include "VornKit/Credits/CreditsJSON.h"

namespace vorn {

void to_json(nlohmann::json &json, const VornDeviceSignInStart &start)
{
    json = nlohmann::json{{"device_code", start.deviceCode},
                          {"user_code", start.userCode},
                          {"verification_uri", start.verificationURI},
                          {"verification_uri_complete", start.verificationURIComplete},
                          {"expires_in", start.expiresIn},
                          {"interval", start.interval}};
}

void from_json(const nlohmann::json &json, VornDeviceSignInStart &start)
{
    using creditsjson::required;
    // The whole value is built before it is assigned, so a read that throws leaves `start` as it
    // was. Numbers are taken unchecked; the sign-in loop bounds the lifetime and interval itself.
    start = VornDeviceSignInStart{
        .deviceCode = required<std::string>(json, "device_code"),
        .userCode = required<std::string>(json, "user_code"),
        .verificationURI = required<std::string>(json, "verification_uri"),
        .verificationURIComplete = required<std::string>(json, "verification_uri_complete"),
        .expiresIn = required<std::int64_t>(json, "expires_in"),
        .interval = required<std::int64_t>(json, "interval"),
    };
}

} // namespace vorn
