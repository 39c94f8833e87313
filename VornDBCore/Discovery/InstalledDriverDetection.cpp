// Which engines the studio can reach on this machine, and through what.
#include "VornDBCore/Discovery/LocalDatabaseDiscoveryService.h"

#include "VornDBCore/ClientPrograms/ClientProgram.h"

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
    std::vector<InstalledCLIDriverStatus> drivers = {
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
    };
    for (const DatabaseEngine engine : allDatabaseEngines()) {
        if (const ClientProgram *program = ClientProgram::forEngine(engine)) {
            std::string names;
            for (const std::string_view name : program->executableNames()) {
                names += (names.empty() ? "" : " / ") + std::string(name);
            }
            drivers.push_back({
                .engine = engine,
                .binaryName = std::move(names),
                .resolvedPath = located(engine),
                .isBuiltIn = false,
                .installHint = program->installHint(),
            });
        }
    }
    return drivers;
}

} // namespace vorndb
