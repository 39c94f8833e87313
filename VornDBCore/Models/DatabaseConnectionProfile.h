#pragma once

#include "VornDBCore/Models/DatabaseEngine.h"
#include "VornDBCore/Models/EnvironmentTag.h"
#include "VornDBCore/Models/SSHTunnelConfig.h"
#include "VornDBCore/Models/StoreDate.h"
#include "VornDBCore/Models/UUID.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace vorndb {

// One saved connection. The password is never part of it: it lives in the keychain under
// `effectiveKeychainAccount()`.
struct DatabaseConnectionProfile {
    UUID id{};
    std::string name{};
    DatabaseEngine engine = defaultDatabaseEngine;
    EnvironmentTag environment = EnvironmentTag::local;
    std::string host{};     // empty: "127.0.0.1" wherever an endpoint is formed
    std::int64_t port = 0;  // below 1: the engine's default port there
    std::string database{}; // empty: none
    std::string username{};
    std::optional<std::string> filePath{}; // the file of the file engines
    std::optional<std::string> passwordKeyID{};
    bool useSSL = false;
    std::int64_t redisDBIndex = 0;
    bool readOnly = false;
    SSHTunnelConfig sshTunnel{};
    std::optional<Date> lastConnectedAt{};
    Date createdAt{};

    // The designed initialiser's arguments: the port and user name may be absent.
    struct Parameters {
        UUID id{};
        std::string name{};
        DatabaseEngine engine = defaultDatabaseEngine;
        EnvironmentTag environment = EnvironmentTag::local;
        std::string host{};
        std::optional<std::int64_t> port{};
        std::string database{};
        std::optional<std::string> username{};
        std::optional<std::string> filePath{};
        std::optional<std::string> passwordKeyID{};
        bool useSSL = false;
        std::int64_t redisDBIndex = 0;
        bool readOnly = false;
        SSHTunnelConfig sshTunnel{};
        std::optional<Date> lastConnectedAt{};
        Date createdAt{};
    };
    // An absent port or user name takes the engine's default; a negative Redis index becomes 0.
    // Everything else is stored unchanged. (Reading JSON applies none of this.)
    static DatabaseConnectionProfile make(Parameters parameters);

    // `passwordKeyID` when present (even empty), else "conn-" and the lower-case id.
    std::string effectiveKeychainAccount() const;
    // Where the profile points: "~/data/app.sqlite", ":memory:", "127.0.0.1:6379/db2", "db:5432/shop".
    std::string endpointSummary() const;

    bool operator==(const DatabaseConnectionProfile &) const = default;
};

void to_json(nlohmann::json &json, const DatabaseConnectionProfile &profile);
void from_json(const nlohmann::json &json, DatabaseConnectionProfile &profile);

} // namespace vorndb
