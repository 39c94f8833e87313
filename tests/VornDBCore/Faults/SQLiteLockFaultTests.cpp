// A SQLite file that another process (the sqlite3 shell) holds in an exclusive transaction for longer
// than the session's busy time-out.
#include "FaultTestSupport.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"

#include <gtest/gtest.h>

#include <future>
#include <sqlite3.h>

namespace vorndb {
namespace {

using namespace std::chrono_literals;

// True while another connection holds a lock that keeps even readers out.
bool lockedAgainstReaders(const std::filesystem::path &file)
{
    sqlite3 *probe = nullptr;
    bool locked = false;
    if (sqlite3_open_v2(file.c_str(), &probe, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        locked = sqlite3_exec(probe, "SELECT count(*) FROM items", nullptr, nullptr, nullptr) == SQLITE_BUSY;
    }
    sqlite3_close(probe);
    return locked;
}

TEST(SQLiteLockedByAnotherProcess, ReadsAndWritesFailWithDatabaseIsLockedAfterTheBusyTimeOutThenWorkOnceItLetsGo)
{
    const auto sqlite3Shell = test::missingPrerequisite({"/usr/bin/sqlite3"}, false);
    VORN_REQUIRE_SERVICE(!sqlite3Shell, "the sqlite3 shell (apt install sqlite3)");
    vorn::test::TempDir folder;
    const auto file = folder / "shop.sqlite";
    SQLiteSession writer(file.string(), false);
    writer.execute("CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT)");
    writer.execute("INSERT INTO items (name) VALUES ('one')");
    SQLiteSession reader(file.string(), true);

    test::BackgroundProcess other("/usr/bin/sqlite3", {file.string()}, folder / "sqlite3.log");
    // The shell waits for a lock of the probe below rather than failing on it.
    other.writeInput(".timeout 30000\nBEGIN EXCLUSIVE;\nINSERT INTO items (name) VALUES ('two');\n");
    ASSERT_TRUE(test::waitUntil([&] { return lockedAgainstReaders(file); })) << other.log();

    // Both wait out the busy time-out side by side.
    const auto started = std::chrono::steady_clock::now();
    auto write = std::async(std::launch::async, [&] {
        return test::errorOf([&] { writer.execute("INSERT INTO items (name) VALUES ('three')"); });
    });
    auto read = std::async(std::launch::async, [&] {
        return test::errorOf([&] { reader.fetchTablePage("items", 100, 0, std::nullopt, true, std::nullopt); });
    });
    for (auto *outcome : {&write, &read}) {
        const auto error = outcome->get();
        ASSERT_TRUE(error) << "the locked file was reached";
        EXPECT_EQ(error->kind(), DatabaseDriverError::Kind::sqliteError);
        const auto &detail = std::get<DatabaseDriverError::SqliteError>(error->value());
        EXPECT_EQ(detail.code, SQLITE_BUSY);
        EXPECT_NE(std::string(error->what()).find("database is locked"), std::string::npos) << error->what();
    }
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(SQLiteSession::busyTimeoutMs));
    EXPECT_TRUE(other.isRunning()) << "the lock was held throughout";

    other.writeInput("COMMIT;\n");
    other.closeInput();
    ASSERT_TRUE(other.waitForExit()) << other.log();
    writer.execute("INSERT INTO items (name) VALUES ('three')");
    const auto page = reader.fetchTablePage("items", 100, 0, std::string("id"), true, std::nullopt);
    ASSERT_EQ(page.rows.size(), 3u);
    EXPECT_EQ(page.rows[1].values[1].displayString(), "two");
    EXPECT_EQ(page.totalRowCount, 3);
}

} // namespace
} // namespace vorndb
