/*
 * Decides which authorization a chat request carries and writes it into the request. resolve()
 * parses the endpoint, picks a bearer according to the provider, then puts whatever it picked
 * through one shared check of token form and transport. addHeaders() and applyTo() check nothing
 * themselves, so those rules hold only for a value that came from resolve().
 */
#include "VornKit/AI/VornAICredentials.h"

#include "VornKit/AI/VornAIClientError.h"
#include "VornKit/Text/UnicodeText.h"
#include "VornKit/Platform/HttpURL.h"

namespace vorn {

VornAICredentials VornAICredentials::resolve(const VornAIConfig &config, const std::optional<std::string> &apiKey,
                                             const VornCreditsAccountManager &accountManager)
{
    const auto url = HttpURL::parse(config.endpointURL);
    if (!url) {
        throw VornAIClientError::invalidEndpoint();
    }
    // An absent key and one that trims to nothing both become empty text and count as missing
    // below.
    const std::string key = apiKey ? std::string(UnicodeText::trimmed(*apiKey)) : std::string();

    VornAICredentials credentials;
    switch (config.provider) {
    // Leaves bearer unset, so a given key is ignored and the checks after the switch do not apply.
    case VornAIProvider::ollamaLocal: break;
    case VornAIProvider::openAI:
        if (key.empty()) {
            throw VornAIClientError::missingAPIKey();
        }
        credentials.bearer = key;
        break;
    case VornAIProvider::halvanOnCredits:
        credentials.sendsAppHeader = true;
        // The caller's own key wins over the account token and is not tied to the gateway's
        // origin.
        if (!key.empty()) {
            credentials.bearer = key;
            break;
        }
        // The account token goes only to the gateway it was issued for, and only when that gateway
        // itself is an address that may carry it (else VornCreditsError::invalidGatewayURL).
        if (!VornCreditsAccountManager::validatedGatewayURL(accountManager.gatewayURLOverride()).sameOrigin(*url)) {
            throw VornAIClientError::missingAPIKey();
        }
        credentials.bearer = accountManager.savedToken();
        credentials.carriesAccountToken = true;
        if (!credentials.bearer || credentials.bearer->empty()) {
            throw VornAIClientError::missingAPIKey();
        }
        break;
    }
    // Own keys and the account token both pass through here: over plain http to another host
    // either one throws keyOverPlainHTTP, while http to loopback is accepted.
    if (credentials.bearer) {
        if (!VornCreditsAccountManager::isUsableToken(*credentials.bearer)) {
            throw VornAIClientError::missingAPIKey();
        }
        if (url->scheme != "https" && !url->isLoopback()) {
            throw VornAIClientError::invalidEndpoint(VornAIClientError::InvalidEndpoint::Reason::keyOverPlainHTTP);
        }
    }
    return credentials;
}

void VornAICredentials::addHeaders(HttpHeaders &headers) const
{
    if (bearer) {
        headers.add("Authorization", "Bearer " + *bearer);
    }
    if (sendsAppHeader) {
        headers.add("X-Halvan-App", VornCreditsAccountManager::currentAppHeader());
    }
}

void VornAICredentials::applyTo(HttpRequest &request) const
{
    addHeaders(request.headers);
    if (carriesAccountToken) {
        request.followRedirects = false;
    }
}

} // namespace vorn
