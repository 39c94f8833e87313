#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vorndb {

// A host block of the user's SSH client configuration, offered to fill in an SSH tunnel.
struct SSHConfigHostSuggestion {
    std::string alias{};    // the first pattern of the "Host" line
    std::string hostName{}; // "HostName", or the alias when the block has none
    std::string user{};     // empty when the block names none
    std::int64_t port = 22;
    std::optional<std::string> identityFile{}; // with a leading "~" expanded

    // The alias; two blocks with the same alias give two suggestions with the same id.
    const std::string &id() const { return alias; }

    bool operator==(const SSHConfigHostSuggestion &) const = default;
};

} // namespace vorndb
