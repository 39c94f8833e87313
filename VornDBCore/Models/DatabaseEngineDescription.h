#pragma once

#include "VornDBCore/Models/DatabaseEngine.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vorndb {

// What the core knows of one engine as data: its names and defaults, and the facts of its SQL the
// tools write by. Each engine's description is in a file of its own; describe() is the one lookup.
struct DatabaseEngineDescription {
    std::string_view rawValue{};
    std::string_view displayName{};
    std::string_view shortTag{};
    std::string_view symbolName{};
    std::int64_t defaultPort = 0;
    std::string_view defaultUsername{};
    std::string_view defaultDatabase{};
    bool isFileBased = false;
    bool isSQL = false;
    bool supportsSSL = false;
    std::string_view exampleName{};
    // Names URLs, connection strings and configuration files use for it, lower case.
    std::span<const std::string_view> aliases{};
    // A file engine's files end in these (without the dot, lower case): what a dropped or chosen file opens as.
    std::span<const std::string_view> fileExtensions{};

    // Equal, or both NULL, with the blanks around it.
    std::string_view nullSafeEquals{};
    // Floating-point column types as the catalogue names them (lower case): whole names, and name starts.
    std::span<const std::string_view> floatTypeNames{};
    std::span<const std::string_view> floatTypePrefixes{};
    // The statements that open a transaction of staged changes, each on its own line.
    std::span<const std::string_view> transactionOpening{};
    // An INSERT of a row of defaults: what follows the table's name.
    std::string_view defaultRowValues{};
    // Staged values are bound as parameters, not written as literals (the engine runs in process).
    bool bindsValues = false;
    // A blob literal: the hexadecimal digits between these.
    std::string_view blobLiteralOpen{};
    std::string_view blobLiteralClose{};

    // Served in process: the driver, named where an install hint goes, and the engine's own command-line
    // client, which discovery looks for.
    std::string_view builtInDriver{};
    std::string_view builtInDriverLabel{}; // as the driver list names it
    std::span<const std::string_view> ownClientNames{};
    // The Turkish of the install hint where it is words rather than a command to type.
    std::string_view installHintTurkish{};

    // Discovery's guesses: the ports a local server of the engine listens on, and the name it is listed
    // under with the port after it.
    std::span<const std::int64_t> localPorts{};
    std::string_view localServerName{};
    // The server's own user is the account's name (a local PostgreSQL is set up so), else defaultUsername.
    bool localUserIsAccount = false;
    // Databases are picked by number rather than by name (Redis' SELECT).
    bool numberedDatabases = false;
};

const DatabaseEngineDescription &describe(DatabaseEngine engine);

// The file engine whose files end in `extension` (without the dot, in any ASCII case); none for another.
std::optional<DatabaseEngine> databaseEngineForFileExtension(std::string_view extension);

// Each defined in the engine's own file.
const DatabaseEngineDescription &sqliteDescription();
const DatabaseEngineDescription &postgreSQLDescription();
const DatabaseEngineDescription &mySQLDescription();
const DatabaseEngineDescription &redisDescription();
const DatabaseEngineDescription &duckDBDescription();

} // namespace vorndb
