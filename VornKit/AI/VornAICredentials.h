#pragma once

#include "VornKit/AI/VornAIConfig.h"
#include "VornKit/Credits/VornCreditsAccountManager.h"
#include "VornKit/Platform/HttpHeaders.h"
#include "VornKit/Platform/HttpRequest.h"

#include <optional>
#include <string>

namespace vorn {

// The authorization a chat request to a configuration's endpoint carries. One rule for every AI
// request of the kit: a key travels only over https or to this computer, and the saved account token
// only to the origin of the credit gateway it was issued for.
struct VornAICredentials {
    std::optional<std::string> bearer;
    bool sendsAppHeader = false;      // the credit gateway learns which program calls
    bool carriesAccountToken = false; // then no redirect is followed: it would hand the token to another host

    // Throws VornAIClientError (invalidEndpoint, missingAPIKey) and VornCreditsError::invalidGatewayURL.
    static VornAICredentials resolve(const VornAIConfig &config, const std::optional<std::string> &apiKey,
                                     const VornCreditsAccountManager &accountManager);

    void addHeaders(HttpHeaders &headers) const;
    // The headers, and no redirect for a request that carries the account token.
    void applyTo(HttpRequest &request) const;
};

} // namespace vorn
