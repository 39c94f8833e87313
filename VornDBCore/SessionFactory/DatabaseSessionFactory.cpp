/*
 * Turns a profile into a working SQL session. openSession picks the session by engine and makes it
 * touch the database before returning it. open puts the result behind the read-only gate where the
 * profile asks for it, while test uses the bare session just long enough to read the version, then
 * closes it and stops its tunnel.
 */
#include "VornDBCore/SessionFactory/DatabaseSessionFactory.h"

#include "VornDBCore/ClientPrograms/ClientProgramSession.h"
#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"
#include "VornDBCore/SSHTunnel/SSHTunnelManager.h"
#include "VornDBCore/Session/ReadOnlySessionGate.h"
#include "VornKit/Localization/VornText.h"

#include <filesystem>

namespace vorndb {
namespace {

std::string sqlitePath(const DatabaseConnectionProfile &profile)
{
    // A missing or empty path means a database in memory, which refuseMissingFile lets pass
    // because there is no file to look for.
    return profile.filePath && !profile.filePath->empty() ? *profile.filePath : std::string(":memory:");
}

void refuseMissingFile(const std::string &path, vorn::VornLanguage language)
{
    std::error_code error;
    // The overload with an error code does not throw on a failed lookup but returns false, so a
    // path that cannot be examined is reported as missing too.
    if (path != ":memory:" && !std::filesystem::exists(path, error)) {
        throw DatabaseDriverError::invalidConfiguration(vorn::vornText(
            "The database file does not exist: " + path, "Veritabanı dosyası yok: " + path, std::nullopt, language));
    }
}

std::string sqliteVersion(SQLiteSession &session)
{
    const QueryResult result = session.execute("SELECT sqlite_version();");
    // An answer without a value does not fail the open; a general text stands in for the version.
    if (result.rows.empty() || result.rows.front().values.empty()) {
        return "SQLite 3.x";
    }
    return "SQLite " + result.rows.front().values.front().displayString();
}

} // namespace

DatabaseSessionFactory::DatabaseSessionFactory(std::shared_ptr<const CLIProcessDatabaseDriver> driver,
                                               std::shared_ptr<SSHTunnelManager> tunnels)
    : driver_(std::move(driver)), tunnels_(std::move(tunnels))
{
}

std::shared_ptr<DatabaseSession> DatabaseSessionFactory::openSession(const DatabaseConnectionProfile &profile,
                                                                     const std::optional<std::string> &password,
                                                                     const OpenOptions &options,
                                                                     std::string *version) const
{
    switch (profile.engine) {
    case DatabaseEngine::sqlite: {
        const std::string path = sqlitePath(profile);
        if (!options.createMissingFile) {
            refuseMissingFile(path, options.language);
        }
        auto session = std::make_shared<SQLiteSession>(path, profile.readOnly, options.createMissingFile);
        if (version != nullptr) {
            *version = sqliteVersion(*session);
        }
        return session;
    }
    case DatabaseEngine::duckdb:
        // DuckDB without a path has no file to miss. After this check it is opened in the same way
        // as the server engines, hence the fallthrough.
        if (!options.createMissingFile && profile.filePath && !profile.filePath->empty()) {
            refuseMissingFile(*profile.filePath, options.language);
        }
        [[fallthrough]];
    case DatabaseEngine::postgresql:
    case DatabaseEngine::mysql: {
        auto session = std::make_shared<ClientProgramSession>(driver_, profile, password, tunnels_, options.tunnelID);
        // Runs even when no version is wanted, because the probe is what shows that the database
        // answers; its text is just a by-product.
        std::string text = session->probe();
        if (version != nullptr) {
            *version = std::move(text);
        }
        return session;
    }
    // Leaves the switch for the throw below, so a Redis profile never yields a session.
    case DatabaseEngine::redis: break;
    }
    throw DatabaseDriverError::unsupportedOperation(vorn::vornText("Redis connections have no SQL session.",
                                                                   "Redis bağlantılarının SQL oturumu yok.",
                                                                   std::nullopt, options.language));
}

std::shared_ptr<DatabaseSession> DatabaseSessionFactory::open(const DatabaseConnectionProfile &profile,
                                                              const std::optional<std::string> &password,
                                                              const OpenOptions &options) const
{
    // The gate goes on after the session was opened and probed, so the probe itself is not subject
    // to its checks.
    return ReadOnlySessionGate::guard(openSession(profile, password, options, nullptr), profile);
}

std::string DatabaseSessionFactory::test(const DatabaseConnectionProfile &profile,
                                         const std::optional<std::string> &password, vorn::VornLanguage language) const
{
    // The test's tunnel lives under an id of its own, so it never disturbs the profile's open one.
    const UUID tunnelID = UUID::random();
    // The random id set above is passed on here, and the same id must be used to stop the tunnel
    // below.
    const OpenOptions options{.createMissingFile = false, .tunnelID = tunnelID, .language = language};
    std::string version;
    try {
        openSession(profile, password, options, &version)->close();
    } catch (...) {
        // Covers a failed open as well as a failed close, so the tunnel is stopped on both ways
        // out before the error goes on to the caller.
        tunnels_->stopTunnel(tunnelID);
        throw;
    }
    tunnels_->stopTunnel(tunnelID);
    return version;
}

} // namespace vorndb
