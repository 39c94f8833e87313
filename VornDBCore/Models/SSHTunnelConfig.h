#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace vorndb {

// The SSH tunnel part of a connection profile. The default value is "no tunnel".
struct SSHTunnelConfig {
    bool isEnabled = false;
    std::string sshHost{}; // a host name, an address or an SSH client host alias
    std::int64_t sshPort = 22;
    std::string sshUser{}; // empty: the SSH client's default
    std::optional<std::string> identityFilePath{};
    std::optional<std::string> passphraseKeyID{}; // stored, compared and written; read by nothing

    // "user@host:port" ("host:port" without a user); empty when disabled or the host is blank.
    std::string summary() const;

    bool operator==(const SSHTunnelConfig &) const = default;
};

void to_json(nlohmann::json &json, const SSHTunnelConfig &tunnel);
void from_json(const nlohmann::json &json, SSHTunnelConfig &tunnel);

} // namespace vorndb
