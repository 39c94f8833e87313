#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vorndb::cli {

// The values the program derives from its arguments (the program name excluded).
struct CommandLine {
    std::vector<std::string> arguments;
    std::optional<std::string> commandWord; // the first argument, lowercased; absent with no argument
    bool json = false;                      // some argument, the command word's place included, is "--json"
    bool readOnly = false;                  // some argument after the command word is "--read-only"
    std::vector<std::string> rest;          // the arguments after the command word

    static CommandLine parse(std::vector<std::string> arguments);

    // The arguments after the command word that do not begin with "-".
    std::vector<std::string> positionals() const;

    // The query command's operands: the path (the first positional), then every later argument
    // except the exact options "--json" and "--read-only", so SQL words such as "-1" stay SQL.
    std::vector<std::string> queryOperands() const;
};

} // namespace vorndb::cli
