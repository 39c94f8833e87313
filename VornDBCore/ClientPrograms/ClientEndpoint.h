#pragma once

#include "VornDBCore/Models/DatabaseConnectionProfile.h"
#include "VornDBCore/SSHTunnel/ServerEndpoint.h"

#include <optional>
#include <string>

namespace vorndb {

// Who a client run logs in as and where it goes, given once to each call of the driver. The password
// reaches the client through its environment, never its command line.
struct ClientEndpoint {
    DatabaseConnectionProfile profile;
    std::optional<std::string> password{};
    // The server as it is reached when not at the profile's own host and port (a tunnel's loopback end).
    std::optional<ServerEndpoint> server{};

    ServerEndpoint resolvedServer() const { return server ? *server : ServerEndpoint::direct(profile); }
    bool operator==(const ClientEndpoint &) const = default;
};

} // namespace vorndb
