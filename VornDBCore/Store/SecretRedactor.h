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

    // The error message `sql` drew. Servers and clients quote the statement near an error with
    // unbalanced quotes or cut short, so for a text that sets a password everything from the first
    // quote of the message to its last and every echoed statement line ("LINE 1: ...") is replaced,
    // except where the message repeats the whole statement, which loses what the statement loses. For
    // other texts the literal after such a word or IDENTIFIED [WITH|VIA plugin] BY|AS|USING is looked
    // for inside quoted texts as well. Either way, a secret the statement held is replaced wherever the
    // message repeats it.
    static std::string redactMessage(std::string_view message, std::string_view sql, SQLDialect dialect);

    // A server's error message kept without any statement beside it (a failed commit in the log): the
    // row values it quotes go (rowValuesInMessage), and so do the literals of the statement lines it
    // echoes, while what kind of error it is and where it happened stay.
    static std::string redactServerMessage(std::string_view message);

    // Replaces the secrets of a Redis command line (RedisCommandRedaction::secretArguments), split as the
    // console splits it: all arguments of AUTH as one, each other secret on its own.
    static std::string redactRedisCommand(std::string_view commandLine);

    // The error message a Redis command line drew, without the secrets the line carried.
    static std::string redactRedisMessage(std::string_view message, std::string_view commandLine);
};

} // namespace vorndb
