/*
 * Connects each engine to its description, and a file extension back to the engine that lists it.
 */
#include "VornDBCore/Models/DatabaseEngineDescription.h"

#include "VornKit/Text/ASCIICase.h"

#include <string>

namespace vorndb {

const DatabaseEngineDescription &describe(DatabaseEngine engine)
{
    // Without a default label, compilers can warn when a new engine has no case here.
    switch (engine) {
    case DatabaseEngine::sqlite: return sqliteDescription();
    case DatabaseEngine::postgresql: return postgreSQLDescription();
    case DatabaseEngine::mysql: return mySQLDescription();
    case DatabaseEngine::redis: return redisDescription();
    case DatabaseEngine::duckdb: return duckDBDescription();
    }
    return sqliteDescription(); // not reached: every case returns
}

std::optional<DatabaseEngine> databaseEngineForFileExtension(std::string_view extension)
{
    const std::string lower = vorn::ascii::lowercased(extension);
    for (const DatabaseEngine engine : allDatabaseEngines()) {
        // Engines that list no extensions have an empty span and are passed over; "DUCKDB" is
        // lowered first and matches "duckdb".
        for (const std::string_view known : describe(engine).fileExtensions) {
            if (known == lower) {
                return engine;
            }
        }
    }
    return std::nullopt;
}

} // namespace vorndb
