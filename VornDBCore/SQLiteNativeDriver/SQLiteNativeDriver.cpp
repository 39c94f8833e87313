#include "VornDBCore/SQLiteNativeDriver/SQLiteNativeDriver.h"

#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"

namespace vorndb {

void SQLiteNativeDriver::createEmptyDatabase(const std::filesystem::path &path)
{
    namespace fs = std::filesystem;
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path());
    }
    // The old file's journal and WAL go with it: SQLite would otherwise replay them into the new file.
    fs::remove(path);
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        fs::remove(fs::path(path.string() + suffix));
    }
    SQLiteSession session(path.string(), false);
    session.execute("PRAGMA journal_mode=WAL;");
    session.execute("VACUUM;");
    session.close();
}

} // namespace vorndb
