#include "VornDBCore/Models/DatabaseEngineDescription.h"

namespace vorndb {

const DatabaseEngineDescription &describe(DatabaseEngine engine)
{
    switch (engine) {
    case DatabaseEngine::sqlite: return sqliteDescription();
    case DatabaseEngine::postgresql: return postgreSQLDescription();
    case DatabaseEngine::mysql: return mySQLDescription();
    case DatabaseEngine::redis: return redisDescription();
    case DatabaseEngine::duckdb: return duckDBDescription();
    }
    return sqliteDescription(); // not reached: every case returns
}

} // namespace vorndb
