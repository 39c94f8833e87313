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
    // mysql client also a statement starting with one of its named commands (system, source...) and a
    // line that starts with "delimiter", as the client reads lines. Refuses first what
    // refuseUnreadableText refuses.
    static void refuseClientCommands(std::string_view sql, DatabaseEngine engine);

    // Throws DatabaseDriverError::queryFailed for a text the client or server could read otherwise than
    // we do: a NUL byte (psql ends a line there), bytes that are not UTF-8, or a text that names the
    // setting of the session's character set (client_encoding, SET NAMES): under a multi-byte set such as
    // SJIS or GBK a "\" or "`" after another byte is half of a character, so a quote we read is none to
    // them. On MySQL only a switch (SET NAMES, SET CHARACTER SET, SET CHARSET, character_set_client given
    // a value) to a set not in mySQLSetsReadAlike() is refused.
    static void refuseUnreadableText(std::string_view sql, DatabaseEngine engine);

    // The MySQL character sets under which no byte of a multi-byte character is a quote or a backslash
    // (single-byte sets, UTF-8, the EUC sets), lower case: a switch to one of them reads the text alike.
    static const std::vector<std::string_view> &mySQLSetsReadAlike();

    // Throws DatabaseDriverError::queryFailed unless every reading of the engine cuts `sql` into exactly
    // `statements` (trimmed, terminators dropped, pieces of blanks and comments alone dropped: SQLLexing::cutForRun),
    // so that text put between them lands between statements whatever the server's settings.
    static void refuseUnevenCuts(const std::vector<std::string> &statements, std::string_view sql,
                                 DatabaseEngine engine);

    // " WHERE (filter)" for a filter with something in it, else the empty text. Throws
    // DatabaseDriverError::queryFailed for a ";" outside quotes and comments, a filter that ends inside a
    // quote or a comment, or (mysql) a "\" outside quotes.
    static std::string whereClause(std::string_view filter, DatabaseEngine engine);
};

} // namespace vorndb
