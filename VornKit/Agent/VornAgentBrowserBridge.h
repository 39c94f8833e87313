#pragma once

#include "VornKit/Agent/VornAgentBrowserError.h"
#include "VornKit/Platform/HttpSession.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace vorn {

// Client of the local agent browser's JSON API on 127.0.0.1. Authenticated requests carry the token
// of ~/.vornagentbrowser/token, read anew for every request, and go only to a port that a socket of
// this user listens on. Calls block; safe from several threads.
class VornAgentBrowserBridge : public std::enable_shared_from_this<VornAgentBrowserBridge> {
public:
    static constexpr int defaultPort = 47891;
    static constexpr std::size_t minimumTokenCharacters = 16;

    struct Health {
        bool running = false;
        std::optional<std::string> version;
        bool operator==(const Health &) const = default;
    };

    // Port 47891 in the default folder over the shared HTTP session, made on first use.
    static std::shared_ptr<VornAgentBrowserBridge> shared();
    // Without a folder, ".vornagentbrowser" in the home folder.
    static std::shared_ptr<VornAgentBrowserBridge>
    create(int port = defaultPort, std::optional<std::filesystem::path> baseDirectory = std::nullopt,
           std::shared_ptr<HttpSession> session = HttpSession::shared());

    int port() const { return port_; }
    const std::filesystem::path &baseDirectoryURL() const { return baseDirectory_; }
    std::filesystem::path tokenFileURL() const { return baseDirectory_ / "token"; }

    // Only from a regular file of this user that others cannot write, of at least 16 characters trimmed.
    std::optional<std::string> readToken() const;
    // Never throws.
    Health checkHealth() const;
    // The answer object. Throws VornAgentBrowserError, HttpTransportError and the JSON writer's errors.
    nlohmann::json call(std::string path, const std::string &method, const std::optional<nlohmann::json> &body,
                        double timeoutSeconds, std::stop_token stop = {}) const;
    // Opens the address in a throw-away profile and returns its compact text. Once the open call
    // succeeded, the profile is released on a detached worker whatever happens next.
    std::string ephemeralWebLookup(const std::string &url, const std::string &agentId, std::stop_token stop = {});
    // Never throws.
    bool openExternalLink(const std::string &url, const std::string &agentId, bool bringToFront);

    VornAgentBrowserBridge(const VornAgentBrowserBridge &) = delete;
    VornAgentBrowserBridge &operator=(const VornAgentBrowserBridge &) = delete;

private:
    VornAgentBrowserBridge(int port, std::filesystem::path baseDirectory, std::shared_ptr<HttpSession> session);

    std::string baseAddress() const;
    void scheduleRelease(const std::string &agentId);

    const int port_;
    const std::filesystem::path baseDirectory_;
    const std::shared_ptr<HttpSession> session_;
};

namespace agent {

// True when a socket listening on 127.0.0.1:port (or on every address) exists and every such socket
// belongs to `uid`, read from /proc/net/tcp and /proc/net/tcp6 (or their texts when given, for tests).
bool loopbackListenerBelongsTo(int port, unsigned uid);
bool loopbackListenerBelongsTo(int port, unsigned uid, const std::string &tcpTable, const std::string &tcp6Table);

} // namespace agent
} // namespace vorn
