/*
 * Builds connection profiles from loosely filled parameters, derives the keychain account and
 * endpoint text from them, and converts them to and from JSON. make() settles missing values once,
 * while from_json takes the stored fields as they are. For that reason endpointSummary() checks
 * host and port again rather than relying on how the profile was built.
 */
#include "VornDBCore/Models/DatabaseConnectionProfile.h"

#include "VornDBCore/Models/DatabaseEngineDescription.h"
#include "VornDBCore/Models/ModelJSON.h"
#include "VornDBCore/Models/PathTilde.h"

#include <algorithm>

namespace vorndb {

// Only an absent port or user name is replaced: a port passed as 0 stays 0, and an empty user name
// stays empty. A Redis index of -3 is stored as 0.
DatabaseConnectionProfile DatabaseConnectionProfile::make(Parameters p)
{
    const DatabaseEngine engine = p.engine;
    return DatabaseConnectionProfile{
        .id = p.id,
        .name = std::move(p.name),
        .engine = engine,
        .environment = p.environment,
        .host = std::move(p.host),
        .port = p.port.value_or(defaultPort(engine)),
        .database = std::move(p.database),
        .username = p.username ? std::move(*p.username) : std::string(defaultUsername(engine)),
        .filePath = std::move(p.filePath),
        .passwordKeyID = std::move(p.passwordKeyID),
        .useSSL = p.useSSL,
        .redisDBIndex = std::max<std::int64_t>(p.redisDBIndex, 0),
        .readOnly = p.readOnly,
        .sshTunnel = std::move(p.sshTunnel),
        .lastConnectedAt = p.lastConnectedAt,
        .createdAt = p.createdAt,
    };
}

std::string DatabaseConnectionProfile::effectiveKeychainAccount() const
{
    if (passwordKeyID) {
        return *passwordKeyID;
    }
    // This string is the key a password is looked up by, so changing the prefix or the letter case
    // would leave passwords stored under the former name unfound.
    return "conn-" + id.lowercasedUUIDString();
}

std::string DatabaseConnectionProfile::endpointSummary() const
{
    // File engines return before host and port are looked at; a missing path and an empty one both
    // read as an in-memory database.
    if (isFileBased(engine)) {
        if (filePath && !filePath->empty()) {
            return abbreviatingWithTildeInPath(*filePath);
        }
        return ":memory:";
    }
    std::string summary =
        (host.empty() ? std::string("127.0.0.1") : host) + ":" + std::to_string(port < 1 ? defaultPort(engine) : port);
    // A numbered engine shows its index even when it is 0, as "/db0", and its database name is
    // ignored. Elsewhere an empty name adds no slash.
    if (describe(engine).numberedDatabases) {
        summary += "/db" + std::to_string(redisDBIndex);
    } else if (!database.empty()) {
        summary += "/" + database;
    }
    return summary;
}

// The key names are the stored format and must match those in from_json.
void to_json(nlohmann::json &json, const DatabaseConnectionProfile &profile)
{
    json = nlohmann::json::object();
    json["id"] = profile.id;
    json["name"] = profile.name;
    json["engine"] = profile.engine;
    json["environment"] = profile.environment;
    json["host"] = profile.host;
    json["port"] = profile.port;
    json["database"] = profile.database;
    json["username"] = profile.username;
    modeljson::putOptional(json, "filePath", profile.filePath);
    modeljson::putOptional(json, "passwordKeyID", profile.passwordKeyID);
    json["useSSL"] = profile.useSSL;
    json["redisDBIndex"] = profile.redisDBIndex;
    json["readOnly"] = profile.readOnly;
    json["sshTunnel"] = profile.sshTunnel;
    modeljson::putOptional(json, "lastConnectedAt", profile.lastConnectedAt);
    json["createdAt"] = storeDateJSON(profile.createdAt);
}

void from_json(const nlohmann::json &json, DatabaseConnectionProfile &profile)
{
    using namespace modeljson;
    // The new profile is complete before it is assigned, so an exception while a field is read
    // leaves the caller's profile as it was.
    profile = DatabaseConnectionProfile{
        .id = required<UUID>(json, "id"),
        .name = required<std::string>(json, "name"),
        .engine = required<DatabaseEngine>(json, "engine"),
        .environment = required<EnvironmentTag>(json, "environment"),
        .host = required<std::string>(json, "host"),
        .port = required<std::int64_t>(json, "port"),
        .database = required<std::string>(json, "database"),
        .username = required<std::string>(json, "username"),
        .filePath = optional<std::string>(json, "filePath"),
        .passwordKeyID = optional<std::string>(json, "passwordKeyID"),
        .useSSL = required<bool>(json, "useSSL"),
        .redisDBIndex = required<std::int64_t>(json, "redisDBIndex"),
        .readOnly = required<bool>(json, "readOnly"),
        .sshTunnel = required<SSHTunnelConfig>(json, "sshTunnel"),
        .lastConnectedAt = optional<Date>(json, "lastConnectedAt"),
        .createdAt = required<Date>(json, "createdAt"),
    };
}

} // namespace vorndb
