#pragma once

#include "VornDBCore/Models/DatabaseConnectionProfile.h"
#include "VornDBCore/Models/QueryHistoryEntry.h"
#include "VornDBCore/Models/SavedSQLSnippet.h"
#include "VornDBCore/Models/VornDBSettings.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vorndb {

// Everything the studio remembers between runs: profiles, settings, history and snippets as JSON
// files in one folder (0700, files 0600), passwords and the AI key in the keychain.
//
// Loads never fail: a missing or unreadable file reads as empty or as defaults. A file that exists
// but cannot be read is never lost: the next save of it first keeps it beside itself as
// "<name>.corrupt-<UTC time>". Saves throw the failure of the step that failed.
class ConnectionStore {
public:
    static constexpr std::string_view keychainService = "com.halvanon.vorndb";
    static constexpr std::string_view aiKeyAccount = "ai-api-key";

    // With no folder: $XDG_DATA_HOME/HalvanOn/VornDB. Creates no folder and reads nothing.
    explicit ConnectionStore(std::optional<std::filesystem::path> baseDirectory = std::nullopt);
    ConnectionStore(const ConnectionStore &) = delete;
    ConnectionStore &operator=(const ConnectionStore &) = delete;

    const std::filesystem::path &baseDirectory() const { return baseDirectory_; }
    const std::filesystem::path &connectionsURL() const { return connectionsURL_; }
    const std::filesystem::path &settingsURL() const { return settingsURL_; }
    const std::filesystem::path &historyURL() const { return historyURL_; }
    const std::filesystem::path &snippetsURL() const { return snippetsURL_; }

    std::vector<DatabaseConnectionProfile> loadConnections();
    void saveConnections(const std::vector<DatabaseConnectionProfile> &connections);
    VornDBSettings loadSettings();
    void saveSettings(const VornDBSettings &settings);
    std::vector<QueryHistoryEntry> loadHistory();
    // Keeps the first `maxEntries` entries without secrets (SecretRedactor::redacted, read by the lexer
    // of each entry's engine): password literals in the SQL and in error messages, which may quote it,
    // and Redis AUTH arguments.
    void saveHistory(const std::vector<QueryHistoryEntry> &history, std::size_t maxEntries);
    std::vector<SavedSQLSnippet> loadSnippets();
    void saveSnippets(const std::vector<SavedSQLSnippet> &snippets);

    // Keychain. Saves and removals throw vorn::VornKeychainError (also when no keychain is reachable), so a
    // removal is never reported done when the item stayed (a locked keyring); an empty password removes.
    // Loads read an unreachable keychain or an unreadable item as no secret; the checked load throws then,
    // so that "absent" is never taken for "could not read". A blank AI key removes it, quietly.
    void savePassword(const std::string &password, const DatabaseConnectionProfile &profile);
    std::optional<std::string> loadPassword(const DatabaseConnectionProfile &profile) const;
    void deletePassword(const DatabaseConnectionProfile &profile);
    void saveAIAPIKey(const std::string &key);
    std::optional<std::string> loadAIAPIKey() const;
    std::optional<std::string> loadAIAPIKeyChecked() const;
    void deleteAIAPIKey();

    // For tests that check where the store's slow work happens: called on the caller's thread before
    // every file write (with the file) and every keychain call (with no file). One that throws stops the
    // call with its error, as a failing keychain or disk would.
    enum class Operation { fileWrite, keychainLoad, keychainSave, keychainDelete };
    using Observer = std::function<void(Operation, const std::filesystem::path &)>;
    void setObserver(Observer observer);

private:
    void observe(Operation operation, const std::filesystem::path &file = {}) const;

    // The decoded file, or none when it is missing or cannot be read or decoded (then remembered).
    template <typename Value> std::optional<Value> decoded(const std::filesystem::path &file);
    void write(const std::filesystem::path &file, const std::string &json); // called with the lock held

    std::filesystem::path baseDirectory_;
    std::filesystem::path connectionsURL_;
    std::filesystem::path settingsURL_;
    std::filesystem::path historyURL_;
    std::filesystem::path snippetsURL_;
    std::mutex lock_;
    std::set<std::filesystem::path> unreadable_; // existing files whose last load failed
    mutable std::mutex observerLock_;
    Observer observer_;
};

} // namespace vorndb
