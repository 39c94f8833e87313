#pragma once

#include "VornDB/ViewModel/StudioContext.h"

#include <QObject>

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vorndb {

// The saved connections and the connect sequence: opening a profile's SQL session or Redis client
// (through its tunnel when it has one), disconnecting, saving, deleting and testing profiles.
class StudioConnections : public QObject {
    Q_OBJECT

public:
    using Done = StudioContext::Done;
    // The outcome of a connection test: the success text or the error.
    using TestResult = std::variant<std::string, std::exception_ptr>;
    // How long termination waits for the workers that still run.
    static constexpr int terminationWaitMilliseconds = 3000;
    // What the connect sequence asks of the parts that show a connection.
    struct Neighbours {
        std::function<void()> resetWorkspaces; // the staged edits, the table browser and the Redis browser
        std::function<void(Done)> loadSchema;
        std::function<void(Done)> loadRedisKeys;
        // Asks before staged edits would be dropped; runs `leave` or `stay`.
        std::function<void(std::function<void()> leave, std::function<void()> stay)> askBeforeLeaving;
    };

    StudioConnections(StudioContext &context, Neighbours neighbours, QObject *parent);

    const std::vector<DatabaseConnectionProfile> &connections() const { return context_.profiles(); }
    const std::optional<UUID> &activeConnectionID() const { return context_.activeConnectionID(); }
    std::optional<DatabaseConnectionProfile> activeConnection() const { return context_.activeConnection(); }
    bool isConnecting() const { return isConnecting_; }
    const std::string &connectionStatusText() const { return connectionStatusText_; }
    // The SSH tunnels open now, announced by connectionStateChanged.
    const std::vector<ActiveSSHTunnelInfo> &activeTunnels() const { return context_.activeTunnels(); }
    // The first open tunnel of the active connection, or none.
    std::optional<ActiveSSHTunnelInfo> activeTunnelForCurrentConnection() const;

    void connect(const DatabaseConnectionProfile &profile, Done done = {});
    // `mayCreateFile` false: a SQLite file that is not there fails the connect instead of being created.
    void connectOpening(const DatabaseConnectionProfile &profile, bool mayCreateFile, Done done);
    void disconnectCurrent();
    // Closes every session, client and tunnel, writes the saved files still waiting, waits a bounded time
    // for the workers and removes the live tile; the process is ending.
    void prepareForTermination();
    // Lists and saves the profile; with `updatePassword`, first keeps the password in the keyring (none or
    // an empty one removes it), on a worker, and lists the profile after.
    void saveConnection(const DatabaseConnectionProfile &profile, const std::optional<std::string> &password,
                        bool updatePassword, Done done = {});
    // Puts a new profile at the top of the list and saves the list.
    void addConnection(const DatabaseConnectionProfile &profile);
    void deleteConnection(const DatabaseConnectionProfile &profile);
    void testConnection(const DatabaseConnectionProfile &profile, const std::optional<std::string> &password,
                        std::function<void(TestResult)> done);
    // Tests `profile` with the password the keyring keeps for `stored` (read on a worker, after the keyring
    // writes asked before), or with `fallback` when it keeps none.
    void testConnectionWithStoredPassword(const DatabaseConnectionProfile &profile,
                                          const DatabaseConnectionProfile &stored, const std::string &fallback,
                                          std::function<void(TestResult)> done);
    // Whether the keyring still keeps the password of `stored` (read on a worker, after the keyring writes asked
    // before); false for a profile that never kept one.
    void checkStoredPassword(const DatabaseConnectionProfile &stored, std::function<void(bool)> done);
    // Describes the studio's state in its live tile for the other suite programs; the file is written on a
    // worker, after the tiles asked for before.
    void publishLiveActivityTile();

signals:
    void connectionsChanged();
    void connectionStateChanged(); // active connection, connecting flag and text, open tunnels
    // A connect failed while the keyring had lost the password the profile keeps there: the user is asked
    // for it.
    void storedPasswordMissing(const DatabaseConnectionProfile &profile);

private:
    using Ticket = StudioContext::Ticket;

    void resetWorkspace();
    // Runs `leave` once the staged edits allow leaving what is shown, else `stay`.
    void askBeforeLeaving(std::function<void()> leave, std::function<void()> stay = {});
    void openConnection(const DatabaseConnectionProfile &profile, bool mayCreateFile, Done done);
    void closeActiveConnection();
    void removeConnection(const DatabaseConnectionProfile &profile);
    // Why the keyring did not do what the save asked: store the new password, or remove the old one.
    struct KeyringFailure {
        std::optional<std::string> reason;
        bool removing = false;
    };
    void putSavedConnection(const DatabaseConnectionProfile &saved, const KeyringFailure &keyringFailure);
    void forgetPassword(const DatabaseConnectionProfile &profile); // on a worker
    void connectSession(const DatabaseConnectionProfile &profile, const Ticket &ticket, bool mayCreateFile, Done done);
    void connectRedis(const DatabaseConnectionProfile &profile, const Ticket &ticket, Done done);
    void testRedisConnection(const DatabaseConnectionProfile &profile, const std::optional<std::string> &password,
                             std::function<void(TestResult)> done);
    void finishConnect(const DatabaseConnectionProfile &profile, const Ticket &ticket, Done done);
    void failConnect(const DatabaseConnectionProfile &profile, const std::exception_ptr &error, bool passwordMissing,
                     Done done);
    void endConnect(); // the connecting flag stays up while any connect still runs

    StudioContext &context_;
    Neighbours neighbours_;
    bool isConnecting_ = false;
    std::string connectionStatusText_;
    int connectsInFlight_ = 0;
    std::shared_ptr<SerialStrand> tileWrites_ = std::make_shared<SerialStrand>();
};

} // namespace vorndb
