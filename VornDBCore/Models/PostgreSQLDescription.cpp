/*
 * Supplies the constant description of PostgreSQL, whose lists are namespace-level arrays so that
 * they last as long as the record.
 */
#include "VornDBCore/Models/DatabaseEngineDescription.h"

namespace vorndb {
namespace {

constexpr std::string_view aliases[] = {"postgres", "postgresql", "pgsql", "pg"};
// Whole type names: float4 is PostgreSQL's other name for real, and float8 for double precision.
constexpr std::string_view floatTypeNames[] = {"real", "double precision", "float4", "float8"};
// Text literals keep backslashes as they are; that holds only while this setting is on.
constexpr std::string_view transactionOpening[] = {"BEGIN TRANSACTION;", "SET standard_conforming_strings = on;"};
// 5432 is the server's standard port and also the default below.
constexpr std::int64_t localPorts[] = {5432, 5433};

} // namespace

const DatabaseEngineDescription &postgreSQLDescription()
{
    // Built at compile time and shared by all callers. Designated initialisers must keep the order
    // in which the struct declares its fields. The blob parts enclose hex digits: bytes 01 FF
    // become decode('01FF', 'hex').
    static constexpr DatabaseEngineDescription description{
        .rawValue = "postgresql",
        .displayName = "PostgreSQL",
        .shortTag = "PG",
        .symbolName = "server.rack",
        .defaultPort = 5432,
        .defaultUsername = "postgres",
        .defaultDatabase = "postgres",
        .isFileBased = false,
        .isSQL = true,
        .supportsSSL = true,
        .exampleName = "My Production Postgres",
        .aliases = aliases,
        .nullSafeEquals = " IS NOT DISTINCT FROM ",
        .floatTypeNames = floatTypeNames,
        .transactionOpening = transactionOpening,
        .defaultRowValues = " DEFAULT VALUES;",
        .bindsValues = false,
        .blobLiteralOpen = "decode('",
        .blobLiteralClose = "', 'hex')",
        .localPorts = localPorts,
        .localServerName = "Local PostgreSQL",
        .localUserIsAccount = true,
    };
    return description;
}

} // namespace vorndb
