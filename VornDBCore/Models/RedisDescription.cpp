#include "VornDBCore/Models/DatabaseEngineDescription.h"

namespace vorndb {
namespace {

constexpr std::string_view aliases[] = {"redis", "rediss", "valkey"};
constexpr std::string_view transactionOpening[] = {"BEGIN TRANSACTION;"};
constexpr std::string_view ownClientNames[] = {"redis-cli", "valkey-cli"};
constexpr std::int64_t localPorts[] = {6379};

} // namespace

// Not SQL: its SQL facts are the neutral forms a preview of staged text shows.
const DatabaseEngineDescription &redisDescription()
{
    static constexpr DatabaseEngineDescription description{
        .rawValue = "redis",
        .displayName = "Redis",
        .shortTag = "REDIS",
        .symbolName = "bolt.horizontal.circle.fill",
        .defaultPort = 6379,
        .isFileBased = false,
        .isSQL = false,
        .supportsSSL = true,
        .exampleName = "My Production Redis",
        .aliases = aliases,
        .nullSafeEquals = " IS NOT DISTINCT FROM ",
        .transactionOpening = transactionOpening,
        .defaultRowValues = " DEFAULT VALUES;",
        .bindsValues = false,
        .blobLiteralOpen = "'",
        .blobLiteralClose = "'",
        .builtInDriver = "Built-in native RESP driver",
        .builtInDriverLabel = "RESP2/RESP3 (Native socket client)",
        .ownClientNames = ownClientNames,
        .installHintTurkish = "Yerleşik yerel RESP sürücüsü",
        .localPorts = localPorts,
        .localServerName = "Local Redis / Valkey",
        .numberedDatabases = true,
    };
    return description;
}

} // namespace vorndb
