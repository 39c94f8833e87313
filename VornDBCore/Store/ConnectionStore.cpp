/*
 * Keeps four JSON documents in one folder and secrets in the keychain. A file load goes through
 * decoded, which reads and parses under lock_ and records in unreadable_ whether the file failed;
 * a save encodes its value and calls write, which consults that record to decide whether the old
 * file must be set aside before it is replaced. Keychain calls take no store lock and touch no
 * file. File writes and keychain calls both announce themselves through observe first.
 */
#include "VornDBCore/Store/ConnectionStore.h"

#include "VornDBCore/Store/SecretRedactor.h"
#include "VornKit/Foundation/VornAppLogger.h"
#include "VornKit/Foundation/VornKeychainStore.h"
#include "VornKit/Platform/AtomicFile.h"
#include "VornKit/Platform/XdgPaths.h"
#include "VornKit/Text/UnicodeText.h"

#include <chrono>
#include <fmt/chrono.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <system_error>
#include <unistd.h>

namespace vorndb {
namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;
// The leading slash makes this match a whole file name: "/tmp/demo-saas-store.sqlite" matches,
// "/tmp/my-demo-saas-store.sqlite" does not.
constexpr std::string_view kDemoStoreSuffix = "/demo-saas-store.sqlite";

// Pretty-printed with keys in ascending order (nlohmann keeps objects sorted). Invalid UTF-8 in a
// text becomes U+FFFD rather than failing every later save of the same list.
std::string encode(const nlohmann::json &value)
{
    return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Finds a free name beside the file. The stamp counts whole seconds, so two copies within one
// second would collide; a counter from 2 then separates them: settings.json.corrupt-<stamp>, then
// settings.json.corrupt-<stamp>-2.
std::filesystem::path keptAsideName(const std::filesystem::path &file)
{
    const auto now = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    const std::string stamp = fmt::format("{:%Y%m%dT%H%M%SZ}", now);
    std::filesystem::path kept = file;
    kept += ".corrupt-" + stamp;
    for (int n = 2; std::filesystem::exists(kept); ++n) {
        kept = file;
        kept += fmt::format(".corrupt-{}-{}", stamp, n);
    }
    return kept;
}

// Malformed JSON and valid JSON of the wrong shape both end as nullopt, so the caller treats them
// alike.
template <typename Value> std::optional<Value> decodeAs(const std::string &bytes)
{
    try {
        return nlohmann::json::parse(bytes).get<Value>();
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    } catch (const std::exception &) { // a model's own strict check
        return std::nullopt;
    }
}

} // namespace

// Members initialise in declaration order, so baseDirectory_ must stay declared before the four
// paths built from it.
ConnectionStore::ConnectionStore(std::optional<std::filesystem::path> baseDirectory)
    : baseDirectory_(baseDirectory ? std::move(*baseDirectory) : vorn::XdgPaths::suiteDataDirectory() / "VornDB"),
      connectionsURL_(baseDirectory_ / "connections.json"), settingsURL_(baseDirectory_ / "settings.json"),
      historyURL_(baseDirectory_ / "history.json"), snippetsURL_(baseDirectory_ / "snippets.json")
{
}

template <typename Value> std::optional<Value> ConnectionStore::decoded(const std::filesystem::path &file)
{
    // Held across both the read and the update of unreadable_, so a save through this store cannot
    // come between them and act on a stale mark.
    std::lock_guard guard(lock_);
    using ReadOutcome = vorn::AtomicFile::ReadOutcome;
    std::string bytes;
    switch (vorn::AtomicFile::readAll(file, bytes)) {
    // With no file there is nothing to set aside, so an earlier mark is dropped.
    case ReadOutcome::missing: unreadable_.erase(file); return std::nullopt;
    case ReadOutcome::unreadable: unreadable_.insert(file); return std::nullopt;
    case ReadOutcome::read: break;
    }
    auto value = decodeAs<Value>(bytes);
    if (value) {
        unreadable_.erase(file);
    } else {
        unreadable_.insert(file);
    }
    return value;
}

void ConnectionStore::setObserver(Observer observer)
{
    std::lock_guard guard(observerLock_);
    observer_ = std::move(observer);
}

void ConnectionStore::observe(Operation operation, const std::filesystem::path &file) const
{
    // The observer is copied and then called with observerLock_ released, so it may itself call
    // setObserver. For file writes the caller still holds lock_, which is not recursive, so an
    // observer must not load or save files through the same store.
    Observer observer;
    {
        std::lock_guard guard(observerLock_);
        observer = observer_;
    }
    if (observer) {
        observer(operation, file);
    }
}

void ConnectionStore::write(const std::filesystem::path &file, const std::string &json)
{
    // Comes before any change on disk, so an observer that throws leaves folder and files as they
    // were.
    observe(Operation::fileWrite, file);
    vorn::AtomicFile::createDirectories(baseDirectory_, kFolderMode);
    if (unreadable_.contains(file)) {
        std::error_code error;
        // symlink_status does not follow links, so a symbolic link whose target is gone still
        // counts as something to keep.
        if (std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
            // A hard link keeps the old file whole without copying it; the copy is for file systems
            // without links. Either way the old file stays in place until the new one replaces it.
            const auto kept = keptAsideName(file);
            if (::link(file.c_str(), kept.c_str()) != 0) {
                // The recursive option matters when a directory stands at this path, since hard
                // links to directories are refused.
                std::filesystem::copy(file, kept, std::filesystem::copy_options::recursive);
            }
            vorn::VornAppLogger::shared("VornDB").warn(
                "Kept the unreadable " + file.filename().string() + " as " + kept.filename().string(), "store");
        }
        // Reached only once the old file has a second name or a copy. If the copy throws, the mark
        // stays and the next save tries again; if only the final write fails, a retry makes no
        // second copy.
        unreadable_.erase(file);
    }
    vorn::AtomicFile::write(file, json, kFileMode);
}

std::vector<DatabaseConnectionProfile> ConnectionStore::loadConnections()
{
    auto profiles = decoded<std::vector<DatabaseConnectionProfile>>(connectionsURL_)
                        .value_or(std::vector<DatabaseConnectionProfile>{});
    // Filters only the returned list. The file keeps these profiles until a list without them is
    // saved.
    std::erase_if(profiles, [](const DatabaseConnectionProfile &profile) {
        return profile.filePath && profile.filePath->ends_with(kDemoStoreSuffix);
    });
    return profiles;
}

void ConnectionStore::saveConnections(const std::vector<DatabaseConnectionProfile> &connections)
{
    std::lock_guard guard(lock_);
    write(connectionsURL_, encode(connections));
}

VornDBSettings ConnectionStore::loadSettings()
{
    return decoded<VornDBSettings>(settingsURL_).value_or(VornDBSettings::defaults());
}

void ConnectionStore::saveSettings(const VornDBSettings &settings)
{
    std::lock_guard guard(lock_);
    write(settingsURL_, encode(settings));
}

std::vector<QueryHistoryEntry> ConnectionStore::loadHistory()
{
    return decoded<std::vector<QueryHistoryEntry>>(historyURL_).value_or(std::vector<QueryHistoryEntry>{});
}

void ConnectionStore::saveHistory(const std::vector<QueryHistoryEntry> &history, std::size_t maxEntries)
{
    // The min keeps the end iterator inside the list: with maxEntries 500 and 3 entries, 3 are
    // copied. Cutting first means only entries that will be stored are redacted, and the caller's
    // list stays unchanged.
    std::vector<QueryHistoryEntry> kept(history.begin(), history.begin() + std::min(maxEntries, history.size()));
    for (QueryHistoryEntry &entry : kept) {
        entry = SecretRedactor::redacted(std::move(entry));
    }
    // Taken after redaction, which works on a local copy, so other loads and saves need not wait
    // for it.
    std::lock_guard guard(lock_);
    write(historyURL_, encode(kept));
}

std::vector<SavedSQLSnippet> ConnectionStore::loadSnippets()
{
    return decoded<std::vector<SavedSQLSnippet>>(snippetsURL_).value_or(std::vector<SavedSQLSnippet>{});
}

void ConnectionStore::saveSnippets(const std::vector<SavedSQLSnippet> &snippets)
{
    std::lock_guard guard(lock_);
    write(snippetsURL_, encode(snippets));
}

void ConnectionStore::savePassword(const std::string &password, const DatabaseConnectionProfile &profile)
{
    // An empty password takes the removal path, so an observer sees keychainDelete and no
    // keychainSave, and a removal error reaches the caller.
    if (password.empty()) {
        deletePassword(profile);
        return;
    }
    observe(Operation::keychainSave);
    vorn::VornKeychainStore::save(password, std::string(keychainService), profile.effectiveKeychainAccount());
}

std::optional<std::string> ConnectionStore::loadPassword(const DatabaseConnectionProfile &profile) const
{
    // Stands outside the try, so whatever an observer throws reaches the caller instead of reading
    // as no password.
    observe(Operation::keychainLoad);
    try {
        return vorn::VornKeychainStore::load(std::string(keychainService), profile.effectiveKeychainAccount());
    } catch (const vorn::VornKeychainError &) {
        return std::nullopt;
    }
}

void ConnectionStore::deletePassword(const DatabaseConnectionProfile &profile)
{
    observe(Operation::keychainDelete);
    vorn::VornKeychainStore::remove(std::string(keychainService), profile.effectiveKeychainAccount());
}

void ConnectionStore::saveAIAPIKey(const std::string &key)
{
    // Surrounding whitespace is not stored: " abc " is saved as "abc", and a key of blanks alone
    // counts as empty.
    const std::string_view trimmed = vorn::UnicodeText::trimmed(key);
    if (trimmed.empty()) {
        observe(Operation::keychainDelete);
        // A keychain error is swallowed here, so returning normally does not prove the item is
        // gone; deleteAIAPIKey lets the same error through.
        try {
            vorn::VornKeychainStore::remove(std::string(keychainService), std::string(aiKeyAccount));
        } catch (const vorn::VornKeychainError &) {
        }
        return;
    }
    observe(Operation::keychainSave);
    vorn::VornKeychainStore::save(std::string(trimmed), std::string(keychainService), std::string(aiKeyAccount));
}

void ConnectionStore::deleteAIAPIKey()
{
    observe(Operation::keychainDelete);
    vorn::VornKeychainStore::remove(std::string(keychainService), std::string(aiKeyAccount));
}

std::optional<std::string> ConnectionStore::loadAIAPIKeyChecked() const
{
    observe(Operation::keychainLoad);
    // No catch here: nullopt and a thrown error stay distinct for callers that must tell them
    // apart.
    return vorn::VornKeychainStore::loadChecked(std::string(keychainService), std::string(aiKeyAccount));
}

std::optional<std::string> ConnectionStore::loadAIAPIKey() const
{
    observe(Operation::keychainLoad);
    try {
        return vorn::VornKeychainStore::load(std::string(keychainService), std::string(aiKeyAccount));
    } catch (const vorn::VornKeychainError &) {
        return std::nullopt;
    }
}

} // namespace vorndb
