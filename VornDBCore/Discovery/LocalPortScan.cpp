// Database servers listening on the well-known local ports.
#include "VornDBCore/Discovery/LocalDatabaseDiscoveryService.h"

#include "VornDBCore/Models/DatabaseEngineDescription.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <netdb.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vorndb {
namespace {

using Clock = std::chrono::steady_clock;

// Must stay numeric: numericAddress refuses a name such as "localhost", and then no port would
// count as open.
constexpr std::string_view kLoopback = "127.0.0.1";
constexpr std::string_view kSource = "Local Port";

std::string accountShortName()
{
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system sets no limit; the fixed size is used then.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd *result = nullptr;
    // A user id without an entry is reported as success with a null result, so both have to be
    // checked. The empty name returned then makes localPortTable use the engine's default user.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || result == nullptr ||
        result->pw_name == nullptr) {
        return {};
    }
    // pw_name points into buffer, so it is copied into the returned string before buffer goes
    // away.
    return result->pw_name;
}

// A probe's socket, closed exactly once whatever the outcome.
class ProbeSocket {
public:
    // Takes ownership of the descriptor; index is the port's position in the list given to
    // probeTCPPorts.
    ProbeSocket(int fd, std::size_t index) : fd_(fd), index_(index) {}
    // Leaves -1 behind, which the destructor skips, so only one object closes the descriptor.
    ProbeSocket(ProbeSocket &&other) noexcept : fd_(std::exchange(other.fd_, -1)), index_(other.index_) {}
    // Swapping hands the old descriptor to the other object, which closes it when destroyed. It
    // also makes assigning an object to itself harmless, which the compaction in probeTCPPorts
    // relies on.
    ProbeSocket &operator=(ProbeSocket &&other) noexcept
    {
        std::swap(fd_, other.fd_);
        std::swap(index_, other.index_);
        return *this;
    }
    ProbeSocket(const ProbeSocket &) = delete;
    ProbeSocket &operator=(const ProbeSocket &) = delete;
    ~ProbeSocket()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    int fd() const { return fd_; }
    std::size_t index() const { return index_; }

    // Connected, and not to itself: on loopback a connection from an ephemeral port to the same
    // port number can open to its own socket when nothing listens there.
    bool isConnectedToServer() const
    {
        // A non-blocking connect leaves its result in SO_ERROR: 0 for success, otherwise the error
        // number, such as ECONNREFUSED.
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            return false;
        }
        // Zeroed so that bytes the calls leave unwritten are equal in both when they are compared
        // below.
        sockaddr_storage local{}, peer{};
        socklen_t localLength = sizeof local, peerLength = sizeof peer;
        if (::getsockname(fd_, reinterpret_cast<sockaddr *>(&local), &localLength) != 0 ||
            ::getpeername(fd_, reinterpret_cast<sockaddr *>(&peer), &peerLength) != 0) {
            return false;
        }
        return localLength != peerLength || std::memcmp(&local, &peer, localLength) != 0;
    }

private:
    int fd_;
    std::size_t index_;
};

// The port goes in network byte order. Every family other than AF_INET is handled as IPv6.
void setPort(sockaddr_storage &address, std::uint16_t port)
{
    if (address.ss_family == AF_INET) {
        reinterpret_cast<sockaddr_in &>(address).sin_port = htons(port);
    } else {
        reinterpret_cast<sockaddr_in6 &>(address).sin6_port = htons(port);
    }
}

// Only numeric addresses: a name lookup could block past the time-out.
std::optional<std::pair<sockaddr_storage, socklen_t>> numericAddress(const std::string &host)
{
    // Zeroed hints leave the family open, so IPv4 and IPv6 literals are both accepted.
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    std::pair<sockaddr_storage, socklen_t> address{};
    // Copied by value, so the result stays valid after the list is freed.
    std::memcpy(&address.first, found->ai_addr, found->ai_addrlen);
    address.second = found->ai_addrlen;
    ::freeaddrinfo(found);
    return address;
}

} // namespace

std::vector<LocalDatabaseDiscoveryService::PortTableRow> LocalDatabaseDiscoveryService::localPortTable()
{
    return localPortTable(accountShortName());
}

std::vector<LocalDatabaseDiscoveryService::PortTableRow>
LocalDatabaseDiscoveryService::localPortTable(std::string_view accountName)
{
    std::vector<PortTableRow> rows;
    for (const DatabaseEngine engine : allDatabaseEngines()) {
        const DatabaseEngineDescription &description = describe(engine);
        // The account name replaces the default user only for engines whose description asks for
        // it, and only when it is not empty.
        const std::string user = description.localUserIsAccount && !accountName.empty()
                                     ? std::string(accountName)
                                     : std::string(description.defaultUsername);
        for (const std::int64_t port : description.localPorts) {
            rows.push_back(
                {port, engine, std::string(description.localServerName) + " (" + std::to_string(port) + ")", user});
        }
    }
    return rows;
}

std::vector<DiscoveredDatabaseCandidate> LocalDatabaseDiscoveryService::scanLocalPorts(double timeoutSeconds) const
{
    return scanLocalPorts(timeoutSeconds, localPortTable());
}

std::vector<DiscoveredDatabaseCandidate>
LocalDatabaseDiscoveryService::scanLocalPorts(double timeoutSeconds, const std::vector<PortTableRow> &table) const
{
    std::vector<std::int64_t> ports;
    ports.reserve(table.size());
    for (const PortTableRow &row : table) {
        ports.push_back(row.port);
    }
    // The answers are matched to rows by position: open[i] belongs to table[i]. Ports must
    // therefore be collected in table order with none left out.
    const std::vector<bool> open = probeTCPPorts(std::string(kLoopback), ports, timeoutSeconds);

    std::vector<DiscoveredDatabaseCandidate> candidates;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (!open[i]) {
            continue;
        }
        const PortTableRow &row = table[i];
        candidates.push_back(DiscoveredDatabaseCandidate::make({
            .source = std::string(kSource),
            .name = row.name,
            .engine = row.engine,
            .host = std::string(kLoopback),
            .port = row.port,
            .database = std::string(defaultDatabase(row.engine)),
            .username = row.username,
        }));
    }
    // Stable, so rows that share a port keep their table order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto &a, const auto &b) { return a.port < b.port; });
    return candidates;
}

std::vector<bool> LocalDatabaseDiscoveryService::probeTCPPorts(const std::string &host,
                                                               const std::vector<std::int64_t> &ports,
                                                               double timeoutSeconds)
{
    // Starts all false, so every early exit still returns one answer per port.
    std::vector<bool> ready(ports.size(), false);
    const auto address = numericAddress(host);
    if (!address) {
        return ready;
    }
    // Not finite or negative: no wait at all; beyond a day: a day, which keeps the deadline representable.
    const auto timeout = std::chrono::duration<double>(
        std::isfinite(timeoutSeconds) ? std::clamp(timeoutSeconds, 0.0, 24.0 * 60 * 60) : 0.0);
    const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);

    // Every connection is started before any is waited for, so the probes share one time-out.
    std::vector<ProbeSocket> pending;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        // Non-blocking, so connect returns at once instead of holding up the ports after it.
        // Close-on-exec keeps the descriptor out of programs started meanwhile. If no socket can
        // be had, the port stays false.
        const int fd = ::socket(address->first.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            continue;
        }
        // The probe owns fd from here on, so a connection refused at once is closed at the end of
        // this pass.
        ProbeSocket probe(fd, i);
        sockaddr_storage target = address->first;
        // Without the clamp the cast would wrap: 70000 would probe port 4464 instead of 65535.
        setPort(target, static_cast<std::uint16_t>(std::clamp<std::int64_t>(ports[i], 0, 65535)));
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&target), address->second) == 0) {
            ready[i] = probe.isConnectedToServer();
        } else if (errno == EINPROGRESS) {
            pending.push_back(std::move(probe));
        }
    }

    std::vector<pollfd> polled;
    while (!pending.empty()) {
        // Rounded up so that 0.4 ms left waits 1 ms instead of ending early. With a time-out of 0
        // the loop stops here, and only connections that opened at once count. A day is 86,400,000
        // ms, which fits poll's int.
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (remaining.count() <= 0) {
            break;
        }
        // Rebuilt each round because pending shrinks: polled[k] must describe pending[k].
        polled.clear();
        for (const ProbeSocket &probe : pending) {
            polled.push_back({probe.fd(), POLLOUT, 0});
        }
        const int count = ::poll(polled.data(), polled.size(), static_cast<int>(remaining.count()));
        // An interrupting signal is no failure: no probe is taken as finished, and the next round
        // waits for whatever time is left.
        if (count < 0 && errno != EINTR) {
            break;
        }
        // A probe whose connection finished, either way, has its answer and its socket closed here.
        std::size_t kept = 0;
        for (std::size_t k = 0; k < pending.size(); ++k) {
            if (count > 0 && polled[k].revents != 0) {
                // Being ready to write only means the attempt has ended, so the socket is still
                // asked whether it reached a server.
                ready[pending[k].index()] = (polled[k].revents & POLLERR) == 0 && pending[k].isConnectedToServer();
            } else {
                // Moves unfinished probes forward by swapping. With A, B, C pending and A
                // finished, the order becomes B, A, C and then B, C, A.
                pending[kept++] = std::move(pending[k]);
            }
        }
        // The finished probes have been swapped to the tail; erasing them runs their destructors,
        // which close the sockets.
        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(kept), pending.end());
    }
    return ready; // probes still pending have timed out; their sockets close here
}

} // namespace vorndb
