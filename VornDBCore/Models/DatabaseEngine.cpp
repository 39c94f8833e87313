#include "VornDBCore/Models/DatabaseEngine.h"

#include "VornDBCore/Models/ModelJSON.h"
#include "VornKit/Text/UnicodeText.h"

#include <string>

namespace vorndb {
namespace {

struct EngineTraits {
    std::string_view rawValue;
    std::string_view displayName;
    std::string_view shortTag;
    std::string_view symbolName;
    std::int64_t defaultPort;
    std::string_view defaultUsername;
    std::string_view defaultDatabase;
    bool isFileBased;
    bool isSQL;
    bool supportsSSL;
    std::string_view exampleName;
};

constexpr std::array<EngineTraits, 5> kTraits = {{
    {"sqlite", "SQLite", "SQLITE", "cylinder.split.1x2.fill", 0, "", "", true, true, false, "My Local SQLite"},
    {"postgresql", "PostgreSQL", "PG", "server.rack", 5432, "postgres", "postgres", false, true, true,
     "My Production Postgres"},
    {"mysql", "MySQL / MariaDB", "MYSQL", "externaldrive.connected.to.line.below.fill", 3306, "root", "", false, true,
     true, "My Production MariaDB"},
    {"redis", "Redis", "REDIS", "bolt.horizontal.circle.fill", 6379, "", "", false, false, true, "My Production Redis"},
    {"duckdb", "DuckDB", "DUCKDB", "bird.fill", 0, "", "", true, true, false, "My Local DuckDB"},
}};

const EngineTraits &traits(DatabaseEngine engine)
{
    return kTraits[static_cast<std::size_t>(engine)];
}

struct Alias {
    std::string_view text;
    DatabaseEngine engine;
};

constexpr std::array<Alias, 15> kAliases = {{
    {"sqlite", DatabaseEngine::sqlite},
    {"sqlite3", DatabaseEngine::sqlite},
    {"db", DatabaseEngine::sqlite},
    {"postgres", DatabaseEngine::postgresql},
    {"postgresql", DatabaseEngine::postgresql},
    {"pgsql", DatabaseEngine::postgresql},
    {"pg", DatabaseEngine::postgresql},
    {"mysql", DatabaseEngine::mysql},
    {"mariadb", DatabaseEngine::mysql},
    {"mysql2", DatabaseEngine::mysql},
    {"redis", DatabaseEngine::redis},
    {"rediss", DatabaseEngine::redis},
    {"valkey", DatabaseEngine::redis},
    {"duckdb", DatabaseEngine::duckdb},
    {"duck", DatabaseEngine::duckdb},
}};

} // namespace

const std::array<DatabaseEngine, 5> &allDatabaseEngines()
{
    static constexpr std::array<DatabaseEngine, 5> cases = {DatabaseEngine::sqlite, DatabaseEngine::postgresql,
                                                            DatabaseEngine::mysql, DatabaseEngine::redis,
                                                            DatabaseEngine::duckdb};
    return cases;
}

std::string_view rawValue(DatabaseEngine engine)
{
    return traits(engine).rawValue;
}

std::optional<DatabaseEngine> databaseEngineFromRawValue(std::string_view raw)
{
    for (const DatabaseEngine engine : allDatabaseEngines()) {
        if (rawValue(engine) == raw) {
            return engine;
        }
    }
    return std::nullopt;
}

std::optional<DatabaseEngine> databaseEngineFromAlias(std::string_view alias)
{
    const std::string key = vorn::UnicodeText::lowercased(vorn::UnicodeText::trimmed(alias));
    for (const Alias &entry : kAliases) {
        if (entry.text == key) {
            return entry.engine;
        }
    }
    return std::nullopt;
}

std::string_view displayName(DatabaseEngine engine)
{
    return traits(engine).displayName;
}
std::string_view shortTag(DatabaseEngine engine)
{
    return traits(engine).shortTag;
}
std::string_view symbolName(DatabaseEngine engine)
{
    return traits(engine).symbolName;
}
std::int64_t defaultPort(DatabaseEngine engine)
{
    return traits(engine).defaultPort;
}
std::string_view defaultUsername(DatabaseEngine engine)
{
    return traits(engine).defaultUsername;
}
std::string_view exampleConnectionName(DatabaseEngine engine)
{
    return traits(engine).exampleName;
}
std::string_view defaultDatabase(DatabaseEngine engine)
{
    return traits(engine).defaultDatabase;
}

bool isFileBased(DatabaseEngine engine)
{
    return traits(engine).isFileBased;
}
bool isSQL(DatabaseEngine engine)
{
    return traits(engine).isSQL;
}
bool supportsSSL(DatabaseEngine engine)
{
    return traits(engine).supportsSSL;
}

void to_json(nlohmann::json &json, const DatabaseEngine &engine)
{
    json = std::string(rawValue(engine));
}

void from_json(const nlohmann::json &json, DatabaseEngine &engine)
{
    const auto raw = json.get<std::string>();
    const auto parsed = databaseEngineFromRawValue(raw);
    if (!parsed) {
        modeljson::fail("Cannot read a database engine from \"" + raw + "\".");
    }
    engine = *parsed;
}

} // namespace vorndb
