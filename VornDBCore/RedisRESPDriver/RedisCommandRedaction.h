#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorndb {

// Hides the secrets of the commands that carry them before a command is echoed, shown, logged or kept:
// AUTH, HELLO ... AUTH, MIGRATE ... AUTH|AUTH2, CONFIG SET of requirepass, masterauth and the TLS key
// passphrases and of any setting named like a secret, every rule of ACL SETUSER, SENTINEL SET ... auth-pass and
// SENTINEL CONFIG SET sentinel-pass; every key and argument of EVAL, EVALSHA and FCALL (and their _RO forms) and the
// script of EVAL, SCRIPT LOAD and FUNCTION LOAD. Any other line with a sign of a secret (a secret word in
// a key, a field or any other argument, a value shaped like a credential, or a command the studio does
// not know) keeps its command, subcommand, key and field names and loses every other argument.
class RedisCommandRedaction {
public:
    RedisCommandRedaction() = delete;

    static constexpr std::string_view mask = "****";

    // The positions of the arguments that are secrets, in ascending order, read as the server reads the
    // command (a MIGRATE key named AUTH is a key; an AUTH before its fixed arguments are complete is
    // taken for the option, since the history keeps what the user typed whether the server ran it or not).
    static std::vector<std::size_t> secretArguments(const std::vector<std::string> &arguments);
    // The arguments with every secret replaced by the mask.
    static std::vector<std::string> maskedArguments(std::vector<std::string> arguments);
    // The console line as it may be echoed: split, masked and joined again, quoting arguments that
    // need it. A line without secrets comes back unchanged.
    static std::string maskedCommandLine(std::string_view line);
    // Arguments as a line that may be shown: masked, joined, quoted where they need it.
    static std::string maskedCommand(const std::vector<std::string> &arguments);
};

} // namespace vorndb
