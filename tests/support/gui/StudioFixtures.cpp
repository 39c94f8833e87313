/*
 * Builds the fixed data that studio tests run on: a list of connection profiles, and a SQLite shop
 * database filled from a script. The profiles come from literals alone, with no clock or random
 * ids, and can be used in memory or saved through a ConnectionStore. The database path is
 * separate: it reads the script from the fixtures and runs it on a file the caller names,
 * reporting failure by exception.
 */
#include "support/gui/StudioFixtures.h"

#include "VornDBCore/Store/ConnectionStore.h"
#include "support/TestSupport.h"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace vorn::test {

using vorndb::DatabaseConnectionProfile;
using vorndb::DatabaseEngine;
using vorndb::EnvironmentTag;

namespace {

// The prefix ends in eleven of the last group's twelve digits, so `number` must be a single digit:
// 3 ends the id in ...0003, while 10 would make it one character too long. The parse result is
// dereferenced unchecked, which relies on this.
vorndb::UUID fixtureID(int number)
{
    return *vorndb::UUID::fromString("0F1C5A7E-0000-4000-8000-00000000000" + std::to_string(number));
}

// The result is dereferenced unchecked, so `text` must be a form parseStoreDate accepts, like the
// UTC timestamps below.
vorndb::Date fixtureDate(const char *text)
{
    return *vorndb::parseStoreDate(text);
}

// Taking Parameters by value lets each entry below be written with designated initialisers, which
// must follow the order in which the fields are declared.
DatabaseConnectionProfile profile(DatabaseConnectionProfile::Parameters parameters)
{
    return DatabaseConnectionProfile::make(std::move(parameters));
}

} // namespace

std::vector<DatabaseConnectionProfile> studioFixtureProfiles()
{
    // Used by the billing profile alone, the one entry that goes through a tunnel.
    vorndb::SSHTunnelConfig bastion;
    bastion.isEnabled = true;
    bastion.sshHost = "bastion.example.com";
    bastion.sshUser = "deploy";

    // Fields left out keep the defaults of Parameters. Only ids 1 and 3 carry a lastConnectedAt,
    // so the list mixes connections used before with ones never opened, and only id 3 names a
    // port. The file paths are just text here; nothing opens them.
    return {
        profile({.id = fixtureID(1),
                 .name = "Shop (local file)",
                 .engine = DatabaseEngine::sqlite,
                 .environment = EnvironmentTag::local,
                 .filePath = "~/data/shop.sqlite",
                 .lastConnectedAt = fixtureDate("2026-03-01T09:41:07Z"),
                 .createdAt = fixtureDate("2026-01-02T08:00:00Z")}),
        profile({.id = fixtureID(2),
                 .name = "Orders staging",
                 .engine = DatabaseEngine::postgresql,
                 .environment = EnvironmentTag::staging,
                 .host = "db.staging.example.com",
                 .database = "orders",
                 .username = "app",
                 .useSSL = true,
                 .createdAt = fixtureDate("2026-01-05T10:30:00Z")}),
        profile({.id = fixtureID(3),
                 .name = "Billing production",
                 .engine = DatabaseEngine::postgresql,
                 .environment = EnvironmentTag::production,
                 .host = "10.0.4.12",
                 .port = 5433,
                 .database = "billing",
                 .username = "readonly",
                 .readOnly = true,
                 .sshTunnel = bastion,
                 .lastConnectedAt = fixtureDate("2026-02-27T16:20:00Z"),
                 .createdAt = fixtureDate("2026-01-07T09:00:00Z")}),
        profile({.id = fixtureID(4),
                 .name = "Catalog",
                 .engine = DatabaseEngine::mysql,
                 .environment = EnvironmentTag::local,
                 .database = "catalog",
                 .createdAt = fixtureDate("2026-01-12T14:45:00Z")}),
        profile({.id = fixtureID(5),
                 .name = "Inventory staging",
                 .engine = DatabaseEngine::mysql,
                 .environment = EnvironmentTag::staging,
                 .host = "mariadb.staging.example.com",
                 .database = "inventory",
                 .username = "stock",
                 .createdAt = fixtureDate("2026-01-20T11:00:00Z")}),
        profile({.id = fixtureID(6),
                 .name = "Sessions cache",
                 .engine = DatabaseEngine::redis,
                 .environment = EnvironmentTag::production,
                 .host = "cache.example.com",
                 .redisDBIndex = 2,
                 .createdAt = fixtureDate("2026-02-02T07:15:00Z")}),
        profile({.id = fixtureID(7),
                 .name = "Analytics",
                 .engine = DatabaseEngine::duckdb,
                 .environment = EnvironmentTag::local,
                 .filePath = "~/data/analytics.duckdb",
                 .createdAt = fixtureDate("2026-02-10T18:00:00Z")}),
    };
}

void writeStudioFixtureProfiles(const std::filesystem::path &folder)
{
    vorndb::ConnectionStore store(folder);
    store.saveConnections(studioFixtureProfiles());
}

std::filesystem::path shopSQLPath()
{
    return fixture("studio/shop.sql");
}

// An existing file is opened as it is, not emptied, so the script then runs against whatever it
// already holds. Pass a path where no file exists yet to get just the script's data.
void createShopDatabase(const std::filesystem::path &file)
{
    sqlite3 *raw = nullptr;
    const int opened = sqlite3_open(file.c_str(), &raw);
    // Takes ownership before the result is checked, because sqlite3_open usually hands back a
    // handle even when it fails and that handle must be closed too. Closing a null handle does
    // nothing.
    const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> db(raw, sqlite3_close);
    if (opened != SQLITE_OK) {
        throw std::runtime_error("cannot open " + file.string());
    }
    char *error = nullptr;
    // Runs the script's statements in turn and stops at the first error, so a failure can leave a
    // partly filled file behind.
    if (sqlite3_exec(db.get(), readFile(shopSQLPath()).c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The message is copied before sqlite3_free releases SQLite's buffer; the throw then
        // closes the database through `db`.
        const std::string message = error != nullptr ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("shop.sql: " + message);
    }
}

} // namespace vorn::test
