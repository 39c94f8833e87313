#pragma once

#include "VornKit/Credits/VornCreditsGateway.h"
#include "VornKit/Foundation/VornLanguage.h"
#include "VornKit/Platform/HttpSession.h"
#include "VornKit/Platform/HttpURL.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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

private:
    using TokenMap = std::map<std::string, std::string>;

    std::string tokenKey() const;
    static std::optional<TokenMap> readMap(const std::filesystem::path &file);
    static void persistPrivateMap(const TokenMap &map, const std::filesystem::path &file);

    std::filesystem::path primaryAccountFile_;
    std::optional<std::filesystem::path> legacySeoAccountFile_;
    std::optional<std::string> gatewayURLOverride_;
    std::shared_ptr<HttpSession> session_;
    mutable std::mutex mutex_;
};

} // namespace vorn
