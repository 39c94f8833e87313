#pragma once

#include "VornDBCore/ClientPrograms/CLIProcessDatabaseDriver.h"
#include "VornDBCore/Discovery/DiscoveredDatabaseCandidate.h"
#include "VornDBCore/Discovery/InstalledCLIDriverStatus.h"
#include "VornDBCore/Discovery/SSHConfigHostSuggestion.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorndb {

// Finds databases a developer already has on this machine: the engines' clients, servers on the
// well-known local ports, projects whose ".env" names a database, and SSH client host entries.
// Holds nothing: every call depends only on its arguments, the file system and the network. Nothing
// here reports an error; a source that is missing, unreadable or malformed contributes nothing.
class LocalDatabaseDiscoveryService {
public:
    // --- Installed drivers ---

    // Five rows, in the order sqlite, redis, postgresql, mysql, duckdb. SQLite and Redis are always
    // available: the studio's own drivers serve them, their clients are optional extras.
    std::vector<InstalledCLIDriverStatus> detectInstalledDrivers() const;
    std::vector<InstalledCLIDriverStatus>
    detectInstalledDrivers(const CLIProcessDatabaseDriver::ClientLocator &locateClient) const;

    // --- Local port scan ---

    struct PortTableRow {
        std::int64_t port = 0;
        DatabaseEngine engine = defaultDatabaseEngine;
        std::string name{};
        std::string username{};
        bool operator==(const PortTableRow &) const = default;
    };
    // The well-known ports 5432, 5433, 3306, 3307 and 6379. The PostgreSQL rows carry the account's
    // short name, "postgres" when it is empty.
    static std::vector<PortTableRow> localPortTable();
    static std::vector<PortTableRow> localPortTable(std::string_view accountName);

    // One "Local Port" candidate for each row whose port on 127.0.0.1 accepted a TCP connection
    // within the time-out, sorted by port. All ports are probed at once, so the call blocks for at
    // most about one time-out.
    std::vector<DiscoveredDatabaseCandidate> scanLocalPorts(double timeoutSeconds) const;
    std::vector<DiscoveredDatabaseCandidate> scanLocalPorts(double timeoutSeconds,
                                                            const std::vector<PortTableRow> &table) const;

    // --- Workspace and site-registry discovery ---

    // Projects named by the local web server's site registry, then those in ~/Herd, ~/develop and
    // ~/Sites (each folder and its direct subfolders); each project read once, candidates unique by id.
    std::vector<DiscoveredDatabaseCandidate> discoverFromVornServeAndWorkspaces() const;

    // The project paths a registry file names, with a leading "~" expanded; empty when the file is
    // missing or not JSON.
    static std::vector<std::string> extractPathsFromVornServeSitesJSON(const std::filesystem::path &file);

    // The candidates one ".env" text declares: the main database, then a Redis companion.
    static std::vector<DiscoveredDatabaseCandidate>
    parseDotEnv(std::string_view content, const std::filesystem::path &projectDirectory, std::string_view source);

    // --- SSH client configuration ---

    // The host blocks of ~/.ssh/config; empty when the file is missing, unreadable or not UTF-8.
    std::vector<SSHConfigHostSuggestion> loadLocalSSHConfigHosts() const;
    static std::vector<SSHConfigHostSuggestion> parseSSHConfig(std::string_view text);

private:
    static std::optional<DiscoveredDatabaseCandidate> parseDatabaseURL(std::string_view url,
                                                                       const std::string &projectName,
                                                                       const std::filesystem::path &projectDirectory,
                                                                       std::string_view source);
    // One answer per port, in the order given: true when a TCP connection to the numeric address
    // became ready before the time-out.
    static std::vector<bool> probeTCPPorts(const std::string &host, const std::vector<std::int64_t> &ports,
                                           double timeoutSeconds);
};

} // namespace vorndb
