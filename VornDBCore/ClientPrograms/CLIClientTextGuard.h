#pragma once

#include "VornDBCore/SQLTools/SQLDialect.h"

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

    // Each client program's refuseClientCommands puts together the refusals of its own reading below;
    // all throw DatabaseDriverError::queryFailed.

    // A text the client or server could read otherwise than we do: a NUL byte (psql ends a line there) or
    // bytes that are not UTF-8.
    static void refuseUnreadableBytes(std::string_view sql);
    // A text that names the setting of the session's character set (client_encoding, SET NAMES): under a
    // multi-byte set such as SJIS or GBK a "\" after another byte is half of a character, so a quote we
    // read is none to them.
    static void refusePostgreSQLCharacterSetSetting(std::string_view sql);
    // On MySQL only a switch (SET NAMES, SET CHARACTER SET, SET CHARSET, character_set_client given a
    // value) to a set not in mySQLSetsReadAlike() is refused.
    static void refuseMySQLCharacterSetSwitch(std::string_view sql);

    // The MySQL character sets under which no byte of a multi-byte character is a quote or a backslash
    // (single-byte sets, UTF-8, the EUC sets), lower case: a switch to one of them reads the text alike.
    static const std::vector<std::string_view> &mySQLSetsReadAlike();

    // psql: a "\" anywhere outside quotes and comments.
    static void refusePsqlCommands(std::string_view sql);
    // The mysql client: a "\" outside quotes and comments, a statement starting with one of its named
    // commands (system, source...) and a line that starts with "delimiter", as the client reads lines.
    static void refuseMySQLClientCommands(std::string_view sql);
    // duckdb: a leading "." and a line starting with "." or "#" outside quotes and comments.
    static void refuseDuckDBCommandLines(std::string_view sql);

    // Throws DatabaseDriverError::queryFailed unless every reading of the dialect cuts `sql` into exactly
    // `statements` (trimmed, terminators dropped, pieces of blanks and comments alone dropped: SQLLexing::cutForRun),
    // so that text put between them lands between statements whatever the server's settings.
    static void refuseUnevenCuts(const std::vector<std::string> &statements, std::string_view sql, SQLDialect dialect);

    // " WHERE (filter)" for a filter with something in it, else the empty text. Throws
    // DatabaseDriverError::queryFailed for a ";" outside quotes and comments, a filter that ends inside a
    // quote or a comment, or, with `refuseBackslash`, a "\" outside quotes.
    static std::string whereClause(std::string_view filter, SQLDialect dialect, bool refuseBackslash);
};

} // namespace vorndb
