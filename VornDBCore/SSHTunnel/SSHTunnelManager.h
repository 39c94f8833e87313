#pragma once

#include "VornDBCore/Models/SSHTunnelConfig.h"
#include "VornDBCore/Models/UUID.h"
#include "VornDBCore/SSHTunnel/ActiveSSHTunnelInfo.h"
#include "VornKit/Platform/XdgPaths.h"

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace vorndb {

class SSHTunnelProcess;

// Gives a connection a local port on 127.0.0.1 that leads to its database server through one long-lived
// `ssh -N -L` process, at most one per connection id. One manager serves the whole program; every
// member may be called from any thread. Failures are DatabaseDriverError (invalidConfiguration,
// networkError, timeout), std::system_error when ssh cannot start, and VornProcessError::cancelled when
// the caller's stop token fires. Destroying the manager stops every tunnel it holds.
class SSHTunnelManager {
public:
    static constexpr std::chrono::milliseconds readinessTimeout{4500};
    static constexpr std::chrono::milliseconds readinessPause{120};
    static constexpr std::chrono::milliseconds probeTimeout{250};

    // `resourceDirectory` is where an ssh shipped with the program would be looked for first.
    explicit SSHTunnelManager(
        std::optional<std::filesystem::path> resourceDirectory = vorn::XdgPaths::resourceDirectory());
    ~SSHTunnelManager();
    SSHTunnelManager(const SSHTunnelManager &) = delete;
    SSHTunnelManager &operator=(const SSHTunnelManager &) = delete;

    // The live tunnel of the connection, reused whatever the other arguments, or a new one. A second call
    // for the same connection while a start is in flight waits for it and shares its outcome.
    ActiveSSHTunnelInfo ensureTunnel(const UUID &connectionID, const SSHTunnelConfig &sshConfig,
                                     const std::string &remoteHost, std::int64_t remotePort, std::stop_token stop = {});
    // Sorted by local port.
    std::vector<ActiveSSHTunnelInfo> activeTunnels();
    std::optional<std::int64_t> activeLocalPort(const UUID &connectionID);
    // Forget the tunnel and end its process: SIGTERM, SIGKILL after a grace period, reaped before return.
    // A start in flight for the connection is abandoned and its process ended.
    void stopTunnel(const UUID &connectionID);
    void stopAll();

    // A port on 127.0.0.1 that was free a moment ago.
    static std::int64_t allocateEphemeralLocalPort();

    // The ssh command line and target for a tunnel; validates the host and user.
    struct SSHCommand {
        std::vector<std::string> arguments;
        std::string target;
        std::string remoteHost;
        bool operator==(const SSHCommand &) const = default;
    };
    static SSHCommand sshCommand(const SSHTunnelConfig &sshConfig, std::int64_t localPort,
                                 const std::string &remoteHost, std::int64_t remotePort);

private:
    struct ManagedTunnel {
        ActiveSSHTunnelInfo info;
        std::shared_ptr<SSHTunnelProcess> process;
    };
    struct PendingStart {
        std::shared_future<ActiveSSHTunnelInfo> outcome;
        bool abandoned = false;
    };

    ActiveSSHTunnelInfo startTunnel(const UUID &connectionID, const SSHTunnelConfig &sshConfig,
                                    const std::string &remoteHost, std::int64_t remotePort,
                                    const std::shared_ptr<PendingStart> &pending, std::stop_token stop);
    void pruneDeadLocked();
    static bool isPortReady(std::int64_t port);

    std::optional<std::filesystem::path> resourceDirectory_;
    std::mutex lock_;
    std::map<UUID, ManagedTunnel> tunnels_;
    std::map<UUID, std::shared_ptr<PendingStart>> pending_;
};

} // namespace vorndb
