/*
 * Decides from two fixed tables, without asking the server, whether a command counts as read-only;
 * whatever neither table lists does not.
 */
#include "VornDBCore/RedisRESPDriver/RedisClient.h"
#include "VornDBCore/RedisRESPDriver/RedisCommandWord.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace vorndb {
namespace {

// The size must equal the number of words. A larger one would leave empty words at the end, and an
// empty first argument would then match them and pass as read-only.
constexpr std::array<std::string_view, 40> readOnlyCommands = {
    "GET",    "MGET",   "STRLEN", "GETRANGE", "HGET",     "HGETALL", "HKEYS",     "HVALS",  "HLEN",          "HEXISTS",
    "HMGET",  "LRANGE", "LLEN",   "LINDEX",   "SMEMBERS", "SCARD",   "SISMEMBER", "ZRANGE", "ZRANGEBYSCORE", "ZCARD",
    "ZSCORE", "XRANGE", "XLEN",   "SCAN",     "HSCAN",    "SSCAN",   "ZSCAN",     "TYPE",   "TTL",           "PTTL",
    "EXISTS", "DBSIZE", "INFO",   "PING",     "ECHO",     "TIME",    "SELECT",    "AUTH",   "HELLO",         "COMMAND",
};

// Commands that only read with one subcommand and may change data with others.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> readOnlySubcommands = {{
    {"MEMORY", "USAGE"},
    {"OBJECT", "ENCODING"},
    {"CLIENT", "INFO"},
}};

} // namespace

bool RedisClient::isReadOnlyCommand(const std::vector<std::string> &arguments)
{
    if (arguments.empty()) {
        return true; // nothing is sent
    }
    const auto is = [](const std::string &argument, std::string_view word) {
        return isRedisCommandWord(argument, word);
    };
    if (std::any_of(readOnlyCommands.begin(), readOnlyCommands.end(),
                    [&](std::string_view command) { return is(arguments[0], command); })) {
        return true;
    }
    // These commands need their second word to match as well: "object encoding k" passes, while
    // MEMORY alone or CLIENT with another subcommand does not.
    return arguments.size() >= 2 &&
           std::any_of(readOnlySubcommands.begin(), readOnlySubcommands.end(),
                       [&](const auto &pair) { return is(arguments[0], pair.first) && is(arguments[1], pair.second); });
}

} // namespace vorndb
