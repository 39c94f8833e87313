/*
 * Supplies the constant description of MySQL and MariaDB, whose lists are namespace-level arrays
 * so that they last as long as the record.
 */
#include "VornDBCore/Models/DatabaseEngineDescription.h"

namespace vorndb {
namespace {

constexpr std::string_view aliases[] = {"mysql", "mariadb", "mysql2"};
// "float", "float(7,4)", "double", "double unsigned", ...
constexpr std::string_view floatTypePrefixes[] = {"float", "double"};
constexpr std::string_view transactionOpening[] = {"START TRANSACTION;"};
// 3306 is the server's standard port and also the default below.
constexpr std::int64_t localPorts[] = {3306, 3307};

} // namespace

const DatabaseEngineDescription &mySQLDescription()
{
    // Built at compile time and shared by all callers. A field not named here, such as the default
    // database, keeps the struct's own default. The blob parts enclose hex digits: bytes 01 FF
    // become X'01FF'.
    static constexpr DatabaseEngineDescription description{
        .rawValue = "mysql",
        .displayName = "MySQL / MariaDB",
        .shortTag = "MYSQL",
        .symbolName = "externaldrive.connected.to.line.below.fill",
        .defaultPort = 3306,
        .defaultUsername = "root",
        .isFileBased = false,
        .isSQL = true,
        .supportsSSL = true,
        .exampleName = "My Production MariaDB",
        .aliases = aliases,
        .nullSafeEquals = " <=> ",
        .floatTypePrefixes = floatTypePrefixes,
        .transactionOpening = transactionOpening,
        .defaultRowValues = " () VALUES ();",
        .bindsValues = false,
        .blobLiteralOpen = "X'",
        .blobLiteralClose = "'",
        .localPorts = localPorts,
        .localServerName = "Local MySQL / MariaDB",
    };
    return description;
}

} // namespace vorndb
