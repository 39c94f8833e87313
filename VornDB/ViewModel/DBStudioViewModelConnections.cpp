// Connection actions: connect, disconnect, save, delete and test.
#include "VornDB/ViewModel/DBStudioViewModel.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/Store/ConnectionStore.h"
#include "VornKit/Suite/VornSuiteTelemetryBus.h"

#include <QThreadPool>

#include <algorithm>
#include <filesystem>

namespace vorndb {

namespace {

std::string sqlitePath(const DatabaseConnectionProfile &profile)
{
    return profile.filePath && !profile.filePath->empty() ? *profile.filePath : std::string(":memory:");
}

// Closes the session on its own strand, after whatever is still queued there.
void closeLater(const std::shared_ptr<SQLiteSession> &session, const std::shared_ptr<SerialStrand> &strand)
{
    strand->post([session] { session->close(); });
}

} // namespace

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
    resetRedisWorkspace();
    emit stagedChangesChanged();
    emit selectedCellChanged();
    emit schemaChanged();
    emit tableBrowserChanged();
}

void DBStudioViewModel::endConnect()
{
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
    const Ticket ticket = ticketFor(profile);

    if (usesCLIDriver(profile.engine)) {
        connectThroughClient(profile, ticket, std::move(done));
        return;
    }
    if (profile.engine == DatabaseEngine::redis) {
        connectRedis(profile, ticket, std::move(done));
        return;
    }
    if (profile.engine != DatabaseEngine::sqlite) {
        failConnect(profile, unsupportedEngine(profile, language_), std::move(done));
        return;
    }

    // The new session is opened before the profile's old one is closed, so a failed re-connect
    // leaves the previous connection working as it was.
    runOnWorker(
        this, nullptr,
        [path = sqlitePath(profile), readOnly = profile.readOnly, mayCreateFile] {
            return std::make_shared<SQLiteSession>(path, readOnly, mayCreateFile);
        },
        [this, profile, ticket, done](WorkerOutcome<std::shared_ptr<SQLiteSession>> outcome) mutable {
            if (!outcome.succeeded()) {
                failConnect(profile, outcome.error, std::move(done));
                return;
            }
            auto strand = std::make_shared<SerialStrand>();
            if (ticket.generation != generation_) { // a later connect or a disconnect took over
                closeLater(*outcome.value, strand);
                endConnect();
                callDone(done);
                return;
            }
            if (const auto old = sqliteSessions_.find(profile.id); old != sqliteSessions_.end()) {
                closeLater(old->second.session, old->second.strand);
                sqliteSessions_.erase(old);
            }
            sqliteSessions_[profile.id] = SQLiteHandle{*outcome.value, strand};
            workspaceMode_ = WorkspaceMode::data;
            emit workspaceModeChanged();
            finishConnect(profile, ticket, std::move(done));
        });
}

void DBStudioViewModel::finishConnect(const DatabaseConnectionProfile &profile, const Ticket &ticket, Done done)
{
    activeConnectionID_ = profile.id;
    const auto listed = std::find_if(connections_.begin(), connections_.end(),
                                     [&](const auto &entry) { return entry.id == profile.id; });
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
    showToast(description, true);
    endConnect();
    callDone(done);
}

void DBStudioViewModel::disconnectCurrent()
{
    if (!activeConnectionID_) {
        return;
    }
    const UUID id = *activeConnectionID_;
    if (const auto found = sqliteSessions_.find(id); found != sqliteSessions_.end()) {
        closeLater(found->second.session, found->second.strand);
        sqliteSessions_.erase(found);
    }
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
    for (auto &entry : sqliteSessions_) {
        closeLater(entry.second.session, entry.second.strand);
    }
    sqliteSessions_.clear();
    closeRedisClients();

    ++generation_;
    persistence_->flush(std::chrono::milliseconds(terminationWaitMilliseconds));
    // The closes above and client runs still in flight get a bounded time; a worker may have started a
    // tunnel meanwhile, so the tunnels are stopped once more after it.
    QThreadPool::globalInstance()->waitForDone(terminationWaitMilliseconds);
    tunnelManager_->stopAll();
    refreshActiveTunnels();
    vorn::VornSuiteTelemetryBus::shared().clearLiveTile(vorn::VornSuiteApp::vornDB);
}

void DBStudioViewModel::saveConnection(const DatabaseConnectionProfile &profile,
                                       const std::optional<std::string> &password, bool updatePassword)
{
    DatabaseConnectionProfile saved = profile;
    std::optional<std::string> keyringFailure;
    if (updatePassword) {
        if (password && !password->empty()) {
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
        connections_.insert(connections_.begin(), saved);
    }
    emit connectionsChanged();
    persistConnections();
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
    closeRedisClient(profile.id); // nothing could reach it once its profile is gone
    tunnelManager_->stopTunnel(profile.id);
    refreshActiveTunnels();
    store_.deletePassword(profile);
    std::erase_if(connections_, [&](const auto &entry) { return entry.id == profile.id; });
    emit connectionsChanged();
    persistConnections();
    showToast(t("Deleted '" + profile.name + "'", "'" + profile.name + "' silindi"), false);
}

void DBStudioViewModel::testConnection(const DatabaseConnectionProfile &profile,
                                       const std::optional<std::string> &password, std::function<void(TestResult)> done)
{
    if (usesCLIDriver(profile.engine)) {
        // The test's tunnel lives under an id of its own, so it never disturbs the profile's open one.
        runOnWorker(
            this, nullptr,
            [driver = cliDriver_, tunnels = tunnelManager_, profile, password] {
                const UUID tunnelID = UUID::random();
                try {
                    const Endpoint endpoint = resolveEndpoint(*tunnels, profile, tunnelID);
                    auto text = driver->testConnection(profile, password, endpoint.host, endpoint.port);
                    tunnels->stopTunnel(tunnelID);
                    return text;
                } catch (...) {
                    tunnels->stopTunnel(tunnelID);
                    throw;
                }
            },
            [done = std::move(done)](WorkerOutcome<std::string> outcome) {
                done(outcome.succeeded() ? TestResult(*outcome.value) : TestResult(outcome.error));
            });
        return;
    }
    if (profile.engine == DatabaseEngine::redis) {
        testRedisConnection(profile, password, std::move(done));
        return;
    }
    if (profile.engine != DatabaseEngine::sqlite) {
        done(unsupportedEngine(profile, language_));
        return;
    }
    const std::string path = sqlitePath(profile);
    const std::string missing = t("The database file does not exist: " + path, "Veritabanı dosyası yok: " + path);
    runOnWorker(
        this, nullptr,
        [path, missing, readOnly = profile.readOnly] {
            // A test never creates the file it is asked about.
            if (path != ":memory:" && !std::filesystem::exists(path)) {
                throw DatabaseDriverError::invalidConfiguration(missing);
            }
            SQLiteSession session(path, readOnly);
            const QueryResult result = session.execute("SELECT sqlite_version();");
            session.close();
            if (result.rows.empty() || result.rows.front().values.empty()) {
                return std::string("SQLite 3.x");
            }
            return "SQLite " + result.rows.front().values.front().displayString();
        },
        [done = std::move(done)](WorkerOutcome<std::string> outcome) {
            if (outcome.succeeded()) {
                done(TestResult(*outcome.value));
            } else {
                done(TestResult(outcome.error));
            }
        });
}

} // namespace vorndb
