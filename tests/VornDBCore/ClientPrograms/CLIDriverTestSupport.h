#pragma once

#include "VornDBCore/ClientPrograms/CLIProcessDatabaseDriver.h"
#include "VornDBCore/ClientPrograms/DuckDBClientProgram.h"
#include "VornDBCore/ClientPrograms/MySQLClientProgram.h"
#include "VornDBCore/ClientPrograms/PostgreSQLClientProgram.h"
#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/Models/UUID.h"
#include "VornKit/Foundation/VornProcessRunner.h"
#include "support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vorndb::test {

inline std::string envOr(const char *name, const std::string &fallback = {})
{
    const char *value = std::getenv(name);
    return value ? value : fallback;
}

// psql as the PostgreSQL superuser over the test services' socket (scripts/services runs as root): only it
// installs the server's extensions. None where it cannot be reached; else how the script ran.
inline std::optional<vorn::VornProcessResult> postgreSQLSuperuser(const std::string &database, const std::string &sql)
{
    const std::string services = envOr("VORN_TEST_SERVICES");
    if (services.empty() || !std::filesystem::exists(services + "/pg/sock") ||
        !std::filesystem::exists("/usr/sbin/runuser")) {
        return std::nullopt;
    }
    return vorn::VornProcessRunner::run(
        "/usr/sbin/runuser",
        {"-u", "postgres", "--", "psql", "-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", "-h", services + "/pg/sock", "-p",
         envOr("PGPORT"), "-U", "postgres", "-d", database},
        {.workingDirectory = std::filesystem::temp_directory_path(), .standardInput = sql});
}

// The superuser's psql output, or none where it cannot be reached; a script that fails fails the test.
inline std::optional<std::string> superuserSQL(const std::string &database, const std::string &sql)
{
    const auto result = postgreSQLSuperuser(database, sql);
    if (result && result->exitCode != 0) {
        ADD_FAILURE() << result->stderrString();
    }
    return result && result->exitCode == 0 ? std::optional(result->stdoutString()) : std::nullopt;
}

inline std::int64_t envPort(const char *name)
{
    return std::stoll(envOr(name, "0"));
}

// The profile of the test PostgreSQL server (scripts/services), its password aside.
inline DatabaseConnectionProfile postgreSQLProfile()
{
    DatabaseConnectionProfile profile;
    profile.engine = DatabaseEngine::postgresql;
    profile.host = envOr("PGHOST", "127.0.0.1");
    profile.port = envPort("PGPORT");
    profile.username = envOr("PGUSER");
    profile.database = envOr("PGDATABASE");
    return profile;
}

inline DatabaseConnectionProfile mariaDBProfile()
{
    DatabaseConnectionProfile profile;
    profile.engine = DatabaseEngine::mysql;
    profile.host = envOr("MYSQL_HOST", "127.0.0.1");
    profile.port = envPort("MYSQL_TCP_PORT");
    profile.username = envOr("MYSQL_USER");
    profile.database = envOr("MYSQL_DATABASE");
    return profile;
}

// The test server of `engine`, or for a file engine a file named `stem` in `dir`.
inline DatabaseConnectionProfile engineProfile(DatabaseEngine engine, const std::filesystem::path &dir,
                                               const std::string &stem)
{
    switch (engine) {
    case DatabaseEngine::postgresql: return postgreSQLProfile();
    case DatabaseEngine::mysql: return mariaDBProfile();
    default: {
        DatabaseConnectionProfile file;
        file.engine = engine;
        file.filePath = (dir / (stem + (engine == DatabaseEngine::duckdb ? ".duckdb" : ".sqlite"))).string();
        return file;
    }
    }
}

// The password the services' environment holds in `variable`; none without a variable.
inline std::optional<std::string> passwordIn(const char *variable)
{
    return variable ? std::optional<std::string>(envOr(variable)) : std::nullopt;
}

namespace {

// Whether a duckdb program can be found, putting the test stand-in first on PATH (for as long as `path`
// lives) when none is installed. Local to each file: whether the stand-in exists is a definition of the
// test target.
inline bool reachDuckDB(std::optional<vorn::test::ScopedEnv> &path)
{
#ifdef VORN_DUCKDB_STANDIN_DIR
    if (!CLIProcessDatabaseDriver::locateBinary(DatabaseEngine::duckdb)) {
        path.emplace("PATH", std::string(VORN_DUCKDB_STANDIN_DIR) + ":" + envOr("PATH"));
    }
#else
    (void)path;
#endif
    return CLIProcessDatabaseDriver::locateBinary(DatabaseEngine::duckdb).has_value();
}

} // namespace

// A table name no other test process uses.
inline std::string uniqueName(const std::string &prefix)
{
    return prefix + "_" + UUID::random().lowercasedUUIDString().substr(0, 8);
}

// The error the call throws, or nothing.
inline std::optional<DatabaseDriverError> driverErrorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const DatabaseDriverError &error) {
        return error;
    }
    return std::nullopt;
}

inline std::string messageOf(const DatabaseDriverError &error)
{
    return error.errorDescription(vorn::VornLanguage::en);
}

} // namespace vorndb::test
