// Which engines the studio can reach on this machine, and through what.
#include "VornDBCore/Discovery/LocalDatabaseDiscoveryService.h"

#include <dlfcn.h>
#include <sqlite3.h>

namespace vorndb {
namespace {

// The SQLite library this program runs with, standing in for a missing sqlite3 program.
std::optional<std::string> linkedSQLiteLibrary()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void *>(&sqlite3_libversion), &info) == 0 || info.dli_fname == nullptr ||
        *info.dli_fname == '\0') {
        return std::nullopt;
    }
    return std::string(info.dli_fname);
}

} // namespace

std::vector<InstalledCLIDriverStatus> LocalDatabaseDiscoveryService::detectInstalledDrivers() const
{
    return detectInstalledDrivers(&CLIProcessDatabaseDriver::locateBinary);
}

std::vector<InstalledCLIDriverStatus>
LocalDatabaseDiscoveryService::detectInstalledDrivers(const CLIProcessDatabaseDriver::ClientLocator &locateClient) const
{
    const auto located = [&](DatabaseEngine engine) -> std::optional<std::string> {
        if (auto path = locateClient(engine)) {
            return path->string();
        }
        return std::nullopt;
    };
    auto sqlite3Program = located(DatabaseEngine::sqlite);
    return {
        {
            .engine = DatabaseEngine::sqlite,
            .binaryName = "libsqlite3 (Native C-API)",
            .resolvedPath = sqlite3Program ? std::move(sqlite3Program) : linkedSQLiteLibrary(),
            .isBuiltIn = true,
            .installHint = std::string("Built-in SQLite ") + sqlite3_libversion(),
        },
        {
            .engine = DatabaseEngine::redis,
            .binaryName = "RESP2/RESP3 (Native socket client)",
            .resolvedPath = located(DatabaseEngine::redis),
            .isBuiltIn = true,
            .installHint = CLIProcessDatabaseDriver::installHint(DatabaseEngine::redis),
        },
        {
            .engine = DatabaseEngine::postgresql,
            .binaryName = "psql",
            .resolvedPath = located(DatabaseEngine::postgresql),
            .isBuiltIn = false,
            .installHint = CLIProcessDatabaseDriver::installHint(DatabaseEngine::postgresql),
        },
        {
            .engine = DatabaseEngine::mysql,
            .binaryName = "mysql / mariadb",
            .resolvedPath = located(DatabaseEngine::mysql),
            .isBuiltIn = false,
            .installHint = CLIProcessDatabaseDriver::installHint(DatabaseEngine::mysql),
        },
        {
            .engine = DatabaseEngine::duckdb,
            .binaryName = "duckdb",
            .resolvedPath = located(DatabaseEngine::duckdb),
            .isBuiltIn = false,
            .installHint = CLIProcessDatabaseDriver::installHint(DatabaseEngine::duckdb),
        },
    };
}

} // namespace vorndb
