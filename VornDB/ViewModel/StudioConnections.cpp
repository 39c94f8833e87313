#include "VornDB/ViewModel/StudioConnections.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/RedisRESPDriver/RedisClient.h"
#include "VornDBCore/SSHTunnel/ServerEndpoint.h"
#include "VornDBCore/Session/ReadOnlySessionGate.h"
#include "VornDBCore/Store/ConnectionStore.h"
#include "VornDBCore/Store/SecretRedactor.h"
#include "VornKit/Suite/VornSuiteTelemetryBus.h"

#include <algorithm>
#include <unistd.h>

namespace vorndb {

namespace {

constexpr double redisTimeoutSeconds = 10;

// A client through the resolved endpoint, connected, authenticated and on its database. Through a
// tunnel the address is a loopback one, so TLS checks the certificate against the profile's own host.
std::shared_ptr<RedisClient> openRedisClient(SSHTunnelManager &tunnels, const DatabaseConnectionProfile &profile,
                                             const std::optional<std::string> &password,
                                             const std::optional<UUID> &tunnelID = std::nullopt)
{
    const auto endpoint = ServerEndpoint::resolve(tunnels, profile, tunnelID);
    RedisTLSSettings tls;
    if (profile.sshTunnel.isEnabled) {
        tls.serverName = ServerEndpoint::direct(profile).host;
    }
    auto client = std::make_shared<RedisClient>(endpoint.host, endpoint.port, profile.useSSL, redisTimeoutSeconds, tls);
    client->connect();
    if (password && !password->empty()) {
        client->auth(profile.username, *password);
    }
    if (profile.redisDBIndex >= 1) {
        client->select(profile.redisDBIndex);
    }
    // The console's rating asks the server what each command does; read at once, the live rating has it too.
    try {
        client->loadCommandTable();
    } catch (const DatabaseDriverError &error) {
        if (error.kind() != DatabaseDriverError::Kind::queryFailed) {
            throw;
        }
    }
    return client;
}

} // namespace

StudioConnections::StudioConnections(StudioContext &context, Neighbours neighbours, QObject *parent)
    : QObject(parent), context_(context), neighbours_(std::move(neighbours))
{
    QObject::connect(&context_, &StudioContext::tunnelsChanged, this, &StudioConnections::connectionStateChanged);
    if (!context_.settingsLoaded()) {
        context_.whenSettingsLoaded([this] { emit connectionsChanged(); });
    }
}

std::optional<ActiveSSHTunnelInfo> StudioConnections::activeTunnelForCurrentConnection() const
{
    const auto &active = context_.activeConnectionID();
    if (!active) {
        return std::nullopt;
    }
    const auto &tunnels = context_.activeTunnels();
    const auto found = std::find_if(tunnels.begin(), tunnels.end(),
                                    [&](const auto &tunnel) { return tunnel.connectionID == *active; });
    return found == tunnels.end() ? std::nullopt : std::optional(*found);
}

void StudioConnections::resetWorkspace()
{
    neighbours_.resetWorkspaces();
}

void StudioConnections::endConnect()
{
    connectsInFlight_ = std::max(0, connectsInFlight_ - 1);
    isConnecting_ = connectsInFlight_ > 0;
    if (!isConnecting_) {
        connectionStatusText_.clear();
    }
    emit connectionStateChanged();
}

void StudioConnections::connect(const DatabaseConnectionProfile &profile, Done done)
{
    connectOpening(profile, true, std::move(done));
}

void StudioConnections::askBeforeLeaving(std::function<void()> leave, std::function<void()> stay)
{
    if (!neighbours_.askBeforeLeaving) {
        return leave();
    }
    neighbours_.askBeforeLeaving(std::move(leave), std::move(stay));
}

void StudioConnections::connectOpening(const DatabaseConnectionProfile &profile, bool mayCreateFile, Done done)
{
    // A connect that succeeds drops the staged edits of the connection shown: asked first.
    askBeforeLeaving([this, profile, mayCreateFile, done] { openConnection(profile, mayCreateFile, done); },
                     [done] { callDone(done); });
}

void StudioConnections::openConnection(const DatabaseConnectionProfile &profile, bool mayCreateFile, Done done)
{
    ++connectsInFlight_;
    isConnecting_ = true;
    connectionStatusText_ = context_.t("Connecting to " + profile.name + "\u2026", profile.name + " bağlanıyor\u2026");
    context_.outdateRequests(); // whatever an earlier connection still delivers now belongs to nothing shown
    // The workspaces keep showing the connection that stays active until the new one is open: a connect
    // that fails leaves that one whole, its header, schema, page and staged edits alike.
    emit connectionStateChanged();
    const Ticket ticket = context_.ticketFor(profile);

    if (profile.engine == DatabaseEngine::redis) {
        connectRedis(profile, ticket, std::move(done));
        return;
    }
    connectSession(profile, ticket, mayCreateFile, std::move(done));
}

void StudioConnections::connectSession(const DatabaseConnectionProfile &profile, const Ticket &ticket,
                                       bool mayCreateFile, Done done)
{
    // The keyring is read here, on the worker, once per connect; the session keeps the secret.
    // The new session is opened before the profile's old one is closed, so a failed re-connect leaves
    // the previous connection working as it was.
    const DatabaseSessionFactory::OpenOptions options{.createMissingFile = mayCreateFile,
                                                      .language = context_.language()};
    auto passwordMissing = std::make_shared<bool>(false); // written on the worker before the outcome lands
    runOnWorker(
        this, nullptr,
        [store = &context_.store(), opener = context_.sessionOpener(), factory = context_.sessionFactory(), profile,
         options, passwordMissing] {
            const bool usesPassword = DatabaseSessionFactory::usesPassword(profile.engine);
            const auto password = usesPassword ? store->loadPassword(profile) : std::nullopt;
            *passwordMissing = usesPassword && profile.passwordKeyID.has_value() && !password;
            // Whoever opened it, a read-only profile's session is reached only through its gate.
            return ReadOnlySessionGate::guard(
                opener ? opener(profile, password, options) : factory->open(profile, password, options), profile);
        },
        [this, profile, ticket, passwordMissing,
         done = std::move(done)](WorkerOutcome<std::shared_ptr<DatabaseSession>> outcome) mutable {
            context_.refreshActiveTunnels();
            if (!outcome.succeeded()) {
                // A tunnel that came up stays until disconnect, deletion or termination.
                failConnect(profile, outcome.error, *passwordMissing, std::move(done));
                return;
            }
            auto session = *outcome.value;
            auto strand = session->servesOverlappingCalls() ? nullptr : std::make_shared<SerialStrand>();
            if (!context_.isLatest(ticket)) { // a later connect or a disconnect took over
                session->close();
                endConnect();
                callDone(done);
                return;
            }
            resetWorkspace();
            context_.addSession(profile.id, {std::move(session), std::move(strand)});
            context_.setWorkspaceMode(WorkspaceMode::data);
            finishConnect(profile, ticket, std::move(done));
        });
}

void StudioConnections::connectRedis(const DatabaseConnectionProfile &profile, const Ticket &ticket, Done done)
{
    // The new client is made before the profile's old one is closed, so a failed re-connect leaves
    // the previous connection working as it was.
    auto strand = std::make_shared<SerialStrand>();
    auto passwordMissing = std::make_shared<bool>(false); // written on the worker before the outcome lands
    runOnWorker(
        this, strand,
        [tunnels = context_.sharedTunnelManager(), store = &context_.store(), profile, passwordMissing] {
            // The keyring is read here, on the worker, once per connect.
            const auto password = store->loadPassword(profile);
            *passwordMissing = profile.passwordKeyID.has_value() && !password;
            auto client = openRedisClient(*tunnels, profile, password);
            client->ping();
            return client;
        },
        [this, profile, ticket, strand, passwordMissing,
         done = std::move(done)](WorkerOutcome<std::shared_ptr<RedisClient>> outcome) mutable {
            context_.refreshActiveTunnels();
            if (!outcome.succeeded()) {
                failConnect(profile, outcome.error, *passwordMissing, std::move(done));
                return;
            }
            if (!context_.isLatest(ticket)) {
                (*outcome.value)->disconnect();
                endConnect();
                return callDone(done);
            }
            resetWorkspace();
            context_.addRedisClient(profile.id, {*outcome.value, strand});
            context_.setWorkspaceMode(WorkspaceMode::redis);
            finishConnect(profile, ticket, std::move(done));
        });
}

void StudioConnections::finishConnect(const DatabaseConnectionProfile &profile, const Ticket &ticket, Done done)
{
    context_.setActiveConnectionID(profile.id);
    auto &profiles = context_.profiles();
    const auto listed =
        std::find_if(profiles.begin(), profiles.end(), [&](const auto &entry) { return entry.id == profile.id; });
    if (listed != profiles.end()) {
        listed->lastConnectedAt = std::chrono::system_clock::now();
        emit connectionsChanged();
        context_.persistConnections();
    }
    publishLiveActivityTile();
    context_.logger().log(vorn::VornLogLevel::info, "connection",
                          "Connected to " + profile.name + " (" + std::string(displayName(profile.engine)) + ")");
    emit connectionStateChanged();

    auto announce = [this, profile, ticket, done = std::move(done)] {
        if (context_.isLatest(ticket)) {
            context_.showToast(context_.t("Connected to " + profile.name, profile.name + " bağlantısı kuruldu"), false);
        }
        endConnect();
        callDone(done);
    };
    if (context_.hasRedisClient(profile.id)) {
        neighbours_.loadRedisKeys(std::move(announce));
    } else {
        neighbours_.loadSchema(std::move(announce));
    }
}

void StudioConnections::failConnect(const DatabaseConnectionProfile &profile, const std::exception_ptr &error,
                                    bool passwordMissing, Done done)
{
    FailureDescription failure = FailureDescription::ofConnect(error, profile.name, context_.language());
    context_.logger().log(vorn::VornLogLevel::error, "connection",
                          "Connection failed for " + profile.name + ": " +
                              SecretRedactor::redactServerMessage(failure.joined()));
    if (passwordMissing) {
        // The client's complaint (no password supplied, authentication failed) only follows from this.
        failure = {
            context_.t("The keyring no longer holds the password of '" + profile.name + "'. Enter it to connect.",
                       "Anahtarlık artık '" + profile.name + "' parolasını tutmuyor. Bağlanmak için parolayı girin."),
            failure.joined()};
    }
    context_.showFailure(failure);
    endConnect();
    if (passwordMissing) {
        emit storedPasswordMissing(profile);
    }
    callDone(done);
}

void StudioConnections::disconnectCurrent()
{
    askBeforeLeaving([this] { closeActiveConnection(); });
}

void StudioConnections::closeActiveConnection()
{
    const auto active = context_.activeConnectionID();
    if (!active) {
        return;
    }
    context_.closeSession(*active);
    context_.closeRedisClient(*active);
    context_.tunnelManager().stopTunnel(*active);
    context_.refreshActiveTunnels();
    context_.outdateRequests();
    context_.setActiveConnectionID(std::nullopt);
    resetWorkspace();
    emit connectionStateChanged();
    publishLiveActivityTile();
}

void StudioConnections::prepareForTermination()
{
    // Tunnels first: a client run still going through one fails at once instead of holding the wait.
    context_.tunnelManager().stopAll();
    context_.closeSessions();
    context_.closeRedisClients();

    context_.outdateRequests();
    context_.persistence().flush(std::chrono::milliseconds(terminationWaitMilliseconds));
    // The closes above and client runs still in flight get a bounded time; a worker may have started a
    // tunnel meanwhile, so the tunnels are stopped once more after it.
    (void)waitForWorkers(std::chrono::milliseconds(terminationWaitMilliseconds));
    context_.tunnelManager().stopAll();
    context_.refreshActiveTunnels();
    // After any tile still waiting to be written, so none comes back; on the calling thread when the
    // executor takes no more work.
    const auto clear = [] { vorn::VornSuiteTelemetryBus::shared().clearLiveTile(vorn::VornSuiteApp::vornDB); };
    const auto cleared = tileWrites_->executorStrand()->post(clear);
    if (!cleared.waitFor(std::chrono::milliseconds(terminationWaitMilliseconds)) || cleared.wasDropped()) {
        clear();
    }
}

void StudioConnections::saveConnection(const DatabaseConnectionProfile &profile,
                                       const std::optional<std::string> &password, bool updatePassword, Done done)
{
    if (!updatePassword) {
        putSavedConnection(profile, {});
        return callDone(done);
    }
    // The keyring may wait on the user (an unlock prompt): it is written on a worker, and the profile is listed
    // once it knows whether its password was kept.
    struct Kept {
        DatabaseConnectionProfile profile;
        KeyringFailure keyringFailure;
    };
    runOnWorker(
        this, context_.keyringWrites(),
        [store = &context_.store(), profile, password] {
            Kept kept{profile, {}};
            if (password && !password->empty()) {
                DatabaseConnectionProfile withAccount = profile;
                withAccount.passwordKeyID = profile.effectiveKeychainAccount();
                try {
                    store->savePassword(*password, withAccount);
                    kept.profile = withAccount;
                } catch (const std::exception &error) { // the profile keeps the account it had
                    kept.keyringFailure = {error.what(), false};
                }
            } else {
                try {
                    store->deletePassword(profile);
                    kept.profile.passwordKeyID.reset();
                } catch (const std::exception &error) {
                    // A password it had stays in the keyring, and the profile still points at it; one it never
                    // had is nothing left behind (a keyring-less desktop refuses every removal).
                    if (profile.passwordKeyID) {
                        kept.keyringFailure = {error.what(), true};
                    }
                }
            }
            return kept;
        },
        [this, done = std::move(done)](WorkerOutcome<Kept> outcome) {
            if (outcome.succeeded()) {
                putSavedConnection(outcome.value->profile, outcome.value->keyringFailure);
            }
            callDone(done);
        });
}

void StudioConnections::putSavedConnection(const DatabaseConnectionProfile &saved, const KeyringFailure &keyringFailure)
{
    auto &profiles = context_.profiles();
    const auto listed =
        std::find_if(profiles.begin(), profiles.end(), [&](const auto &entry) { return entry.id == saved.id; });
    if (listed != profiles.end()) {
        *listed = saved;
    } else {
        profiles.insert(profiles.begin(), saved);
    }
    emit connectionsChanged();
    context_.persistConnections();
    if (keyringFailure.reason) {
        const std::string &reason = *keyringFailure.reason;
        const bool removing = keyringFailure.removing;
        // The keyring's own reason stays behind the sentence.
        context_.showToast(
            context_.t("Saved connection '" + saved.name + "', but " +
                           (removing ? "its old password could not be removed from the keyring."
                                     : "the password could not be stored in the keyring."),
                       "'" + saved.name + "' bağlantısı kaydedildi, ancak " +
                           (removing ? "eski parolası anahtarlıktan silinemedi." : "parola anahtarlığa yazılamadı.")),
            true, reason);
        return;
    }
    context_.showToast(
        context_.t("Saved connection '" + saved.name + "'", "'" + saved.name + "' bağlantısı kaydedildi"), false);
}

void StudioConnections::addConnection(const DatabaseConnectionProfile &profile)
{
    auto &profiles = context_.profiles();
    profiles.insert(profiles.begin(), profile);
    emit connectionsChanged();
    context_.persistConnections();
}

void StudioConnections::deleteConnection(const DatabaseConnectionProfile &listed)
{
    const DatabaseConnectionProfile profile = listed; // a caller may hand in the entry erased below
    if (context_.activeConnectionID() != profile.id) {
        return removeConnection(profile);
    }
    askBeforeLeaving([this, profile] {
        // The profile may have become inactive while the question was up.
        if (context_.activeConnectionID() == profile.id) {
            closeActiveConnection();
        }
        removeConnection(profile);
    });
}

void StudioConnections::removeConnection(const DatabaseConnectionProfile &profile)
{
    context_.closeRedisClient(profile.id); // nothing could reach it once its profile is gone
    context_.tunnelManager().stopTunnel(profile.id);
    context_.refreshActiveTunnels();
    forgetPassword(profile);
    std::erase_if(context_.profiles(), [&](const auto &entry) { return entry.id == profile.id; });
    emit connectionsChanged();
    context_.persistConnections();
    context_.showToast(context_.t("Deleted '" + profile.name + "'", "'" + profile.name + "' silindi"), false);
}

void StudioConnections::forgetPassword(const DatabaseConnectionProfile &profile)
{
    runOnWorker(
        this, context_.keyringWrites(),
        [store = &context_.store(), profile] {
            store->deletePassword(profile);
            return true;
        },
        [this, name = profile.name, hadPassword = profile.passwordKeyID.has_value()](WorkerOutcome<bool> outcome) {
            if (outcome.succeeded()) {
                return;
            }
            const FailureDescription reason = context_.describeFailure(outcome.error);
            context_.logger().log(vorn::VornLogLevel::error, "keyring",
                                  "The password of the deleted connection " + name +
                                      " stays in the keyring: " + reason.joined());
            if (hadPassword) { // a keyring-less desktop refuses removals of passwords that were never there
                context_.showToast(context_.t("The password of '" + name + "' could not be removed from the keyring.",
                                              "'" + name + "' parolası anahtarlıktan silinemedi."),
                                   true, reason.detail.empty() ? reason.summary : reason.detail);
            }
        });
}

void StudioConnections::testConnection(const DatabaseConnectionProfile &profile,
                                       const std::optional<std::string> &password, std::function<void(TestResult)> done)
{
    if (profile.engine == DatabaseEngine::redis) {
        testRedisConnection(profile, password, std::move(done));
        return;
    }
    runOnWorker(
        this, nullptr,
        [factory = context_.sessionFactory(), profile, password, language = context_.language()] {
            return factory->test(profile, password, language);
        },
        [done = std::move(done)](WorkerOutcome<std::string> outcome) {
            done(outcome.succeeded() ? TestResult(*outcome.value) : TestResult(outcome.error));
        });
}

void StudioConnections::testConnectionWithStoredPassword(const DatabaseConnectionProfile &profile,
                                                         const DatabaseConnectionProfile &stored,
                                                         const std::string &fallback,
                                                         std::function<void(TestResult)> done)
{
    runOnWorker(
        this, context_.keyringWrites(),
        [store = &context_.store(), stored, fallback] { return store->loadPassword(stored).value_or(fallback); },
        [this, profile, done = std::move(done)](WorkerOutcome<std::string> outcome) mutable {
            if (!outcome.succeeded()) {
                done(TestResult(outcome.error));
                return;
            }
            testConnection(profile, *outcome.value, std::move(done));
        });
}

void StudioConnections::checkStoredPassword(const DatabaseConnectionProfile &stored, std::function<void(bool)> done)
{
    if (!stored.passwordKeyID) {
        done(false);
        return;
    }
    runOnWorker(
        this, context_.keyringWrites(),
        [store = &context_.store(), stored] { return store->loadPassword(stored).has_value(); },
        [done = std::move(done)](WorkerOutcome<bool> outcome) { done(outcome.value.value_or(false)); });
}

void StudioConnections::testRedisConnection(const DatabaseConnectionProfile &profile,
                                            const std::optional<std::string> &password,
                                            std::function<void(TestResult)> done)
{
    runOnWorker(
        this, nullptr,
        [tunnels = context_.sharedTunnelManager(), profile, password] {
            // The test's tunnel lives under an id of its own, so it never disturbs the profile's open one.
            const UUID tunnelID = UUID::random();
            try {
                const auto client = openRedisClient(*tunnels, profile, password, tunnelID);
                const std::string reply = client->ping();
                client->disconnect();
                tunnels->stopTunnel(tunnelID);
                return "Redis " + reply;
            } catch (...) {
                tunnels->stopTunnel(tunnelID);
                throw;
            }
        },
        [done = std::move(done)](WorkerOutcome<std::string> outcome) {
            done(outcome.succeeded() ? TestResult(*outcome.value) : TestResult(outcome.error));
        });
}

void StudioConnections::publishLiveActivityTile()
{
    context_.refreshActiveTunnels(); // a tunnel may have ended on its own since the last action
    const auto active = context_.activeConnection();
    const auto tunnels = context_.activeTunnels().size();
    vorn::VornLiveActivityTile tile;
    tile.app = vorn::VornSuiteApp::vornDB;
    tile.timestamp = std::chrono::system_clock::now();
    tile.senderPID = ::getpid();
    tile.titleEN = "VornDB Studio";
    tile.titleTR = "VornDB Stüdyo";
    tile.primaryMetric = active ? active->name : context_.t("Idle", "Hazır");
    tile.secondaryMetric =
        tunnels == 0 ? std::to_string(context_.profiles().size()) + " DBs" : std::to_string(tunnels) + " SSH";
    tile.tone = vorn::VornLiveActivityTile::Tone::neutral;
    if (active) {
        switch (active->environment) {
        case EnvironmentTag::local: tile.tone = vorn::VornLiveActivityTile::Tone::success; break;
        case EnvironmentTag::staging: tile.tone = vorn::VornLiveActivityTile::Tone::active; break;
        case EnvironmentTag::production: tile.tone = vorn::VornLiveActivityTile::Tone::warning; break;
        }
    }
    tile.priority = active ? 55 : 20;
    // The write ends with an fsync: milliseconds the GUI thread does not wait for.
    tileWrites_->post([tile] { vorn::VornSuiteTelemetryBus::shared().publishLiveTile(tile, false); });
}

} // namespace vorndb
