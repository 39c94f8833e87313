#pragma once

#include <stdexcept>
#include <string>

namespace vorndb::cli {

// A command's failure with the message to print and the exit status to end with.
class CLIFailure : public std::runtime_error {
public:
    CLIFailure(const std::string &message, int exitCode) : std::runtime_error(message), exitCode_(exitCode) {}
    int exitCode() const { return exitCode_; }

private:
    int exitCode_;
};

} // namespace vorndb::cli
