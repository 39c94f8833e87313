/*
 * Picks the credit gateway's address by walking its sources in order of priority and tidying the
 * first one that holds text.
 */
#include "VornKit/Credits/VornCreditsGateway.h"

#include "VornKit/Platform/UserDefaults.h"
#include "VornKit/Text/UnicodeText.h"

#include <cstdlib>

namespace vorn {

std::string VornCreditsGateway::resolvedGatewayURL(std::optional<std::string_view> override)
{
    // The index is the priority: caller, environment, stored setting. A source that is absent
    // stays nullopt and is passed over.
    std::optional<std::string> candidates[3];
    if (override) {
        candidates[0] = std::string(*override);
    }
    if (const char *environment = std::getenv(gatewayURLEnvironmentVariable)) {
        candidates[1] = std::string(environment);
    }
    candidates[2] = UserDefaults::standard().string(gatewayURLDefaultsKey);

    for (const auto &candidate : candidates) {
        if (!candidate) {
            continue;
        }
        // Blank counts as unset, so an environment variable holding two spaces still lets the
        // stored setting through.
        std::string_view text = UnicodeText::trimmed(*candidate);
        if (text.empty()) {
            continue;
        }
        while (!text.empty() && text.front() == '/') {
            text.remove_prefix(1);
        }
        // For example "host/api//" becomes "host/api", so a path can be appended with a single
        // slash.
        while (!text.empty() && text.back() == '/') {
            text.remove_suffix(1);
        }
        return std::string(text);
    }
    return defaultGatewayURL;
}

} // namespace vorn
