#pragma once

#include "VornDBCore/Models/QueryHistoryEntry.h"
#include "VornDBCore/SQLTools/SQLDialect.h"

#include <string>
#include <string_view>

namespace vorndb {

// Removes secrets from statements and their error messages before they are kept in the history file.
// Text is read by the lexer of the engine that ran it, under every reading of its dialect, and what any
// reading takes for a secret is removed: the server's setting decides which reading was the real one.
class SecretRedactor {
public:
    static constexpr std::string_view marker = "[REDACTED]";

    // The entry as the history keeps it: its statement (or Redis command) and its error message
    // without secrets.
    static QueryHistoryEntry redacted(QueryHistoryEntry entry);

    // A text with a statement that sets a password, or carries one in its text (CREATE/ALTER USER or
    // ROLE, SET PASSWORD, anything with IDENTIFIED, a connection string or URL with credentials in a
    // literal: a pair whose key names a secret such as PWD=, AccountKey= or sig=; a command line given
    // to PROGRAM or a *_command setting that passes a credential by an option, a header or a variable;
    // a body that holds such a statement), keeps its words and loses every quoted run of all
    // its statements: strings of every form the dialect knows, dollar-quoted bodies and quoted names. In
    // other texts the literal after PASSWORD (and MASTER_PASSWORD, s3_secret_access_key, hf_token and
    // the like), after "=" or "(" as well, is replaced. Each replacement takes the quotes with it, so a statement
    // loaded back from the history fails instead of setting the marker as a password.
    static std::string redactSQL(std::string_view sql, SQLDialect dialect);

    // Whether some reading of the dialect finds such a statement in the text.
    static bool setsPassword(std::string_view sql, SQLDialect dialect);

    // The error message `sql` drew, as it is kept: its first line, which says its kind and code, with
    // every quoted run, every run that repeats a literal, name or comment of the statement and every
    // credential-shaped run masked (a quote left open masks to the end of the line); the LINE, DETAIL,
    // CONTEXT, QUERY and HINT lines are not kept. A message raised by the database's own code (RAISE,
    // SIGNAL, a trigger's RAISE) keeps its code only. The message shown live stays whole.
    static std::string redactMessage(std::string_view message, std::string_view sql, SQLDialect dialect);

    // A server's error message kept without any statement beside it (a failed commit in the log): the
    // same form, without the runs a statement would add.
    static std::string redactServerMessage(std::string_view message);

    // Replaces the secrets of a Redis command line (RedisCommandRedaction::secretArguments), split as the
    // console splits it: all arguments of AUTH as one, each other secret on its own.
    static std::string redactRedisCommand(std::string_view commandLine);

    // The error message a Redis command line drew, kept in the same form; a script's error keeps its code.
    static std::string redactRedisMessage(std::string_view message, std::string_view commandLine);
};

} // namespace vorndb
