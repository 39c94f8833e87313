// Command lines of the database clients, as each engine's client program makes them.
#include "VornDBCore/ClientPrograms/CLIProcessDatabaseDriver.h"
#include "VornDBCore/ClientPrograms/DuckDBClientProgram.h"
#include "VornDBCore/ClientPrograms/MySQLClientProgram.h"
#include "VornDBCore/ClientPrograms/PostgreSQLClientProgram.h"

#include "VornDBCore/Models/DatabaseDriverError.h"

namespace vorndb {

// Passes connection details on to the client program of the matching engine and hands back the
// invocation it builds. The PostgreSQL and MySQL builders forward host, port and password beside
// the profile, plus the read-only flag; the DuckDB one takes the profile alone. Finding the
// executable is a separate step: requireClient asks the driver's locator for it by engine, and the
// caller gets either a path or an exception.
CLIProcessDatabaseDriver::ClientInvocation
CLIProcessDatabaseDriver::postgreSQLInvocation(const DatabaseConnectionProfile &profile, const std::string &host,
                                               std::int64_t port, const std::optional<std::string> &password,
                                               bool readOnlyTransaction)
{
    return PostgreSQLClientProgram::invocation(profile, host, port, password, readOnlyTransaction);
}

CLIProcessDatabaseDriver::ClientInvocation
CLIProcessDatabaseDriver::mySQLInvocation(const DatabaseConnectionProfile &profile, const std::string &host,
                                          std::int64_t port, const std::optional<std::string> &password,
                                          bool mariaDBClient, bool readOnlyTransaction)
{
    return MySQLClientProgram::invocation(profile, host, port, password, mariaDBClient, readOnlyTransaction);
}

CLIProcessDatabaseDriver::ClientInvocation
CLIProcessDatabaseDriver::duckDBInvocation(const DatabaseConnectionProfile &profile)
{
    return DuckDBClientProgram::invocation(profile);
}

std::filesystem::path CLIProcessDatabaseDriver::requireClient(const ClientProgram &program) const
{
    if (auto found = locator_(program.engine())) {
        return *found;
    }
    // The error names only the first of the program's executable names, so that list must never be
    // empty: front() on an empty one is undefined.
    throw DatabaseDriverError::binaryNotInstalled(program.engine(), std::string(program.executableNames().front()),
                                                  program.installHint());
}

} // namespace vorndb
