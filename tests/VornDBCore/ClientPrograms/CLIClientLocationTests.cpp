#include "VornDBCore/ClientPrograms/CLIProcessDatabaseDriver.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vorndb {
namespace {

using Driver = CLIProcessDatabaseDriver;

TEST(CLIClientLocation, InstallHintsNameDebianPackagesOrTheBuiltInDrivers)
{
    EXPECT_EQ(Driver::installHint(DatabaseEngine::postgresql), "sudo apt install postgresql-client");
    EXPECT_EQ(Driver::installHint(DatabaseEngine::mysql), "sudo apt install mariadb-client");
    EXPECT_EQ(Driver::installHint(DatabaseEngine::duckdb),
              "download the duckdb command-line program from its own release page");
    EXPECT_EQ(Driver::installHint(DatabaseEngine::redis), "Built-in native RESP driver");
    EXPECT_EQ(Driver::installHint(DatabaseEngine::sqlite), "Built-in SQLite3 library");
}

TEST(CLIClientLocation, PostgreSQLVersionFoldersComeNewestFirstAndBeforeTheUsualPlaces)
{
    const auto folders = Driver::resolvedSearchDirectories();
    for (std::size_t i = 0; i < folders.size(); ++i) {
        EXPECT_EQ(folders[i].parent_path().parent_path(), "/usr/lib/postgresql");
        EXPECT_EQ(folders[i].filename(), "bin");
        if (i > 0) {
            EXPECT_GT(std::stod(folders[i - 1].parent_path().filename().string()),
                      std::stod(folders[i].parent_path().filename().string()));
        }
    }
    if (folders.empty() || !std::filesystem::exists(folders.front() / "psql")) {
        GTEST_SKIP() << "no versioned PostgreSQL client installed";
    }
    EXPECT_EQ(Driver::locateBinary(DatabaseEngine::postgresql), folders.front() / "psql");
}

TEST(CLIClientLocation, MySQLIsTriedBeforeMariaDB)
{
    const auto found = Driver::locateBinary(DatabaseEngine::mysql);
    if (!found) {
        GTEST_SKIP() << "no MySQL or MariaDB client installed";
    }
    const bool mysqlExists =
        std::filesystem::exists("/usr/bin/mysql") || std::filesystem::exists("/usr/local/bin/mysql");
    EXPECT_EQ(found->filename(), mysqlExists ? "mysql" : found->filename());
    EXPECT_TRUE(found->filename() == "mysql" || found->filename() == "mariadb");
}

} // namespace
} // namespace vorndb
