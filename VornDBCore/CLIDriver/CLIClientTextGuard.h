#pragma once

#include "VornDBCore/Models/DatabaseEngine.h"

#include <string>
#include <string_view>

namespace vorndb {

// Keeps SQL text handed to a database client from reaching the client's own command language, and a
// table-page filter from becoming more than one expression. Texts are scanned the way the engine's
// server and client read them; where a server setting changes that reading (backslash escapes), every
// reading is tried and the text must be harmless under all of them.
class CLIClientTextGuard {
public:
    CLIClientTextGuard() = delete;

    // Throws DatabaseDriverError::queryFailed when the client would run part of the text as a command of
    // its own: a leading "\" (psql, mysql) or "." (duckdb); for the mysql client also a "\" anywhere
    // outside quotes and comments, and a line starting with system, source, edit or connect.
    static void refuseClientCommands(std::string_view sql, DatabaseEngine engine);

    // " WHERE (filter)" for a filter with something in it, else the empty text. Throws
    // DatabaseDriverError::queryFailed for a ";" outside quotes and comments, a filter that ends inside a
    // quote or a comment, or (mysql) a "\" outside quotes.
    static std::string whereClause(std::string_view filter, DatabaseEngine engine);
};

} // namespace vorndb
