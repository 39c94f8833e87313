#include "VornDBCore/Discovery/LocalDatabaseDiscoveryService.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <map>

using namespace vorndb;
using Service = LocalDatabaseDiscoveryService;
using Status = InstalledCLIDriverStatus;

namespace {

CLIProcessDatabaseDriver::ClientLocator clientsAt(std::map<DatabaseEngine, std::string> paths)
{
    return [paths = std::move(paths)](DatabaseEngine engine) -> std::optional<std::filesystem::path> {
        const auto found = paths.find(engine);
        return found == paths.end() ? std::nullopt : std::optional<std::filesystem::path>(found->second);
    };
}

} // namespace

TEST(InstalledDriverDetection, WithoutAnyClientOnlyTheBuiltInDriversAreAvailable)
{
    const auto rows = Service().detectInstalledDrivers(clientsAt({}));
    ASSERT_EQ(rows.size(), 5u);

    std::vector<std::string> ids;
    for (const Status &row : rows) {
        ids.emplace_back(row.id());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"sqlite", "redis", "postgresql", "mysql", "duckdb"}));

    EXPECT_EQ(rows[0].binaryName, "libsqlite3 (Native C-API)");
    EXPECT_TRUE(rows[0].isBuiltIn);
    EXPECT_TRUE(rows[0].isAvailable());
    EXPECT_EQ(rows[0].installHint, std::string("Built-in SQLite ") + sqlite3_libversion());
    // The library the program runs with stands in for the missing sqlite3 program.
    ASSERT_TRUE(rows[0].resolvedPath);
    EXPECT_NE(rows[0].resolvedPath->find("libsqlite3"), std::string::npos) << *rows[0].resolvedPath;
    EXPECT_TRUE(std::filesystem::exists(*rows[0].resolvedPath));

    EXPECT_EQ(rows[1], (Status{DatabaseEngine::redis, "RESP2/RESP3 (Native socket client)", std::nullopt, true,
                               "Built-in native RESP driver"}));
    EXPECT_TRUE(rows[1].isAvailable());
    const std::vector<std::pair<DatabaseEngine, std::string>> clients = {{DatabaseEngine::postgresql, "psql"},
                                                                         {DatabaseEngine::mysql, "mysql / mariadb"},
                                                                         {DatabaseEngine::duckdb, "duckdb"}};
    for (std::size_t i = 0; i < clients.size(); ++i) {
        const Status &row = rows[i + 2];
        EXPECT_EQ(row, (Status{clients[i].first, clients[i].second, std::nullopt, false,
                               CLIProcessDatabaseDriver::installHint(clients[i].first)}));
        EXPECT_FALSE(row.isAvailable()) << row.binaryName;
        EXPECT_FALSE(row.installHint.empty());
    }
}

TEST(InstalledDriverDetection, FoundClientsFillTheirRows)
{
    const auto rows = Service().detectInstalledDrivers(clientsAt({
        {DatabaseEngine::sqlite, "/opt/bin/sqlite3"},
        {DatabaseEngine::redis, "/usr/bin/redis-cli"},
        {DatabaseEngine::mysql, "/usr/bin/mariadb"},
    }));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].resolvedPath, "/opt/bin/sqlite3");
    EXPECT_EQ(rows[1].resolvedPath, "/usr/bin/redis-cli");
    EXPECT_EQ(rows[2].resolvedPath, std::nullopt);
    EXPECT_EQ(rows[3].resolvedPath, "/usr/bin/mariadb");
    EXPECT_TRUE(rows[3].isAvailable());
    EXPECT_EQ(rows[4].resolvedPath, std::nullopt);
}

TEST(InstalledDriverDetection, UsesTheClientLocatorOfThisMachine)
{
    // A duckdb program on PATH is found like any installed client.
    vorn::test::TempDir bin;
    vorn::test::writeFile(bin / "duckdb", "#!/bin/sh\nexit 0\n");
    ::chmod((bin / "duckdb").c_str(), 0755);
    const char *path = std::getenv("PATH");
    vorn::test::ScopedEnv onPath("PATH", bin.path().string() + ":" + (path ? path : ""));

    const auto rows = Service().detectInstalledDrivers();
    ASSERT_EQ(rows.size(), 5u);
    for (const Status &row : rows) {
        if (row.engine == DatabaseEngine::sqlite && !CLIProcessDatabaseDriver::locateBinary(row.engine)) {
            continue; // the linked library stands in
        }
        const auto located = CLIProcessDatabaseDriver::locateBinary(row.engine);
        EXPECT_EQ(row.resolvedPath, located ? std::optional(located->string()) : std::nullopt) << row.binaryName;
    }
    EXPECT_TRUE(rows[4].resolvedPath.has_value());
}

// Words are shown in the reader's language; a command to type and a library's version stay as they are.
TEST(InstalledDriverDetection, HintsReadInTurkishWhereTheyAreWords)
{
    const auto rows = Service().detectInstalledDrivers(clientsAt({}));
    ASSERT_EQ(rows.size(), 5u);
    const std::vector<std::string> turkish = {
        std::string("Yerleşik SQLite ") + sqlite3_libversion(),
        "Yerleşik yerel RESP sürücüsü",
        "sudo apt install postgresql-client",
        "sudo apt install mariadb-client",
        "duckdb komut satırı programını kendi sürüm sayfasından indirin",
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].installHintIn(vorn::VornLanguage::tr), turkish[i]) << rows[i].id();
        EXPECT_EQ(rows[i].installHintIn(vorn::VornLanguage::en), rows[i].installHint) << rows[i].id();
    }
}
