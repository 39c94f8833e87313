#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vorndb {

// The database product a connection talks to, with its per-engine constants.
enum class DatabaseEngine : std::uint8_t { sqlite, postgresql, mysql, redis, duckdb };

// What a record of a connection holds until it is told its engine.
inline constexpr DatabaseEngine defaultDatabaseEngine = DatabaseEngine::postgresql;

// The five cases in declaration order (the connection editor shows its tiles in this order).
const std::array<DatabaseEngine, 5> &allDatabaseEngines();

// Also the engine's `id`.
std::string_view rawValue(DatabaseEngine engine);
// Exact, case-sensitive match with a raw value.
std::optional<DatabaseEngine> databaseEngineFromRawValue(std::string_view raw);
// The engine names that URLs, connection strings and configuration files use ("pg", "mariadb", ...):
// trimmed, lower-cased, then matched exactly.
std::optional<DatabaseEngine> databaseEngineFromAlias(std::string_view alias);

std::string_view displayName(DatabaseEngine engine);
std::string_view shortTag(DatabaseEngine engine);
std::string_view symbolName(DatabaseEngine engine);
// 0 for the file engines, which have no network port.
std::int64_t defaultPort(DatabaseEngine engine);
std::string_view defaultUsername(DatabaseEngine engine);
// The example a new connection's name field shows, fitting the engine.
std::string_view exampleConnectionName(DatabaseEngine engine);
// The database a server connection without one reaches: PostgreSQL's "postgres", else none.
std::string_view defaultDatabase(DatabaseEngine engine);
bool isFileBased(DatabaseEngine engine);
bool isSQL(DatabaseEngine engine);
bool supportsSSL(DatabaseEngine engine);

void to_json(nlohmann::json &json, const DatabaseEngine &engine);
void from_json(const nlohmann::json &json, DatabaseEngine &engine);

} // namespace vorndb
