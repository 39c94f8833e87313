#pragma once

#include "VornDB/ViewModel/StudioContext.h"
#include "VornDBCore/Discovery/LocalDatabaseDiscoveryService.h"

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorndb {

// Local files and discovery: opening and creating database and SQL files, the installed clients, the
// hosts of the SSH configuration, and the databases found on this machine, imported as profiles.
class StudioDiscovery : public QObject {
    Q_OBJECT

public:
    using Done = StudioContext::Done;
    // What files and discovery ask of the workbench and the connections.
    struct Neighbours {
        std::function<void(const std::optional<std::string> &title, const std::string &sql)> addQueryTab;
        std::function<void(const DatabaseConnectionProfile &)> addConnection;
        std::function<void(const DatabaseConnectionProfile &, Done)> connect;
        // A connect that fails, rather than creating the file, when a SQLite file is not there.
        std::function<void(const DatabaseConnectionProfile &, Done)> connectExistingFile;
    };

    StudioDiscovery(StudioContext &context, Neighbours neighbours, QObject *parent);

    // The extensions of database and SQL files, as the open panel offers them.
    static const std::vector<std::string> &openableFileExtensions();
    // The name ends in one of them, in any case: no look at the disk.
    static bool hasOpenableExtension(const std::filesystem::path &path);
    // Those of `paths` that are files with an openable extension, looked at on a worker (a dragged file may
    // sit on a slow mount); `landed` gets them on the GUI thread, unless this part is gone by then.
    void findOpenableFiles(std::vector<std::filesystem::path> paths,
                           std::function<void(std::vector<std::filesystem::path>)> landed);
    // The absolute path with "." and ".." resolved by name, without following links: the form a profile keeps.
    static std::filesystem::path standardizedPath(const std::filesystem::path &path);

    const std::vector<InstalledCLIDriverStatus> &driverStatuses() const { return driverStatuses_; }
    const std::vector<SSHConfigHostSuggestion> &sshHostSuggestions() const { return sshHostSuggestions_; }
    const std::vector<DiscoveredDatabaseCandidate> &discoveredCandidates() const { return discoveredCandidates_; }
    bool isScanningDiscovery() const { return isScanningDiscovery_; }
    bool showDiscoverySheet() const { return showDiscoverySheet_; }
    void setShowDiscoverySheet(bool shown);
    // Detects the installed clients again on a worker and publishes them.
    void recheckInstalledDrivers(Done done = {});
    // The ports a discovery run probes: the well-known local ones unless set otherwise.
    void setDiscoveryPortTable(std::vector<LocalDatabaseDiscoveryService::PortTableRow> table);
    // Without a platform (no window yet) the panels do nothing. The action goes on once the panel answers.
    void presentOpenSQLitePanel(Done done = {});
    void presentCreateNewSQLitePanel(Done done = {});
    // A ".sql" file becomes a query tab; any other file a SQLite (or, for ".duckdb", DuckDB) connection,
    // reusing the saved profile of the same file. The file is never created here.
    void openLocalDatabaseOrSQLFile(const std::filesystem::path &path, Done done = {});
    void runLocalDiscovery(Done done = {});
    void importDiscoveredCandidate(const DiscoveredDatabaseCandidate &candidate, bool connectImmediately,
                                   Done done = {});

signals:
    void discoveryChanged(); // driver rows, SSH hosts, candidates, scanning flag and sheet

private:
    void createEmptySQLite(const std::filesystem::path &chosen, Done done);
    // What a file panel's answer runs: `act` on the chosen file.
    StudioPlatform::Chosen onChosen(void (StudioDiscovery::*act)(const std::filesystem::path &, Done), Done done);
    void openDatabaseFile(const std::filesystem::path &path, DatabaseEngine engine, Done done);
    // The installed clients and the SSH configuration's hosts, read together off the GUI thread.
    struct LocalSetup {
        std::vector<InstalledCLIDriverStatus> driverStatuses;
        std::vector<SSHConfigHostSuggestion> sshHostSuggestions;
    };
    static LocalSetup readLocalSetup(const LocalDatabaseDiscoveryService &service);
    // What a read begun at `check` found; the drivers apply only if no later check began, the hosts only if
    // no later read of them began.
    void landLocalSetup(LocalSetup setup, std::uint64_t check, std::uint64_t hostsRead);

    StudioContext &context_;
    Neighbours neighbours_;
    LocalDatabaseDiscoveryService discoveryService_;
    std::vector<LocalDatabaseDiscoveryService::PortTableRow> discoveryPortTable_ =
        LocalDatabaseDiscoveryService::localPortTable();
    std::vector<InstalledCLIDriverStatus> driverStatuses_;
    std::vector<SSHConfigHostSuggestion> sshHostSuggestions_;
    std::vector<DiscoveredDatabaseCandidate> discoveredCandidates_;
    bool isScanningDiscovery_ = false;
    bool showDiscoverySheet_ = false;
    std::uint64_t driverCheckGeneration_ = 0; // a re-check's outcome applies only if no later one started
    std::uint64_t hostsReadGeneration_ = 0;
};

} // namespace vorndb
