#pragma once

#include "VornDBCore/Models/QueryHistoryEntry.h"
#include "VornDBCore/RedisRESPDriver/RESPValue.h"
#include "VornDBCore/SQLTools/SQLDialect.h"

#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace vorndb {

// Removes secrets from statements and their error messages before they are kept in the history file.
// Text is read by the lexer of the engine that ran it, under every reading of its dialect, and what any
// reading takes for a secret is removed: the server's setting decides which reading was the real one.
class SecretRedactor {
public:
    static constexpr std::string_view marker = "[REDACTED]";

    // The entry as the history keeps it. A statement is read once, under every reading of its dialect, for
    // signs of a secret: a word of the one list of secret words (SecretNames) as a name or inside a
    // literal, comment or quoted name; a value shaped like a credential; a credential statement or setting
    // (users, roles, passwords, keys given to PRAGMA or ATTACH, *_command, PROGRAM, a key-taking
    // function); a text no reading can finish, or one with bytes that are no UTF-8. With any sign (or
    // `signGiven`, when the caller knows of one: see tablesFilledWithoutColumnNames), every literal,
    // number, comment and COPY data line of the whole text is replaced, and the error message is kept as
    // for such a statement; without one the statement is kept as it was run. A Redis command loses the
    // values of its secrets.
    static QueryHistoryEntry redacted(QueryHistoryEntry entry, bool signGiven = false);

    // The statement as redacted() keeps it.
    static std::string redactSQL(std::string_view sql, SQLDialect dialect);

    // Whether some reading of the dialect finds a sign of a secret in the text.
    static bool setsPassword(std::string_view sql, SQLDialect dialect);

    // The tables a text fills without naming their columns (INSERT INTO t VALUES ..., INSERT INTO t
    // SELECT ..., REPLACE INTO t ..., COPY t FROM ...), as written: whether a value lands in a secret's
    // column there is known only from the table's columns.
    static std::vector<std::string> tablesFilledWithoutColumnNames(std::string_view sql, SQLDialect dialect);

    // The error message `sql` drew, as it is kept: its first line, which says its kind and code, with
    // every quoted run, every run that repeats a literal, name or comment of the statement and every
    // credential-shaped run masked (a quote left open masks to the end of the line); the LINE, DETAIL,
    // CONTEXT, QUERY and HINT lines are not kept. A message raised by the database's own code (RAISE,
    // SIGNAL, a trigger's RAISE) keeps its code only. The message shown live stays whole.
    static std::string redactMessage(std::string_view message, std::string_view sql, SQLDialect dialect);

    // The error `error` drew from `sql`, as kept: from the fields the driver read apart from the output
    // stream where it carries them (DatabaseDriverError::QueryFailed::fieldsLine), else from `shown`, the
    // message as the user reads it.
    static std::string redactFailure(const std::exception_ptr &error, std::string_view shown, std::string_view sql,
                                     SQLDialect dialect);

    // A server's error message kept without any statement beside it (a failed commit in the log): the
    // same form, without the runs a statement would add.
    static std::string redactServerMessage(std::string_view message);

    // Replaces the secrets of a Redis command line (RedisCommandRedaction::secretArguments), split as the
    // console splits it: all arguments of AUTH as one, each other secret on its own.
    static std::string redactRedisCommand(std::string_view commandLine);

    // The error message a Redis command line drew, kept in the same form; a script's error keeps its code.
    static std::string redactRedisMessage(std::string_view message, std::string_view commandLine);
    static std::string redactRedisMessage(std::string_view message, const std::vector<std::string> &arguments);

    // A Redis reply with every error inside it (at any depth of arrays and maps) kept as the command that
    // drew it keeps its own: the replies of EXEC by the commands `queued` before it, in order, any other
    // by `command`. Values stay as they are: they are what the user asked to see.
    static RESPValue redactRedisReply(const RESPValue &reply, const std::vector<std::string> &command,
                                      const std::vector<std::vector<std::string>> &queued);
};

} // namespace vorndb
