#pragma once

#include "VornDBCore/Models/UUID.h"

#include <cstdint>
#include <string>

namespace vorndb {

// One live tunnel. No ordering and no JSON form.
struct ActiveSSHTunnelInfo {
    UUID connectionID{};         // the profile's id; also the record's identity
    std::int64_t localPort = 0;  // on 127.0.0.1, leading to the server
    std::string remoteHost{};    // the database host as the SSH server sees it
    std::int64_t remotePort = 0; // the database port as the SSH server sees it
    std::string sshTarget{};     // "user@host" or "host", as handed to ssh
    std::int32_t pid = 0;        // the ssh process

    const UUID &id() const { return connectionID; }

    bool operator==(const ActiveSSHTunnelInfo &) const = default;
};

} // namespace vorndb
