#pragma once

#include "VornDBCore/Models/EnvironmentTag.h"
#include "VornDBCore/SQLTools/SQLSafetyAssessment.h"

#include <string>
#include <string_view>
#include <vector>

namespace vorndb {

class RedisClient;

// The rating of a Redis command as it is sent on a connection: the arguments the console's own reader
// (RESPCodec::parseCommandLine) makes of a line, rated by what that connection's server says of the
// command (its flags, ACL categories and the flags of the keys it names), never by its name alone. Administrative and
// dangerous commands that change anything, flushes among them, every script or function change or call,
// and on production every command that removes or overwrites a key or what it holds are destructive; writes, commands
// the server does not know and dangerous reads are caution; what the server marks as neither writing nor dangerous is
// safe. A command the server could not be asked about is destructive. EXEC is rated as the worst command queued since
// MULTI.
class RedisSafetyRating {
public:
    RedisSafetyRating() = delete;

    struct Rating {
        SQLSafetyAssessment assessment;
        // A transaction is open and the server only queues this command: its turn comes with EXEC.
        bool onlyQueues = false;
        // The queued commands the line runs (EXEC), or may run (a command not known inside a transaction).
        std::vector<std::vector<std::string>> bundle;
    };

    // Without `mayAsk` only what the connection was told already is used (no exchange, for the GUI thread).
    static Rating rate(const std::vector<std::string> &arguments, EnvironmentTag environment, RedisClient &client,
                       bool mayAsk);
    // The command as it runs by itself, whatever transaction the connection has open: what the key
    // browser sends, which never joins one.
    static SQLSafetyAssessment rateAlone(const std::vector<std::string> &arguments, EnvironmentTag environment,
                                         RedisClient &client, bool mayAsk);
    // The line read by the console's reader, then rated.
    static SQLSafetyAssessment assessLine(std::string_view line, EnvironmentTag environment, RedisClient &client,
                                          bool mayAsk);
};

} // namespace vorndb
