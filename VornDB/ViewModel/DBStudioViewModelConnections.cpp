// Connection actions: connect, disconnect, save, delete and test.
#include "VornDB/ViewModel/DBStudioViewModel.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/Store/ConnectionStore.h"
#include "VornKit/Suite/VornSuiteTelemetryBus.h"

#include <QThreadPool>

#include <algorithm>
#include <filesystem>

namespace vorndb {

// Both a new connect and a disconnect come through here, after generation_ has been raised, so
// results still on their way are already outdated when the fields go empty. The signals below wait
// until the resets are done, so a slot that reads several of these fields does not see a mix of
// the old connection and none.
void DBStudioViewModel::resetWorkspace()
{
    stagedChanges_.clear();
    selectedCell_.reset();
    schemaObjects_.clear();
    selectedTableName_.reset();
    selectedObject_.reset();
    selectedTableSchema_.reset();
    allTableSchemas_.clear();
    tableDataResult_.reset();
    tablePageRequest_.reset();
    rowCount_.reset();
    countingFor_.reset(); // a count of the previous connection lands nowhere
    resetRedisWorkspace();
    emit stagedChangesChanged();
    emit selectedCellChanged();
    emit schemaChanged();
    emit tableBrowserChanged();
}

// Undoes the increment in connectOpening. An attempt has to end here once, whether it succeeded,
// failed or was overtaken. With two overlapping connects the count is 2: the first to end leaves
// 1, so isConnecting_ and the status text stay, and the second brings it to 0 and clears them.
void DBStudioViewModel::endConnect()
{
    // Clamped because a count of -1 would be lifted to just 0 by the next connect, and that
    // connect would then no longer be counted.
    connectsInFlight_ = std::max(0, connectsInFlight_ - 1);
    isConnecting_ = connectsInFlight_ > 0;
    if (!isConnecting_) {
        connectionStatusText_.clear();
    }
    emit connectionStateChanged();
}

void DBStudioViewModel::connect(const DatabaseConnectionProfile &profile, Done done)
{
    connectOpening(profile, true, std::move(done));
}

// `mayCreateFile` false: a SQLite file that is not there fails the connect instead of being created.
void DBStudioViewModel::connectOpening(const DatabaseConnectionProfile &profile, bool mayCreateFile, Done done)
{
    ++connectsInFlight_;
    isConnecting_ = true;
    connectionStatusText_ = t("Connecting to " + profile.name + "\u2026", profile.name + " bağlanıyor\u2026");
    ++generation_; // whatever an earlier connection still delivers now belongs to nothing shown
    resetWorkspace();
    emit connectionStateChanged();
    // Taken after the generation is raised. Later steps compare ticket.generation with
    // generation_, and a ticket from before the raise would be outdated from the start.
    const Ticket ticket = ticketFor(profile);

    if (profile.engine == DatabaseEngine::redis) {
        connectRedis(profile, ticket, std::move(done));
        return;
    }
    connectSession(profile, ticket, mayCreateFile, std::move(done));
}

// Second half of a connect, run once the server has answered. The connection becomes active first
// and its schema or keys load afterwards; the attempt counts as in flight until that load calls
// announce.
void DBStudioViewModel::finishConnect(const DatabaseConnectionProfile &profile, const Ticket &ticket, Done done)
{
    activeConnectionID_ = profile.id;
    const auto listed = std::find_if(connections_.begin(), connections_.end(),
                                     [&](const auto &entry) { return entry.id == profile.id; });
    // A profile that is not in the list can still be connected; there is then no entry to stamp
    // and nothing to persist.
    if (listed != connections_.end()) {
        listed->lastConnectedAt = std::chrono::system_clock::now();
        emit connectionsChanged();
        persistConnections();
    }
    publishLiveActivityTile();
    logger_.log(vorn::VornLogLevel::info, "connection",
                "Connected to " + profile.name + " (" + std::string(displayName(profile.engine)) + ")");
    emit connectionStateChanged();

    auto announce = [this, profile, ticket, done = std::move(done)] {
        // Checked again because the load takes time. If another connect or a disconnect came in
        // between, the success toast is dropped, but endConnect and done still run so that the
        // count stays balanced and the caller gets its answer.
        if (ticket.generation == generation_) {
            showToast(t("Connected to " + profile.name, profile.name + " bağlantısı kuruldu"), false);
        }
        endConnect();
        callDone(done);
    };
    if (profile.engine == DatabaseEngine::redis) {
        refreshRedisKeys(std::move(announce));
    } else {
        refreshSchema(std::move(announce));
    }
}

void DBStudioViewModel::failConnect(const DatabaseConnectionProfile &profile, const std::exception_ptr &error,
                                    Done done)
{
    const std::string description = describe(error);
    logger_.log(vorn::VornLogLevel::error, "connection", "Connection failed for " + profile.name + ": " + description);
    // Shown before done is called, so a callback that looks at the current toast finds the reason
    // for the failure there.
    showToast(description, true);
    endConnect();
    callDone(done);
}

void DBStudioViewModel::disconnectCurrent()
{
    if (!activeConnectionID_) {
        return;
    }
    // Copied because activeConnectionID_ is reset below. The session, the Redis client and the
    // tunnel are each closed by this id whatever the engine is, and the tunnel goes last because
    // the other two may run through it.
    const UUID id = *activeConnectionID_;
    closeSession(id);
    closeRedisClient(id);
    tunnelManager_->stopTunnel(id);
    refreshActiveTunnels();
    ++generation_;
    activeConnectionID_.reset();
    resetWorkspace();
    emit connectionStateChanged();
    publishLiveActivityTile();
}

void DBStudioViewModel::prepareForTermination()
{
    // Tunnels first: a client run still going through one fails at once instead of holding the wait.
    tunnelManager_->stopAll();
    // Ends because closeSession is relied on to take the entry out of sessions_; a change that
    // left it there would loop forever.
    while (!sessions_.empty()) {
        closeSession(sessions_.begin()->first);
    }
    closeRedisClients();

    ++generation_;
    // The flush and the pool wait below are each given terminationWaitMilliseconds, so quitting
    // can take about twice that value.
    persistence_->flush(std::chrono::milliseconds(terminationWaitMilliseconds));
    // The closes above and client runs still in flight get a bounded time; a worker may have started a
    // tunnel meanwhile, so the tunnels are stopped once more after it.
    QThreadPool::globalInstance()->waitForDone(terminationWaitMilliseconds);
    tunnelManager_->stopAll();
    refreshActiveTunnels();
    vorn::VornSuiteTelemetryBus::shared().clearLiveTile(vorn::VornSuiteApp::vornDB);
}

// With updatePassword false the keyring is not touched. With it true, a non-empty password is
// stored, while a missing or empty one deletes the stored entry and clears passwordKeyID.
void DBStudioViewModel::saveConnection(const DatabaseConnectionProfile &profile,
                                       const std::optional<std::string> &password, bool updatePassword)
{
    DatabaseConnectionProfile saved = profile;
    std::optional<std::string> keyringFailure;
    if (updatePassword) {
        if (password && !password->empty()) {
            // The account name is set on a copy, which replaces the profile only after
            // savePassword has returned without throwing.
            DatabaseConnectionProfile withAccount = saved;
            withAccount.passwordKeyID = saved.effectiveKeychainAccount();
            try {
                store_.savePassword(*password, withAccount);
                saved = withAccount;
            } catch (const std::exception &error) { // the profile keeps the account it had
                keyringFailure = error.what();
            }
        } else {
            store_.deletePassword(saved);
            saved.passwordKeyID.reset();
        }
    }

    const auto listed =
        std::find_if(connections_.begin(), connections_.end(), [&](const auto &entry) { return entry.id == saved.id; });
    if (listed != connections_.end()) {
        *listed = saved;
    } else {
        // A new profile goes to the front of the list, while an edited one keeps its place.
        connections_.insert(connections_.begin(), saved);
    }
    emit connectionsChanged();
    persistConnections();
    // The profile itself is already in the list and persisted here; a keyring failure changes only
    // which toast is shown.
    if (keyringFailure) {
        showToast(
            t("Saved connection '" + saved.name +
                  "', but the password could not be stored in the keyring: " + *keyringFailure,
              "'" + saved.name + "' bağlantısı kaydedildi, ancak parola anahtarlığa yazılamadı: " + *keyringFailure),
            true);
        return;
    }
    showToast(t("Saved connection '" + saved.name + "'", "'" + saved.name + "' bağlantısı kaydedildi"), false);
}

void DBStudioViewModel::deleteConnection(const DatabaseConnectionProfile &profile)
{
    if (activeConnectionID_ == profile.id) {
        disconnectCurrent();
    }
    // Also needed for a connection that is not active: a failed connect can leave its tunnel up,
    // and disconnectCurrent handles just the active one.
    closeRedisClient(profile.id); // nothing could reach it once its profile is gone
    tunnelManager_->stopTunnel(profile.id);
    refreshActiveTunnels();
    store_.deletePassword(profile);
    std::erase_if(connections_, [&](const auto &entry) { return entry.id == profile.id; });
    emit connectionsChanged();
    persistConnections();
    showToast(t("Deleted '" + profile.name + "'", "'" + profile.name + "' silindi"), false);
}

// Tries the password passed in, not the stored one, and leaves the active connection, the
// workspace and generation_ as they are.
void DBStudioViewModel::testConnection(const DatabaseConnectionProfile &profile,
                                       const std::optional<std::string> &password, std::function<void(TestResult)> done)
{
    if (profile.engine == DatabaseEngine::redis) {
        testRedisConnection(profile, password, std::move(done));
        return;
    }
    runOnWorker(
        this, nullptr,
        [factory = sessionFactory_, profile, password, language = language_] {
            return factory->test(profile, password, language);
        },
        [done = std::move(done)](WorkerOutcome<std::string> outcome) {
            done(outcome.succeeded() ? TestResult(*outcome.value) : TestResult(outcome.error));
        });
}

} // namespace vorndb
