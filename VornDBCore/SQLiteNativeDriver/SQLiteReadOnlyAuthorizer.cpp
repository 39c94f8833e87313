#include "VornDBCore/SQLiteNativeDriver/SQLiteReadOnlyAuthorizer.h"

#include <sqlite3.h>

#include <initializer_list>

namespace vorndb {
namespace {

bool isOneOf(const char *name, std::initializer_list<const char *> names)
{
    if (name == nullptr) {
        return false;
    }
    for (const char *candidate : names) {
        if (sqlite3_stricmp(name, candidate) == 0) {
            return true;
        }
    }
    return false;
}

// A pragma given a value sets something, except these, whose argument only names what to report on.
bool pragmaReadsWithArgument(const char *name)
{
    return isOneOf(name, {"table_info", "table_xinfo", "table_list", "index_info", "index_xinfo", "index_list",
                          "foreign_key_list", "foreign_key_check", "integrity_check", "quick_check"});
}

// Pragmas that act even without a value: they write the file or run ANALYZE.
bool pragmaActsWithoutArgument(const char *name)
{
    return isOneOf(name, {"optimize", "wal_checkpoint", "incremental_vacuum"});
}

} // namespace

bool SQLiteReadOnlyAuthorizer::allows(int action, const char *first, const char *second, const char *database)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE:
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT: return true;
    case SQLITE_FUNCTION: return !isOneOf(second, {"load_extension"});
    case SQLITE_PRAGMA: return second == nullptr ? !pragmaActsWithoutArgument(first) : pragmaReadsWithArgument(first);
    case SQLITE_UPDATE:
        // SQLite reports this when a connection first sets up a table-valued function (json_each,
        // pragma_table_info); nothing is written. A real write of the schema table is refused by SQLite
        // itself (writable_schema can't be turned on here, and defensive mode ignores it) and by the file.
        return sqlite3_stricmp(first != nullptr ? first : "", "sqlite_master") == 0 && database != nullptr &&
               sqlite3_stricmp(database, "main") == 0;
    default: return false;
    }
}

int SQLiteReadOnlyAuthorizer::decide(void *self, int action, const char *first, const char *second,
                                     const char *database, const char * /*trigger*/)
{
    auto *authorizer = static_cast<SQLiteReadOnlyAuthorizer *>(self);
    if (allows(action, first, second, database)) {
        authorizer->pragmaAllowed_ = authorizer->pragmaAllowed_ || action == SQLITE_PRAGMA;
        return SQLITE_OK;
    }
    authorizer->refused_ = true;
    return SQLITE_DENY;
}

void SQLiteReadOnlyAuthorizer::install(sqlite3 *db)
{
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_set_authorizer(db, &SQLiteReadOnlyAuthorizer::decide, this);
}

} // namespace vorndb
