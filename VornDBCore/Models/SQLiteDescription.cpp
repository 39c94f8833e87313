#include "VornDBCore/Models/DatabaseEngineDescription.h"

namespace vorndb {
namespace {

constexpr std::string_view aliases[] = {"sqlite", "sqlite3", "db"};
constexpr std::string_view fileExtensions[] = {"sqlite", "sqlite3", "db"};
constexpr std::string_view transactionOpening[] = {"BEGIN TRANSACTION;"};
constexpr std::string_view ownClientNames[] = {"sqlite3"};

} // namespace

const DatabaseEngineDescription &sqliteDescription()
{
    static constexpr DatabaseEngineDescription description{
        .rawValue = "sqlite",
        .displayName = "SQLite",
        .shortTag = "SQLITE",
        .symbolName = "cylinder.split.1x2.fill",
        .defaultPort = 0,
        .isFileBased = true,
        .isSQL = true,
        .supportsSSL = false,
        .exampleName = "My Local SQLite",
        .aliases = aliases,
        .fileExtensions = fileExtensions,
        .nullSafeEquals = " IS ",
        .transactionOpening = transactionOpening,
        .defaultRowValues = " DEFAULT VALUES;",
        .bindsValues = true,
        .blobLiteralOpen = "X'",
        .blobLiteralClose = "'",
        .builtInDriver = "Built-in SQLite3 library",
        .builtInDriverLabel = "libsqlite3 (Native C-API)",
        .ownClientNames = ownClientNames,
    };
    return description;
}

} // namespace vorndb
