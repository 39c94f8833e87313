#pragma once

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "support/TestSupport.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vorndb::test {

// The driver error a call throws, or none when it succeeds.
template <typename Call> std::optional<DatabaseDriverError> errorOf(Call call)
{
    try {
        call();
    } catch (const DatabaseDriverError &error) {
        return error;
    }
    return std::nullopt;
}

using namespace std::chrono_literals;

// Polls `condition` until it holds or the time is up; true when it held. Waits scale with the machine's load
// instead of guessing a fixed sleep.
bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit = 60s);

// A port on 127.0.0.1 that was free a moment ago.
std::int64_t freeLoopbackPort();
bool acceptsConnections(std::int64_t port);

bool isAlive(pid_t process); // a zombie counts as gone
// Every process below `process` in the process tree, found through /proc.
std::vector<pid_t> descendantsOf(pid_t process);
// The NUL-separated command line of `process`; empty once it is gone, even when it goes while being read.
std::string commandLineOf(pid_t process);
// Processes of any parent whose command line is exactly `arguments`.
std::vector<pid_t> processesRunning(const std::vector<std::string> &arguments);
// The peak resident memory of this process so far, in bytes.
std::int64_t peakResidentBytes();

// Runs a set-up step to its end; fails with its standard error when it does not exit 0.
void runStep(const std::filesystem::path &executable, const std::vector<std::string> &arguments,
             const std::optional<std::filesystem::path> &workingDirectory = std::nullopt);

// A server or helper program the test starts and owns: output to a log file, standard input a pipe the
// test may write to. Killed (with everything it started) and reaped when the object goes.
class BackgroundProcess {
public:
    BackgroundProcess(const std::filesystem::path &executable, const std::vector<std::string> &arguments,
                      const std::filesystem::path &logFile,
                      const std::optional<std::filesystem::path> &workingDirectory = std::nullopt);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess &) = delete;
    BackgroundProcess &operator=(const BackgroundProcess &) = delete;

    pid_t pid() const { return pid_; }
    bool isRunning();
    void writeInput(const std::string &bytes);
    void closeInput();
    // Sends the signal; with `andDescendants`, first to every process the program started.
    void signal(int number, bool andDescendants = false);
    // Waits for the exit (up to `limit`, then SIGKILL); true when it exited by itself.
    bool waitForExit(std::chrono::milliseconds limit = 60s);
    std::string log() const;

private:
    pid_t pid_ = -1;
    int input_ = -1;
    bool reaped_ = false;
    std::filesystem::path logFile_;
};

// A redis-server of the test's own on a free loopback port, without password or persistence.
class PrivateRedis {
public:
    static constexpr const char *executable = "/usr/bin/redis-server";

    explicit PrivateRedis(std::filesystem::path folder, std::vector<std::string> extraArguments = {});
    // Starts it (again, on the same port) and waits until it accepts connections.
    void start();
    // SIGKILL: no goodbye to the clients, as when the machine or the process dies.
    void kill();
    std::int64_t port() const { return port_; }

private:
    std::filesystem::path folder_;
    std::vector<std::string> extraArguments_;
    std::int64_t port_;
    std::unique_ptr<BackgroundProcess> server_;
};

// The first of the executables (and, with `needsRoot`, root rights) a private server needs that is
// missing here, or nothing.
std::optional<std::string> missingPrerequisite(const std::vector<std::filesystem::path> &executables, bool needsRoot);

} // namespace vorndb::test
