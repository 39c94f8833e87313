#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vorndb::test {

struct ProgramRun {
    int status = -1;       // the exit status, or -1 when the program did not exit normally
    bool timedOut = false; // killed for running past its time limit
    std::string out;
    std::string err;
};

// The built `vorndb` ($VORN_BUILD_DIR/bin/vorndb).
std::filesystem::path vorndbProgram();

// Runs a program directly (no shell) with the current environment plus `environment` (a value of
// nullopt removes the variable), standard input from /dev/null, standard output to `stdoutPath`
// when given (else captured), and waits for it; with a time limit, a program still running then is killed.
ProgramRun runProgram(const std::filesystem::path &program, const std::vector<std::string> &arguments,
                      const std::map<std::string, std::optional<std::string>> &environment = {},
                      const std::optional<std::filesystem::path> &stdoutPath = std::nullopt,
                      std::optional<std::chrono::milliseconds> timeLimit = std::nullopt);

} // namespace vorndb::test
