#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace vorndb {

struct ResolvedAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_UNSPEC;
};

// What a lookup found: getaddrinfo's status (0 when it found addresses) and the addresses.
struct NameLookupAnswer {
    int status = 0;
    std::vector<ResolvedAddress> addresses;
};

// The system's lookup of a host name (files, DNS, ...) for a TCP port.
NameLookupAnswer systemNameLookup(const std::string &host, const std::string &service);

using NameResolver = std::function<NameLookupAnswer(const std::string &host, const std::string &service)>;

// Looks `host` up on the program's executor and waits for the answer until `deadline`, until
// `cancelFd` (when not -1) is readable, or until a quit drops the lookup; none in those cases. A
// lookup cannot be bounded or stopped once it runs, so one whose caller gave up finishes by itself,
// holding nothing of the caller; one not started yet by then is skipped.
std::optional<NameLookupAnswer> lookUpName(const std::string &host, const std::string &service,
                                           std::chrono::steady_clock::time_point deadline, int cancelFd,
                                           const NameResolver &resolver = systemNameLookup);

} // namespace vorndb
