#pragma once

#include "VornKit/Localization/VornLanguage.h"

#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// Where the credit gateway lives, until the credits account manager takes this over.
struct VornCreditsGateway {
    // Built in: no real service is configured here, so a ".invalid" host keeps AI requests from
    // reaching anybody by accident; deployments set HALVANON_API_URL or the defaults key.
    static constexpr const char *defaultGatewayURL = "https://gateway.halvanon.invalid";
    static constexpr const char *gatewayURLDefaultsKey = "com.halvanon.creditsGatewayURL";
    static constexpr const char *gatewayURLEnvironmentVariable = "HALVANON_API_URL";

    // The first non-blank of `override`, $HALVANON_API_URL and the defaults key, trimmed and
    // stripped of leading and trailing "/"; else the built-in URL. Read anew on every call.
    static std::string resolvedGatewayURL(std::optional<std::string_view> override = std::nullopt);

    // Whether the resolved gateway is a real address rather than the built-in stand-in.
    static bool isServiceConfigured();
    // The account portal's host as texts name it: the configured service address's host; none while the
    // address is the stand-in, which is never shown, or is no web address.
    static std::optional<std::string> shownPortalHost();
    // What texts about the credits say while no service address is set, with how to set one.
    static std::string serviceMissingText(VornLanguage language);
};

} // namespace vorn
