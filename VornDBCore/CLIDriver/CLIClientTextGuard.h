#pragma once

#include "VornDBCore/Models/DatabaseEngine.h"

#include <string>
#include <string_view>
#include <vector>

namespace vorndb {

// Keeps SQL text handed to a database client from reaching the client's own command language, and a
// table-page filter from becoming more than one expression. Texts are scanned the way the engine's
// server and client read them; where a server setting changes that reading (backslash escapes), every
// reading is tried and the text must be harmless under all of them.
class CLIClientTextGuard {
public:
    CLIClientTextGuard() = delete;

    // Throws DatabaseDriverError::queryFailed when the client would run part of the text as a command of
    // its own: a leading "." (duckdb); a "\" anywhere outside quotes and comments (psql, mysql); for the
    // mysql client also a line starting with one of its named commands (system, source, delimiter...).
    static void refuseClientCommands(std::string_view sql, DatabaseEngine engine);

    // Throws DatabaseDriverError::queryFailed unless every reading of the engine cuts `sql` into exactly
    // `statements` (trimmed, terminators dropped, pieces without code dropped), so that text put between
    // them lands between statements whatever the server's settings.
    static void refuseUnevenCuts(const std::vector<std::string> &statements, std::string_view sql,
                                 DatabaseEngine engine);

    // " WHERE (filter)" for a filter with something in it, else the empty text. Throws
    // DatabaseDriverError::queryFailed for a ";" outside quotes and comments, a filter that ends inside a
    // quote or a comment, or (mysql) a "\" outside quotes.
    static std::string whereClause(std::string_view filter, DatabaseEngine engine);
};

} // namespace vorndb
