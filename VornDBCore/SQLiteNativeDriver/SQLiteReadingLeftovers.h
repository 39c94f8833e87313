#pragma once

#include <string>

namespace vorndb {

// A read-only connection to a WAL database makes its "-wal" and "-shm" files when none are there and, not
// allowed to checkpoint, leaves them behind when it closes. Noted before the read-only open and swept
// after its close: when neither file was there before, a passing read-write connection is opened and
// closed, and SQLite itself removes both -- only if no other connection has the database open, since it
// must take the file's exclusive lock first. That connection writes nothing of its own.
class SQLiteReadingLeftovers {
public:
    explicit SQLiteReadingLeftovers(std::string databasePath);

    // Never fails: a file that cannot be removed stays.
    void sweep() const;

private:
    std::string path_;
    bool hadNone_ = false;
};

} // namespace vorndb
