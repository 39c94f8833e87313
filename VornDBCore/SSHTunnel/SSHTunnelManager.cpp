/*
 * Keeps at most one registered ssh port-forwarding process per connection id and hands callers the
 * local port that leads to the remote database. A request first looks for a live tunnel, then for
 * a start already in flight, and otherwise starts ssh itself and probes the local port until it
 * accepts a connection. Live tunnels and pending starts sit in two maps guarded by one lock, and a
 * successful start moves from one to the other in a single locked step. Stopping takes entries out
 * under that lock but ends the processes after releasing it. A start stopped midway learns of it
 * through a flag on its pending record.
 */
#include "VornDBCore/SSHTunnel/SSHTunnelManager.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/Models/PathTilde.h"
#include "VornDBCore/SSHTunnel/SSHTunnelProcess.h"
#include "VornKit/Text/UnicodeText.h"
#include "VornKit/Text/Utf8.h"
#include "VornKit/Foundation/VornBinaryLocator.h"
#include "VornKit/Foundation/VornProcessError.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace vorndb {
namespace {

// Owns one descriptor and closes it on every return path of the port helpers. A negative value, as
// a failed socket() gives, is held but not closed; callers test get() for it.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would close the same descriptor twice, and by then the number could belong to another
    // open file.
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Port and address go in network byte order, as the socket calls expect. Port 0 asks bind to pick
// a free port.
sockaddr_in loopback(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Handed to ssh as its own argument, so an option-like or multi-word text could change its command line.
void requireSafeWord(std::string_view text, std::string_view what)
{
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there, so
    // below 0x20, and accented text would count as a control character.
    const bool control = std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
    // A shorter trimmed copy reveals white space at either end; the scan finds spaces in the
    // middle, as in "a b". Tabs and line breaks inside are caught by the control test.
    const bool blank = vorn::UnicodeText::trimmed(text).size() != text.size() ||
                       std::any_of(text.begin(), text.end(), [](char c) { return c == ' '; });
    if (text.starts_with('-') || control || blank) {
        throw DatabaseDriverError::invalidConfiguration(
            std::string(what) + " must not start with \"-\" or hold white space or control characters.");
    }
}

// Sleeps for `pause` unless the stop token fires first; true when it fired.
bool pauseUnlessStopped(std::chrono::milliseconds pause, const std::stop_token &stop)
{
    std::mutex mutex;
    std::condition_variable_any wakeUp;
    std::unique_lock guard(mutex);
    // The predicate is always false, so a spurious wake-up goes back to waiting; only the time-out
    // or the stop token ends the pause. The mutex is local because it guards nothing and is there
    // for the wait's signature.
    wakeUp.wait_for(guard, stop, pause, [] { return false; });
    return stop.stop_requested();
}

} // namespace

SSHTunnelManager::SSHTunnelManager(std::optional<std::filesystem::path> resourceDirectory)
    : resourceDirectory_(std::move(resourceDirectory))
{
}

// Threads still inside ensureTunnel use the lock and the maps, so they must have returned before
// destruction.
SSHTunnelManager::~SSHTunnelManager()
{
    stopAll();
}

SSHTunnelManager::SSHCommand SSHTunnelManager::sshCommand(const SSHTunnelConfig &sshConfig, std::int64_t localPort,
                                                          const std::string &remoteHost, std::int64_t remotePort)
{
    const std::string host(vorn::UnicodeText::trimmed(sshConfig.sshHost));
    if (host.empty()) {
        throw DatabaseDriverError::invalidConfiguration("SSH tunnel host is required.");
    }
    requireSafeWord(host, "The SSH host");
    if (!sshConfig.sshUser.empty()) {
        requireSafeWord(sshConfig.sshUser, "The SSH user");
    }
    SSHCommand command;
    command.remoteHost = remoteHost.empty() ? "127.0.0.1" : remoteHost;
    command.target = sshConfig.sshUser.empty() ? host : sshConfig.sshUser + "@" + host;
    command.arguments = {"-N",
                         "-o",
                         "ExitOnForwardFailure=yes",
                         "-o",
                         "ServerAliveInterval=30",
                         "-o",
                         "ServerAliveCountMax=3",
                         "-o",
                         "BatchMode=yes",
                         "-o",
                         "ConnectTimeout=10",
                         "-p",
                         std::to_string(std::max<std::int64_t>(sshConfig.sshPort, 1)),
                         "-L",
                         "127.0.0.1:" + std::to_string(localPort) + ":" + command.remoteHost + ":" +
                             std::to_string(remotePort)};
    if (sshConfig.identityFilePath) {
        const std::string_view identity = vorn::UnicodeText::trimmed(*sshConfig.identityFilePath);
        if (!identity.empty()) {
            command.arguments.insert(command.arguments.end(), {"-i", expandingTildeInPath(identity)});
        }
    }
    // "--" ends the options, so the target after it is read as a destination. Options must be
    // inserted before this point.
    command.arguments.insert(command.arguments.end(), {"--", command.target});
    return command;
}

// Blocks until the tunnel accepts connections or the start fails. A tunnel already live or
// starting is shared whatever configuration is passed, so changed settings take effect only once
// the old one has been stopped or has died.
ActiveSSHTunnelInfo SSHTunnelManager::ensureTunnel(const UUID &connectionID, const SSHTunnelConfig &sshConfig,
                                                   const std::string &remoteHost, std::int64_t remotePort,
                                                   std::stop_token stop)
{
    std::shared_ptr<PendingStart> pending;
    std::promise<ActiveSSHTunnelInfo> promise;
    bool starter = false;
    {
        std::lock_guard guard(lock_);
        pruneDeadLocked();
        if (auto live = tunnels_.find(connectionID); live != tunnels_.end()) {
            return live->second.info;
        }
        if (auto inFlight = pending_.find(connectionID); inFlight != pending_.end()) {
            pending = inFlight->second;
        } else {
            // Registered under the same lock as the two lookups, so two simultaneous callers
            // cannot both become the starter.
            pending = std::make_shared<PendingStart>();
            pending->outcome = promise.get_future().share();
            pending_[connectionID] = pending;
            starter = true;
        }
    }
    if (!starter) {
        // Waits in short slices to notice this caller's own stop token. Its stop ends only its
        // wait; the start goes on for the others. A failed start rethrows the starter's exception
        // here.
        while (pending->outcome.wait_for(readinessPause) != std::future_status::ready) {
            if (stop.stop_requested()) {
                throw vorn::VornProcessError::cancelled();
            }
        }
        return pending->outcome.get();
    }
    try {
        auto info = startTunnel(connectionID, sshConfig, remoteHost, remotePort, pending, std::move(stop));
        promise.set_value(info);
        return info;
    } catch (...) {
        {
            std::lock_guard guard(lock_);
            // The record is compared as well as the id: stopTunnel may have removed this start and
            // another caller registered a new one under the same id, which must stay.
            if (auto entry = pending_.find(connectionID); entry != pending_.end() && entry->second == pending) {
                pending_.erase(entry);
            }
        }
        // Set after the entry is gone, so a waiter that retries on this failure begins a fresh
        // start instead of finding the failed one.
        promise.set_exception(std::current_exception());
        throw;
    }
}

ActiveSSHTunnelInfo SSHTunnelManager::startTunnel(const UUID &connectionID, const SSHTunnelConfig &sshConfig,
                                                  const std::string &remoteHost, std::int64_t remotePort,
                                                  const std::shared_ptr<PendingStart> &pending, std::stop_token stop)
{
    sshCommand(sshConfig, 0, remoteHost, remotePort); // the configuration's own errors come first
    const auto executable = vorn::VornBinaryLocator::locate("ssh", resourceDirectory_, {});
    if (!executable) {
        throw DatabaseDriverError::invalidConfiguration("System /usr/bin/ssh executable was not found.");
    }
    const std::int64_t localPort = allocateEphemeralLocalPort();
    const SSHCommand command = sshCommand(sshConfig, localPort, remoteHost, remotePort);
    auto process = std::make_shared<SSHTunnelProcess>(*executable, command.arguments);

    // Takes the lock, so the block below that already holds it reads the flag directly.
    const auto abandoned = [&] {
        std::lock_guard guard(lock_);
        return pending->abandoned;
    };
    const auto deadline = std::chrono::steady_clock::now() + readinessTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // Checked before the port, so an ssh that has exited is reported with its own error output
        // instead of running into the time-out.
        if (!process->isRunning()) {
            const std::string tail = process->stderrTail();
            const std::string message = vorn::utf8::isValid(tail) ? std::string(vorn::UnicodeText::trimmed(tail))
                                                                  : "SSH tunnel exited unexpectedly";
            throw DatabaseDriverError::networkError("SSH tunnel failed: " + message);
        }
        if (isPortReady(localPort)) {
            ActiveSSHTunnelInfo info{connectionID, localPort,      command.remoteHost,
                                     remotePort,   command.target, static_cast<std::int32_t>(process->pid())};
            std::lock_guard guard(lock_);
            // Tested under the lock that publishes the tunnel. A stop therefore either comes first
            // and is seen here, or comes later and finds the entry in tunnels_; neither order
            // leaves a process running unregistered.
            if (!pending->abandoned) {
                tunnels_[connectionID] = ManagedTunnel{info, process};
                if (auto entry = pending_.find(connectionID); entry != pending_.end() && entry->second == pending) {
                    pending_.erase(entry);
                }
                return info;
            }
            break;
        }
        if (pauseUnlessStopped(readinessPause, stop) || abandoned()) {
            break;
        }
    }
    // Shared exit for time-out, stop and abandonment. The cause is read again afterwards, so a
    // stop arriving while the process ends still counts as cancelled, not as a time-out.
    process->terminate();
    if (stop.stop_requested() || abandoned()) {
        throw vorn::VornProcessError::cancelled();
    }
    throw DatabaseDriverError::timeout("Timed out waiting for SSH tunnel to " + command.target);
}

std::vector<ActiveSSHTunnelInfo> SSHTunnelManager::activeTunnels()
{
    std::vector<ActiveSSHTunnelInfo> infos;
    {
        std::lock_guard guard(lock_);
        pruneDeadLocked();
        for (const auto &[id, tunnel] : tunnels_) {
            infos.push_back(tunnel.info);
        }
    }
    std::sort(infos.begin(), infos.end(), [](const auto &a, const auto &b) { return a.localPort < b.localPort; });
    return infos;
}

std::optional<std::int64_t> SSHTunnelManager::activeLocalPort(const UUID &connectionID)
{
    std::lock_guard guard(lock_);
    pruneDeadLocked();
    if (auto live = tunnels_.find(connectionID); live != tunnels_.end()) {
        return live->second.info.localPort;
    }
    return std::nullopt;
}

void SSHTunnelManager::stopTunnel(const UUID &connectionID)
{
    std::shared_ptr<SSHTunnelProcess> process;
    {
        std::lock_guard guard(lock_);
        if (auto live = tunnels_.find(connectionID); live != tunnels_.end()) {
            // Moving the process out leaves a null pointer that pruneDeadLocked would dereference,
            // so the entry must be erased before the lock is released.
            process = std::move(live->second.process);
            tunnels_.erase(live);
        }
        if (auto inFlight = pending_.find(connectionID); inFlight != pending_.end()) {
            // The starter keeps its own reference to the record, so it still sees the flag after
            // the entry is erased, then ends its process and throws cancelled.
            inFlight->second->abandoned = true;
            pending_.erase(inFlight);
        }
    }
    // Done without the lock, so other connections are not held up while ssh shuts down.
    if (process) {
        process->terminate();
    }
}

void SSHTunnelManager::stopAll()
{
    std::vector<std::shared_ptr<SSHTunnelProcess>> processes;
    {
        std::lock_guard guard(lock_);
        for (auto &[id, tunnel] : tunnels_) {
            processes.push_back(std::move(tunnel.process));
        }
        tunnels_.clear();
        for (auto &[id, start] : pending_) {
            start->abandoned = true;
        }
        pending_.clear();
    }
    // Signal all first, so their grace periods run side by side.
    for (const auto &process : processes) {
        process->requestTermination();
    }
    for (const auto &process : processes) {
        process->terminate();
    }
}

// The caller holds lock_. Nothing watches for ssh exiting; dead entries go when a lookup, listing
// or new request calls this.
void SSHTunnelManager::pruneDeadLocked()
{
    std::erase_if(tunnels_, [](const auto &entry) { return !entry.second.process->isRunning(); });
}

// Binds to port 0, reads back the number the system chose and closes the socket on return, which
// frees the port for ssh to bind.
std::int64_t SSHTunnelManager::allocateEphemeralLocalPort()
{
    const Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) {
        throw DatabaseDriverError::networkError("Unable to create socket for ephemeral port allocation.");
    }
    sockaddr_in address = loopback(0);
    if (::bind(socket.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        throw DatabaseDriverError::networkError("Unable to bind ephemeral local port.");
    }
    socklen_t length = sizeof address;
    if (::getsockname(socket.get(), reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        throw DatabaseDriverError::networkError("Unable to read assigned ephemeral port.");
    }
    return ntohs(address.sin_port);
}

bool SSHTunnelManager::isPortReady(std::int64_t port)
{
    // Must precede the narrowing cast below, where 65536 would wrap to 0.
    if (port < 0 || port > 65535) {
        return false;
    }
    const Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.get() < 0) {
        return false;
    }
    const sockaddr_in address = loopback(static_cast<std::uint16_t>(port));
    if (::connect(socket.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
        return true;
    }
    // A non-blocking connect normally reports EINPROGRESS while the handshake runs; any other
    // error is final.
    if (errno != EINPROGRESS) {
        return false;
    }
    pollfd entry{socket.get(), POLLOUT, 0};
    // Zero means the probe timed out and -1 that poll failed; both count as not ready, and
    // startTunnel tries again after its pause.
    if (::poll(&entry, 1, static_cast<int>(probeTimeout.count())) <= 0) {
        return false;
    }
    int error = 0;
    socklen_t length = sizeof error;
    // A refused connection also wakes poll, so the socket's pending error decides: 0 means
    // connected.
    return ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

} // namespace vorndb
