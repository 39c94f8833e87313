/*
 * Builds the record of a found database from loosely filled parameters, and turns such a record
 * into a connection profile. Defaults for id, port and user name are settled once, in make, so the
 * conversion can copy those fields as they are. Each conversion draws a new random id, so
 * converting one candidate twice gives two separate profiles.
 */
#include "VornDBCore/Discovery/DiscoveredDatabaseCandidate.h"

#include <chrono>

namespace vorndb {

DiscoveredDatabaseCandidate DiscoveredDatabaseCandidate::make(Parameters p)
{
    const std::int64_t port = p.port.value_or(defaultPort(p.engine));
    std::string id;
    if (p.id) {
        id = std::move(*p.id);
    } else {
        id = p.source + ":" + std::string(rawValue(p.engine)) + ":";
        id += p.filePath ? *p.filePath : p.host + ":" + std::to_string(port) + "/" + p.database;
    }
    return DiscoveredDatabaseCandidate{
        .id = std::move(id),
        .source = std::move(p.source),
        .name = std::move(p.name),
        .engine = p.engine,
        .host = std::move(p.host),
        .port = port,
        .database = std::move(p.database),
        .username = p.username ? std::move(*p.username) : std::string(defaultUsername(p.engine)),
        .filePath = std::move(p.filePath),
        .passwordHint = std::move(p.passwordHint),
        .projectDirectory = std::move(p.projectDirectory),
    };
}

DatabaseConnectionProfile DiscoveredDatabaseCandidate::toConnectionProfile() const
{
    const UUID profileID = UUID::random();
    std::optional<std::string> passwordKeyID;
    // An empty hint counts as no password, and the profile then names no key.
    if (passwordHint && !passwordHint->empty()) {
        passwordKeyID = "conn-" + profileID.lowercasedUUIDString();
    }
    return DatabaseConnectionProfile{
        .id = profileID,
        .name = name,
        .engine = engine,
        .environment = EnvironmentTag::local,
        .host = host,
        .port = port,
        .database = database,
        .username = username,
        .filePath = filePath,
        .passwordKeyID = std::move(passwordKeyID),
        .useSSL = false,
        .redisDBIndex = 0,
        .readOnly = false,
        .sshTunnel = SSHTunnelConfig{},
        .lastConnectedAt = std::nullopt,
        .createdAt = std::chrono::system_clock::now(),
    };
}

} // namespace vorndb
