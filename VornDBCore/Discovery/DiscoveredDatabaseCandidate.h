#pragma once

#include "VornDBCore/Models/DatabaseConnectionProfile.h"
#include "VornDBCore/Models/DatabaseEngine.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vorndb {

// A database found on this machine by a discovery source: a local port or a project's ".env" file.
struct DiscoveredDatabaseCandidate {
    std::string id{};     // identity within one discovery result
    std::string source{}; // "Local Port", "VornServe", "Herd Folder", "Workspace" or "Sites Folder"
    std::string name{};
    DatabaseEngine engine = defaultDatabaseEngine;
    std::string host{};
    std::int64_t port = 0;
    std::string database{};
    std::string username{};
    std::optional<std::string> filePath{};
    std::optional<std::string> passwordHint{}; // a password from the project's settings; never logged
    std::optional<std::string> projectDirectory{};

    // The designed initialiser's arguments: the id, port and user name may be absent.
    struct Parameters {
        std::optional<std::string> id{};
        std::string source{};
        std::string name{};
        DatabaseEngine engine = defaultDatabaseEngine;
        std::string host{};
        std::optional<std::int64_t> port{};
        std::string database{};
        std::optional<std::string> username{};
        std::optional<std::string> filePath{};
        std::optional<std::string> passwordHint{};
        std::optional<std::string> projectDirectory{};
    };
    // An absent port or user name takes the engine's default. An absent id becomes
    // "source:engine:filePath" when there is a file, else "source:engine:host:port/database", so the
    // same database found twice by one source gets the same id.
    static DiscoveredDatabaseCandidate make(Parameters parameters);

    // A new local profile with a fresh id. The password stays out of it: with a password hint the
    // profile names its keychain account ("conn-<id>"), where the importer stores the hint.
    DatabaseConnectionProfile toConnectionProfile() const;

    bool operator==(const DiscoveredDatabaseCandidate &) const = default;
};

} // namespace vorndb
