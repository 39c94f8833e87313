/*
 * Works out the address a database client connects to, first from the profile alone and then,
 * where a tunnel applies, by replacing it with the tunnel's local port.
 */
#include "VornDBCore/SSHTunnel/ServerEndpoint.h"

#include "VornDBCore/SSHTunnel/SSHTunnelManager.h"

namespace vorndb {

ServerEndpoint ServerEndpoint::direct(const DatabaseConnectionProfile &profile)
{
    return ServerEndpoint{profile.host.empty() ? std::string("127.0.0.1") : profile.host,
                          profile.port >= 1 ? profile.port : defaultPort(profile.engine)};
}

ServerEndpoint ServerEndpoint::resolve(SSHTunnelManager &tunnels, const DatabaseConnectionProfile &profile,
                                       const std::optional<UUID> &tunnelID)
{
    const ServerEndpoint endpoint = direct(profile);
    if (!profile.sshTunnel.isEnabled || isFileBased(profile.engine)) {
        return endpoint;
    }
    const auto tunnel =
        tunnels.ensureTunnel(tunnelID.value_or(profile.id), profile.sshTunnel, endpoint.host, endpoint.port);
    return ServerEndpoint{"127.0.0.1", tunnel.localPort};
}

} // namespace vorndb
