#pragma once

#include "VornKit/Credits/VornAppBudgetStatus.h"
#include "VornKit/Credits/VornCreditAccountProfile.h"
#include "VornKit/Credits/VornCreditsGateway.h"
#include "VornKit/Credits/VornDevicePollResult.h"
#include "VornKit/Credits/VornDeviceSignInStart.h"
#include "VornKit/Credits/VornGatewayAIModelsResponse.h"
#include "VornKit/Localization/VornLanguage.h"
#include "VornKit/Platform/HttpSession.h"
#include "VornKit/Platform/HttpURL.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace vorn {

// Owner of the account token file "account.json" that every suite program of the user shares, and
// of the gateway address and program header that requests to the maker's services carry. Reading
// and writing the token file is best effort: nothing here reports an error, and a file that cannot
// be read holds no token. Thread safe; file access is serialised per instance.
class VornCreditsAccountManager {
public:
    static constexpr const char *defaultGatewayURL = VornCreditsGateway::defaultGatewayURL;
    static constexpr const char *defaultPortalURL = "https://account.halvanon.invalid";
    static constexpr const char *gatewayURLDefaultsKey = VornCreditsGateway::gatewayURLDefaultsKey;
    static constexpr const char *accountDirectoryVariable = "HALVANON_ACCOUNT_DIR";
    static constexpr const char *legacyAccountDirectoryVariable = "HALVANSEO_ACCOUNT_DIR";

    // Without `accountDirectory`: $HALVANON_ACCOUNT_DIR, else $HALVANSEO_ACCOUNT_DIR (no mirror file),
    // else the suite data folder with the legacy mirror beside it. Touches no file.
    explicit VornCreditsAccountManager(std::optional<std::filesystem::path> accountDirectory = std::nullopt,
                                       std::optional<std::filesystem::path> legacySeoDirectory = std::nullopt,
                                       std::optional<std::string> gatewayURLOverride = std::nullopt,
                                       std::shared_ptr<HttpSession> session = HttpSession::shared());

    // The process's one manager, made on first use with no directories and no override.
    static std::shared_ptr<VornCreditsAccountManager> shared();

    static std::string resolvedGatewayURL(std::optional<std::string_view> override = std::nullopt)
    {
        return VornCreditsGateway::resolvedGatewayURL(override);
    }
    // The resolved gateway when it may carry the account token: https://, or http:// to this computer.
    // Throws VornCreditsError::invalidGatewayURL otherwise.
    static HttpURL validatedGatewayURL(std::optional<std::string_view> override = std::nullopt);
    // The X-Halvan-App value: program name, "/", short version, " Linux".
    static std::string currentAppHeader();
    static std::optional<std::string> topUpURL(std::string_view portalBase, VornLanguage language);
    static std::optional<std::string> budgetsURL(std::string_view portalBase, VornLanguage language);
    // Not empty and free of control characters, which would end a header line early.
    static bool isUsableToken(std::string_view token);

    const std::filesystem::path &primaryAccountFile() const { return primaryAccountFile_; }
    const std::optional<std::filesystem::path> &legacySeoAccountFile() const { return legacySeoAccountFile_; }
    const std::optional<std::string> &gatewayURLOverride() const { return gatewayURLOverride_; }
    const std::shared_ptr<HttpSession> &session() const { return session_; }
    // The gateway this manager's tokens belong to.
    std::string gatewayURL() const { return resolvedGatewayURL(gatewayURLOverride_); }

    // Read anew from the files on every call: a sign-in by another program shows at once.
    std::optional<std::string> savedToken() const;
    void saveToken(std::string_view token);
    void clearLocalToken();

    // The account service's requests: blocking, for workers; a stop request cancels the transfer,
    // which then throws a cancelled HttpTransportError. Failures are VornCreditsError (see the
    // mapping in the source), transport failures pass through as HttpTransportError and an answer
    // that does not decode as nlohmann::json::exception. Every request goes to validatedGatewayURL()
    // and follows no redirect: the answers of some of them carry a token.
    VornDeviceSignInStart startDeviceSignIn(std::string_view clientName, std::stop_token stop = {});
    // On approval the token is saved before this returns.
    VornDevicePollResult pollDeviceSignIn(std::string_view deviceCode, std::stop_token stop = {});
    // The new token, saved before this returns.
    std::string redeemConnectCode(std::string_view code, std::string_view codeVerifier, std::stop_token stop = {});
    // Without an override the saved token is used; none gives notSignedIn before anything is sent.
    VornCreditAccountProfile fetchProfile(const std::optional<std::string> &tokenOverride = std::nullopt,
                                          std::stop_token stop = {});
    std::optional<VornAppBudgetStatus> saveAppBudget(std::string_view app, std::optional<double> dailyLimitCredits,
                                                     std::optional<double> monthlyLimitCredits,
                                                     std::optional<double> lowBalanceThresholdCredits,
                                                     const std::optional<std::string> &tokenOverride = std::nullopt,
                                                     std::stop_token stop = {});
    void deleteAppBudget(std::string_view app, const std::optional<std::string> &tokenOverride = std::nullopt,
                         std::stop_token stop = {});
    VornGatewayAIModelsResponse
    fetchAvailableAIProviders(const std::optional<std::string> &tokenOverride = std::nullopt,
                              std::stop_token stop = {});
    // Tells the service when it can, and removes the local token in every case. Never throws.
    void signOut(std::stop_token stop = {});

    // Opens a URL in the user's browser; false when it was refused or could not be started.
    using BrowserOpener = std::function<bool(const std::string &url)>;
    // Called once, from the signing-in thread, with the portal's connect page.
    using ConnectURLHandler = std::function<void(const std::string &url)>;
    // The browser sign-in: opens the portal's connect page, waits for the browser to come back to a
    // one-shot listener on 127.0.0.1, redeems the code with its PKCE verifier and answers the browser
    // with a page. Returns the token (already saved). Throws VornCreditsError (signInCancelled when
    // `stop` is requested while waiting, signInTimedOut, signInFailed, invalidGatewayURL for a portal
    // the opener would refuse) or what the redeem throws.
    std::string startOneClickSignIn(std::string_view portalBase, double timeoutSeconds,
                                    const BrowserOpener &openBrowser, const ConnectURLHandler &onConnectURLReady,
                                    std::stop_token stop = {});

private:
    using TokenMap = std::map<std::string, std::string>;

    std::string tokenKey() const;
    // The override as given (empty included) unless it holds control characters, else the saved
    // token. Throws notSignedIn.
    std::string bearerToken(const std::optional<std::string> &tokenOverride) const;
    static std::optional<TokenMap> readMap(const std::filesystem::path &file);
    static void persistPrivateMap(const TokenMap &map, const std::filesystem::path &file);

    std::filesystem::path primaryAccountFile_;
    std::optional<std::filesystem::path> legacySeoAccountFile_;
    std::optional<std::string> gatewayURLOverride_;
    std::shared_ptr<HttpSession> session_;
    mutable std::mutex mutex_;
};

} // namespace vorn
