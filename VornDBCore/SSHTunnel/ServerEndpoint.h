#pragma once

#include "VornDBCore/Models/DatabaseConnectionProfile.h"
#include "VornDBCore/Models/UUID.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vorndb {

class SSHTunnelManager;

// Where a database server is reached: the profile's host and port, or the loopback end of its tunnel.
struct ServerEndpoint {
    std::string host;
    std::int64_t port = 0;
    bool operator==(const ServerEndpoint &) const = default;

    // The profile's own host and port, without a tunnel: 127.0.0.1 for no host, the engine's default
    // port for none.
    static ServerEndpoint direct(const DatabaseConnectionProfile &profile);
    // The direct endpoint, or, for a server engine with an enabled tunnel, the loopback end of the tunnel
    // kept under `tunnelID` (the profile's id by default), reused when alive and opened otherwise. Blocks
    // while a tunnel starts.
    static ServerEndpoint resolve(SSHTunnelManager &tunnels, const DatabaseConnectionProfile &profile,
                                  const std::optional<UUID> &tunnelID = std::nullopt);
};

} // namespace vorndb
