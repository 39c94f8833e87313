#pragma once

#include <string_view>

namespace vorndb {

// The commands a server of the versions the studio knows answers, by name. A line whose command is
// not one of them (a typo such as AUHT, a module's command) cannot be read: what its arguments mean is
// unknown, so none of them is kept.
class RedisCommandNames {
public:
    RedisCommandNames() = delete;

    static bool isKnown(std::string_view command);
    // Commands whose first argument is a subcommand (CONFIG SET, SCRIPT LOAD, ACL SETUSER).
    static bool takesSubcommand(std::string_view command);
    // Commands whose first argument is a key: neither free text (ECHO, PING, PUBLISH's message) nor an
    // address, a number or a script.
    static bool takesKeyFirst(std::string_view command);
};

} // namespace vorndb
