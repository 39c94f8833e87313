// Where a server is reached, and the command-line client engines' connect.
#include "VornDB/ViewModel/DBStudioViewModel.h"

#include "VornDBCore/Store/ConnectionStore.h"

namespace vorndb {

DBStudioViewModel::Endpoint DBStudioViewModel::directEndpoint(const DatabaseConnectionProfile &profile)
{
    return Endpoint{profile.host.empty() ? std::string("127.0.0.1") : profile.host,
                    profile.port >= 1 ? profile.port : defaultPort(profile.engine)};
}

DBStudioViewModel::Endpoint DBStudioViewModel::resolveEndpoint(SSHTunnelManager &tunnels,
                                                               const DatabaseConnectionProfile &profile,
                                                               const std::optional<UUID> &tunnelID)
{
    const Endpoint direct = directEndpoint(profile);
    const bool fileBased = profile.engine == DatabaseEngine::sqlite || profile.engine == DatabaseEngine::duckdb;
    if (!profile.sshTunnel.isEnabled || fileBased) {
        return direct;
    }
    const auto tunnel =
        tunnels.ensureTunnel(tunnelID.value_or(profile.id), profile.sshTunnel, direct.host, direct.port);
    return Endpoint{"127.0.0.1", tunnel.localPort};
}

void DBStudioViewModel::refreshActiveTunnels()
{
    auto tunnels = tunnelManager_->activeTunnels();
    if (tunnels != activeTunnels_) {
        activeTunnels_ = std::move(tunnels);
        emit connectionStateChanged();
    }
}

bool DBStudioViewModel::usesCLIDriver(DatabaseEngine engine)
{
    return engine == DatabaseEngine::postgresql || engine == DatabaseEngine::mysql || engine == DatabaseEngine::duckdb;
}

std::optional<std::string> DBStudioViewModel::passwordFor(const DatabaseConnectionProfile &profile) const
{
    return store_.loadPassword(profile); // none when absent or when the keyring cannot be reached
}

DBStudioViewModel::CLIAccess DBStudioViewModel::cliAccess(const DatabaseConnectionProfile &profile) const
{
    return CLIAccess{cliDriver_, tunnelManager_, profile, passwordFor(profile)};
}

void DBStudioViewModel::connectThroughClient(const DatabaseConnectionProfile &profile, const Ticket &ticket, Done done)
{
    // The client holds no connection: a connect is a probe through the endpoint every later call resolves.
    runOnWorker(
        this, nullptr,
        [access = cliAccess(profile)] {
            const Endpoint endpoint = access.endpoint();
            return access.driver->testConnection(access.profile, access.password, endpoint.host, endpoint.port);
        },
        [this, profile, ticket, done = std::move(done)](WorkerOutcome<std::string> outcome) mutable {
            refreshActiveTunnels();
            if (!outcome.succeeded()) {
                // A tunnel that came up stays until disconnect, deletion or termination.
                failConnect(profile, outcome.error, std::move(done));
                return;
            }
            if (ticket.generation != generation_) { // a later connect or a disconnect took over
                endConnect();
                callDone(done);
                return;
            }
            workspaceMode_ = WorkspaceMode::data;
            emit workspaceModeChanged();
            finishConnect(profile, ticket, std::move(done));
        });
}

} // namespace vorndb
