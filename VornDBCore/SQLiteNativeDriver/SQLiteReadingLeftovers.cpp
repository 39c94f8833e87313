#include "VornDBCore/SQLiteNativeDriver/SQLiteReadingLeftovers.h"

#include <sqlite3.h>

#include <filesystem>

namespace vorndb {
namespace {

bool exists(const std::string &path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

} // namespace

SQLiteReadingLeftovers::SQLiteReadingLeftovers(std::string databasePath) : path_(std::move(databasePath))
{
    hadNone_ = !path_.empty() && path_ != ":memory:" && !exists(path_ + "-wal") && !exists(path_ + "-shm");
}

void SQLiteReadingLeftovers::sweep() const
{
    if (!hadNone_ || (!exists(path_ + "-wal") && !exists(path_ + "-shm"))) {
        return;
    }
    sqlite3 *db = nullptr;
    // No CREATE: a database removed meanwhile is not made again. Reading the schema opens the WAL, and the
    // close of the last connection checkpoints it (nothing of ours is in it) and deletes both files.
    if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
    }
    sqlite3_close_v2(db);
}

} // namespace vorndb
