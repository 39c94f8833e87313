#pragma once

#include <string>
#include <string_view>

namespace vorndb {

// Removes secrets from statements before they are kept in the history file.
class SecretRedactor {
public:
    static constexpr std::string_view marker = "[REDACTED]";

    // Replaces the quoted literal after PASSWORD (optionally followed by "=") and after
    // IDENTIFIED [WITH plugin] BY, quotes included, so a statement loaded back from the history
    // fails instead of setting the marker as a password.
    static std::string redactSQL(std::string_view sql);

    // The same for a server's error message, which may quote part of the statement with unbalanced
    // quotes: the keywords are looked for inside quoted texts as well.
    static std::string redactMessage(std::string_view message);

    // Replaces the arguments of AUTH, and the user name and password after the AUTH of HELLO, in a
    // Redis command line.
    static std::string redactRedisCommand(std::string_view commandLine);
};

} // namespace vorndb
