// Which engines the studio can reach on this machine, and through what.
#include "VornDBCore/Discovery/LocalDatabaseDiscoveryService.h"

#include "VornDBCore/ClientPrograms/ClientProgram.h"
#include "VornDBCore/Models/DatabaseEngineDescription.h"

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
    std::vector<InstalledCLIDriverStatus> drivers;
    // The engines served in process first, then the clients, each in the editor's order.
    for (const DatabaseEngine engine : allDatabaseEngines()) {
        if (ClientProgram::forEngine(engine) == nullptr) {
            drivers.push_back({
                .engine = engine,
                .binaryName = std::string(describe(engine).builtInDriverLabel),
                .resolvedPath = located(engine),
                .isBuiltIn = true,
                .installHint = CLIProcessDatabaseDriver::installHint(engine),
            });
        }
    }
    // SQLite is the library this program runs with: its file stands in for a missing sqlite3 program, and
    // its version is the one that serves.
    for (InstalledCLIDriverStatus &driver : drivers) {
        if (driver.engine == DatabaseEngine::sqlite) {
            if (!driver.resolvedPath) {
                driver.resolvedPath = linkedSQLiteLibrary();
            }
            driver.installHint = std::string("Built-in SQLite ") + sqlite3_libversion();
        }
    }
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
