#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorndb {

// Hides the secrets of the commands that carry them (AUTH, HELLO ... AUTH, CONFIG SET requirepass,
// ACL SETUSER ... >password) before a command is echoed, shown or logged.
class RedisCommandRedaction {
public:
    RedisCommandRedaction() = delete;

    static constexpr std::string_view mask = "****";

    // The arguments with every secret replaced by the mask.
    static std::vector<std::string> maskedArguments(std::vector<std::string> arguments);
    // The console line as it may be echoed: split, masked and joined again, quoting arguments that
    // need it. A line without secrets comes back unchanged.
    static std::string maskedCommandLine(std::string_view line);
};

} // namespace vorndb
