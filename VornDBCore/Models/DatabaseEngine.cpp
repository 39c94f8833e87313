/*
 * Answers questions about an engine by reading its description, so no per-engine value is held
 * here. Going the other way, from text to engine, the lookups walk allDatabaseEngines() and
 * compare each description's names. JSON uses the raw value in both directions.
 */
#include "VornDBCore/Models/DatabaseEngine.h"

#include "VornDBCore/Models/DatabaseEngineDescription.h"
#include "VornDBCore/Models/ModelJSON.h"
#include "VornKit/Text/UnicodeText.h"

#include <string>

namespace vorndb {

const std::array<DatabaseEngine, 5> &allDatabaseEngines()
{
    // The text lookups and the file extension lookup all walk this list, so an engine missing from
    // it could not be found by name, alias or extension.
    static constexpr std::array<DatabaseEngine, 5> cases = {DatabaseEngine::sqlite, DatabaseEngine::postgresql,
                                                            DatabaseEngine::mysql, DatabaseEngine::redis,
                                                            DatabaseEngine::duckdb};
    return cases;
}

std::string_view rawValue(DatabaseEngine engine)
{
    return describe(engine).rawValue;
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
    // Only the input is normalised, so aliases in the descriptions must already be lower case to
    // match. " DuckDB " becomes "duckdb" and finds its engine; blank text becomes an empty key.
    const std::string key = vorn::UnicodeText::lowercased(vorn::UnicodeText::trimmed(alias));
    for (const DatabaseEngine engine : allDatabaseEngines()) {
        for (const std::string_view name : describe(engine).aliases) {
            if (name == key) {
                return engine;
            }
        }
    }
    return std::nullopt;
}

std::string_view displayName(DatabaseEngine engine)
{
    return describe(engine).displayName;
}
std::string_view shortTag(DatabaseEngine engine)
{
    return describe(engine).shortTag;
}
std::string_view symbolName(DatabaseEngine engine)
{
    return describe(engine).symbolName;
}
std::int64_t defaultPort(DatabaseEngine engine)
{
    return describe(engine).defaultPort;
}
std::string_view defaultUsername(DatabaseEngine engine)
{
    return describe(engine).defaultUsername;
}
std::string_view exampleConnectionName(DatabaseEngine engine)
{
    return describe(engine).exampleName;
}
std::string_view defaultDatabase(DatabaseEngine engine)
{
    return describe(engine).defaultDatabase;
}

bool isFileBased(DatabaseEngine engine)
{
    return describe(engine).isFileBased;
}
bool isSQL(DatabaseEngine engine)
{
    return describe(engine).isSQL;
}
bool supportsSSL(DatabaseEngine engine)
{
    return describe(engine).supportsSSL;
}

void to_json(nlohmann::json &json, const DatabaseEngine &engine)
{
    // The raw value is what saved data holds, so renaming one makes earlier data unreadable.
    json = std::string(rawValue(engine));
}

void from_json(const nlohmann::json &json, DatabaseEngine &engine)
{
    const auto raw = json.get<std::string>();
    const auto parsed = databaseEngineFromRawValue(raw);
    // An unknown name is reported rather than replaced by a default engine, and the dereference
    // below depends on fail() not returning.
    if (!parsed) {
        modeljson::fail("Cannot read a database engine from \"" + raw + "\".");
    }
    engine = *parsed;
}

} // namespace vorndb
