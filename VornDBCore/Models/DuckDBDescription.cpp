/*
 * Supplies the DuckDB constants that describe() hands out. The arrays stand outside the function
 * because the description holds spans, which point at their elements without owning them.
 */
#include "VornDBCore/Models/DatabaseEngineDescription.h"

namespace vorndb {
namespace {

constexpr std::string_view aliases[] = {"duckdb", "duck"};
constexpr std::string_view fileExtensions[] = {"duckdb"};
constexpr std::string_view floatTypeNames[] = {"float", "real", "float4"};
constexpr std::string_view transactionOpening[] = {"BEGIN TRANSACTION;"};

} // namespace

const DatabaseEngineDescription &duckDBDescription()
{
    // Static, so the returned reference stays valid. Fields not named here keep the struct's
    // defaults, such as an empty user name and no local ports. With the blob pieces below, the
    // digits 01FF are written as from_hex('01FF').
    static constexpr DatabaseEngineDescription description{
        .rawValue = "duckdb",
        .displayName = "DuckDB",
        .shortTag = "DUCKDB",
        .symbolName = "bird.fill",
        .defaultPort = 0,
        .isFileBased = true,
        .isSQL = true,
        .supportsSSL = false,
        .exampleName = "My Local DuckDB",
        .aliases = aliases,
        .fileExtensions = fileExtensions,
        .nullSafeEquals = " IS NOT DISTINCT FROM ",
        .floatTypeNames = floatTypeNames,
        .transactionOpening = transactionOpening,
        .defaultRowValues = " DEFAULT VALUES;",
        .bindsValues = false,
        .blobLiteralOpen = "from_hex('",
        .blobLiteralClose = "')",
        .installHintTurkish = "duckdb komut satırı programını kendi sürüm sayfasından indirin",
    };
    return description;
}

} // namespace vorndb
