#pragma once

struct sqlite3;

namespace vorndb {

// The engine's own wall for a read-only session. A file opened read-only still lets a connection create
// temporary tables, attach other files, write a copy with VACUUM INTO and change its settings; this
// authorizer refuses all of that: every write (temporary objects included), ATTACH and DETACH (VACUUM
// attaches its target), ANALYZE and REINDEX, pragmas that set or do something, and load_extension.
// Reading stays open: SELECT, EXPLAIN, table-valued functions and the pragmas that only report.
class SQLiteReadOnlyAuthorizer {
public:
    // Installs this authorizer on `db`, which must not outlive it, and turns on SQLite's defensive mode.
    void install(sqlite3 *db);

    // Whether something was refused since the last reset, so a failure can be told apart from others.
    bool refused() const { return refused_; }
    // Whether a pragma was let through since the last reset: after a prepare, the statement is a PRAGMA
    // that only reports (SQLite counts some of those, journal_mode, as not read-only).
    bool pragmaAllowed() const { return pragmaAllowed_; }
    void reset()
    {
        refused_ = false;
        pragmaAllowed_ = false;
    }

private:
    static bool allows(int action, const char *first, const char *second, const char *database);
    static int decide(void *self, int action, const char *first, const char *second, const char *database,
                      const char *trigger);

    bool refused_ = false;
    bool pragmaAllowed_ = false;
};

} // namespace vorndb
