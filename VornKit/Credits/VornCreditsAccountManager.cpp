/*
 * Finds the shared token file, reads and rewrites it, and builds the gateway address, program
 * header and portal pages. Tokens sit in a JSON map keyed by gateway address, so one file can
 * serve several gateways. Reads try the primary file and then the mirror, while saves and removals
 * go to both. Each change reads the map, edits it under the instance's mutex, and replaces the
 * file by renaming a finished temporary one.
 */
#include "VornKit/Credits/VornCreditsAccountManager.h"

#include "VornKit/Credits/VornCreditsError.h"
#include "VornKit/Foundation/SecureRandom.h"
#include "VornKit/Foundation/VornAppVersion.h"
#include "VornKit/Platform/AtomicFile.h"
#include "VornKit/Platform/ProgramInfo.h"
#include "VornKit/Platform/XdgPaths.h"
#include "VornKit/Text/UnicodeText.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vorn {
namespace {

constexpr const char *kAccountFileName = "account.json";
// One mebibyte, the size limit handed to the reader.
constexpr std::size_t accountFileLimit = 1 << 20;
constexpr const char *kLegacyFolder = "com.halvanSEO.halvanSEO";
constexpr const char *kSuiteFolder = "HalvanOn";

std::string_view strippedOfSlashes(std::string_view text)
{
    while (!text.empty() && text.front() == '/') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == '/') {
        text.remove_suffix(1);
    }
    return text;
}

// A failure to produce the random part becomes an empty result, so saving gives up quietly instead
// of throwing.
std::optional<std::string> temporaryName()
{
    try {
        return ".account." + randomUUIDText() + ".tmp";
    } catch (const std::system_error &) {
        return std::nullopt;
    }
}

bool writeAll(int fd, std::string_view bytes)
{
    // A write may take only part of the bytes, so the loop goes on with the rest; an interrupted
    // call is simply repeated.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::optional<std::string> portalPage(std::string_view portalBase, std::string_view path)
{
    // The paths begin with a slash, so a base ending in one would otherwise give two in a row.
    std::string text(strippedOfSlashes(portalBase));
    text += path;
    if (!HttpURL::parse(text)) {
        return std::nullopt;
    }
    return text;
}

} // namespace

VornCreditsAccountManager::VornCreditsAccountManager(std::optional<std::filesystem::path> accountDirectory,
                                                     std::optional<std::filesystem::path> legacySeoDirectory,
                                                     std::optional<std::string> gatewayURLOverride,
                                                     std::shared_ptr<HttpSession> session)
    : gatewayURLOverride_(std::move(gatewayURLOverride)), session_(std::move(session))
{
    // An explicit directory overrides the environment, and the legacy directory counts only
    // together with it.
    if (accountDirectory) {
        primaryAccountFile_ = *accountDirectory / kAccountFileName;
        if (legacySeoDirectory) {
            legacySeoAccountFile_ = *legacySeoDirectory / kAccountFileName;
        }
        return;
    }
    const char *fromEnvironment = std::getenv(accountDirectoryVariable);
    if (fromEnvironment == nullptr) {
        fromEnvironment = std::getenv(legacyAccountDirectoryVariable);
    }
    // A blank first variable does not fall through to the second one: it selects the default folders.
    if (fromEnvironment != nullptr && !UnicodeText::trimmed(fromEnvironment).empty()) {
        primaryAccountFile_ = std::filesystem::path(fromEnvironment) / kAccountFileName;
        return;
    }
    const auto dataHome = XdgPaths::dataHome();
    primaryAccountFile_ = dataHome / kSuiteFolder / kAccountFileName;
    legacySeoAccountFile_ = dataHome / kLegacyFolder / kAccountFileName;
}

std::shared_ptr<VornCreditsAccountManager> VornCreditsAccountManager::shared()
{
    // Initialisation of a local static is thread safe, so concurrent first calls still make one
    // manager.
    static const auto manager = std::make_shared<VornCreditsAccountManager>();
    return manager;
}

HttpURL VornCreditsAccountManager::validatedGatewayURL(std::optional<std::string_view> override)
{
    auto url = HttpURL::parse(resolvedGatewayURL(override));
    // Plain http would send the token readable over the network, so it is accepted only when the
    // host is this computer.
    if (!url || (url->scheme != "https" && !url->isLoopback())) {
        throw VornCreditsError::invalidGatewayURL();
    }
    return *url;
}

std::string VornCreditsAccountManager::currentAppHeader()
{
    std::string name(UnicodeText::trimmed(ProgramInfo::name()));
    if (name.empty()) {
        name = "HalvanOn";
    }
    return name + "/" + VornAppVersion::current("1.0.0", "100").shortVersion + " Linux";
}

std::optional<std::string> VornCreditsAccountManager::topUpURL(std::string_view portalBase, VornLanguage language)
{
    // Turkish has its own page path; every other language gets the English one.
    return portalPage(portalBase, language == VornLanguage::tr ? "/kredi" : "/en/credits");
}

std::optional<std::string> VornCreditsAccountManager::budgetsURL(std::string_view portalBase, VornLanguage language)
{
    return portalPage(portalBase, language == VornLanguage::tr ? "/kullanim" : "/en/usage");
}

bool VornCreditsAccountManager::isUsableToken(std::string_view token)
{
    if (token.empty()) {
        return false;
    }
    for (const char c : token) {
        // Without the cast, bytes from 0x80 up could be negative where char is signed and be
        // rejected as control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

std::string VornCreditsAccountManager::tokenKey() const
{
    // Including the address keeps a token from being offered to a gateway it was not saved for.
    return "account-token " + gatewayURL();
}

std::optional<VornCreditsAccountManager::TokenMap> VornCreditsAccountManager::readMap(const std::filesystem::path &file)
{
    // Only a regular file, read without blocking: a pipe put in the shared file's place must not hold
    // the caller until some writer comes.
    const auto bytes = AtomicFile::readRegular(file, accountFileLimit);
    if (!bytes) {
        return std::nullopt;
    }
    // Exceptions are switched off, so malformed text yields a discarded value, which is not an
    // object and fails the next test.
    const auto json = nlohmann::json::parse(*bytes, nullptr, false);
    if (!json.is_object()) {
        return std::nullopt;
    }
    TokenMap map;
    for (const auto &[key, value] : json.items()) {
        if (!value.is_string()) {
            return std::nullopt; // one value of another kind spoils the whole map
        }
        map.emplace(key, value.get<std::string>());
    }
    return map;
}

std::optional<std::string> VornCreditsAccountManager::savedToken() const
{
    const std::lock_guard lock(mutex_);
    const std::string key = tokenKey();
    auto lookUp = [&](const std::filesystem::path &file) -> std::optional<std::string> {
        const auto map = readMap(file);
        if (!map) {
            return std::nullopt;
        }
        const auto found = map->find(key);
        if (found == map->end()) {
            return std::nullopt;
        }
        // The file can be edited by other programs, so the stored text gets the same trimming and
        // check as a token being saved.
        std::string token(UnicodeText::trimmed(found->second));
        if (!isUsableToken(token)) {
            return std::nullopt;
        }
        return token;
    };
    // The mirror is consulted whenever the primary yields nothing: no readable map, no entry for
    // this gateway, or an unusable token.
    if (auto token = lookUp(primaryAccountFile_)) {
        return token;
    }
    if (legacySeoAccountFile_) {
        return lookUp(*legacySeoAccountFile_);
    }
    return std::nullopt;
}

void VornCreditsAccountManager::saveToken(std::string_view token)
{
    const std::string trimmed(UnicodeText::trimmed(token));
    // An unusable token is dropped before any file is touched, so the one already stored stays.
    if (!isUsableToken(trimmed)) {
        return;
    }
    // Held across reading and writing, so two threads using this manager cannot overwrite each
    // other's change.
    const std::lock_guard lock(mutex_);
    const std::string key = tokenKey();
    auto update = [&](const std::filesystem::path &file) {
        // Entries for other gateways are carried over from this same file; without a readable map
        // a new one is started.
        TokenMap map = readMap(file).value_or(TokenMap{});
        map[key] = trimmed;
        persistPrivateMap(map, file);
    };
    update(primaryAccountFile_);
    if (legacySeoAccountFile_) {
        update(*legacySeoAccountFile_);
    }
}

void VornCreditsAccountManager::clearLocalToken()
{
    const std::lock_guard lock(mutex_);
    const std::string key = tokenKey();
    auto clear = [&](const std::filesystem::path &file) {
        auto map = readMap(file);
        // Writing only after a real removal avoids creating a file, or rewriting one, that never
        // held this token.
        if (map && map->erase(key) > 0) {
            persistPrivateMap(*map, file);
        }
    };
    clear(primaryAccountFile_);
    // The mirror must be cleared as well, or savedToken() would fall back to it and the token
    // would reappear.
    if (legacySeoAccountFile_) {
        clear(*legacySeoAccountFile_);
    }
}

// The token must never be readable by others, not even for a moment: the temporary file is created
// private (0600, exclusive, never through a link) before any byte is written, and removed on failure.
void VornCreditsAccountManager::persistPrivateMap(const TokenMap &map, const std::filesystem::path &file)
{
    const auto folder = file.parent_path();
    std::error_code error;
    // A relative folder of a single part has no parent to create, and an empty path would be
    // reported as an error.
    if (folder.has_parent_path()) {
        std::filesystem::create_directories(folder.parent_path(), error);
        if (error) {
            return;
        }
    }
    // An existing folder is fine; the chmod below then narrows its permissions, which mkdir leaves
    // alone in that case.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return;
    }
    (void)::chmod(folder.c_str(), 0700);

    const std::string bytes = nlohmann::json(map).dump(2) + "\n";
    const auto name = temporaryName();
    if (!name) {
        return;
    }
    // Kept in the destination folder because rename cannot move a file between file systems.
    const auto temporary = folder / *name;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    // fchmod sets the exact mode, since the umask can take bits away from the one given to open.
    // Syncing before the rename keeps a crash from leaving the final name on unfinished contents.
    const bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    // Closed in its own statement so the descriptor is released even when writing failed.
    const bool closed = ::close(fd) == 0;
    // The rename replaces the old file in one step, so a reader sees either the old map or the new
    // one. Any failure before it leaves the old file as it was.
    if (!written || !closed || ::rename(temporary.c_str(), file.c_str()) != 0) {
        (void)::unlink(temporary.c_str());
    }
}

} // namespace vorn
