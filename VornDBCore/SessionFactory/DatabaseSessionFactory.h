#pragma once

#include "VornDBCore/Models/DatabaseConnectionProfile.h"
#include "VornDBCore/Session/DatabaseSession.h"
#include "VornKit/Localization/VornLanguage.h"

#include <memory>
#include <optional>
#include <string>

namespace vorndb {

class CLIProcessDatabaseDriver;
class SSHTunnelManager;

// Opens the session that serves a profile: SQLite in process, the server engines and DuckDB through
// their command-line clients, reached directly or through the tunnel manager. Redis is not SQL and has
// a client of its own. Every call blocks: use a worker.
class DatabaseSessionFactory {
public:
    struct OpenOptions {
        // False: a database file that is not there fails the open instead of being created.
        bool createMissingFile = true;
        // The tunnel's key in the manager; the profile's id by default.
        std::optional<UUID> tunnelID{};
        // Language of the factory's own messages.
        vorn::VornLanguage language = vorn::VornLanguage::en;
    };

    DatabaseSessionFactory(std::shared_ptr<const CLIProcessDatabaseDriver> driver,
                           std::shared_ptr<SSHTunnelManager> tunnels);

    // Whether a session of the engine logs in with the profile's keyring password (files do not).
    static bool usesPassword(DatabaseEngine engine) { return !isFileBased(engine); }

    // A session that has proved it reaches the database: the file opened, or the server answered the
    // client's probe with this password. A read-only profile's session is behind ReadOnlySessionGate.
    std::shared_ptr<DatabaseSession> open(const DatabaseConnectionProfile &profile,
                                          const std::optional<std::string> &password, const OpenOptions &options) const;
    // The version text of the engine serving the profile, through a session and a tunnel of the test's
    // own that are closed before it returns. A missing database file is never created.
    std::string test(const DatabaseConnectionProfile &profile, const std::optional<std::string> &password,
                     vorn::VornLanguage language) const;

private:
    std::shared_ptr<DatabaseSession> openSession(const DatabaseConnectionProfile &profile,
                                                 const std::optional<std::string> &password, const OpenOptions &options,
                                                 std::string *version) const;

    std::shared_ptr<const CLIProcessDatabaseDriver> driver_;
    std::shared_ptr<SSHTunnelManager> tunnels_;
};

} // namespace vorndb
