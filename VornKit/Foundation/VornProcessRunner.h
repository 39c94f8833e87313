#pragma once

#include "VornKit/Foundation/VornProcessCancellation.h"
#include "VornKit/Foundation/VornProcessError.h"
#include "VornKit/Foundation/VornProcessResult.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace vorn {

// How one run goes; every field has the default a plain run wants, so callers name only what differs:
// `run(exe, args, {.environment = env, .standardInput = sql})`.
// A type of its own rather than nested in VornProcessRunner: a nested type's member defaults are not
// usable in the `= {}` of `run` before the enclosing class is complete.
struct VornProcessRunOptions {
    using Environment = std::map<std::string, std::string>;
    using OutputHandler = std::function<void(std::string_view)>;

    static constexpr std::size_t unlimitedOutput = static_cast<std::size_t>(-1);

    std::optional<std::filesystem::path> workingDirectory = std::nullopt;
    // Merged over the program's environment.
    std::optional<Environment> environment = std::nullopt;
    bool captureFullStdout = false;
    std::shared_ptr<VornProcessCancellation> cancellation = nullptr;
    // Past it the run is cancelled as a cancel of `cancellation` would (one is made when none is given).
    std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt;
    // Gets every chunk of either stream that is valid UTF-8 on its own, on the calling thread; the view
    // lives for the call.
    OutputHandler onOutput = nullptr;
    // Checked only when standard output is captured whole.
    std::size_t stdoutLimit = unlimitedOutput;
    // Bytes of standard error kept from the end: a caller that reads the server's messages whole asks for more.
    std::size_t stderrTail = 32768;
    // What the child reads on standard input, then end of file; /dev/null when absent. It never appears
    // in the child's command line. The viewed bytes must outlive the call.
    std::optional<std::string_view> standardInput = std::nullopt;
};

// Runs one executable to its end on the calling thread: argument vector (never a shell), standard
// input from /dev/null or the given bytes, both output streams drained while the child runs. Never
// times out by itself.
// The child starts a session of its own, without a controlling terminal, so a cancel or kill reaches
// everything it started and no client can stop on a terminal prompt.
class VornProcessRunner {
public:
    using Options = VornProcessRunOptions;
    using Environment = Options::Environment;
    using OutputHandler = Options::OutputHandler;

    // Bytes of standard output kept from the end unless captured whole (and of standard error by default).
    static constexpr std::size_t tailLimit = 32768;
    // A cancelled child gets SIGINT, SIGTERM when it has not exited after the first period, and SIGKILL
    // after the second.
    static constexpr std::chrono::milliseconds interruptGracePeriod{1000};
    static constexpr std::chrono::milliseconds terminationGracePeriod{2000};
    // Never inherited by a child unless `environment` names them: secrets of the database clients.
    static constexpr std::string_view withheldVariables[] = {"PGPASSWORD", "PGPASSFILE", "PGSERVICE", "PGSERVICEFILE",
                                                             "MYSQL_PWD"};

    static constexpr std::size_t unlimitedOutput = Options::unlimitedOutput;

    // Throws VornProcessError::cancelled when `options.cancellation` is or becomes cancelled or
    // `options.deadline` passes,
    // VornProcessError::outputLimitExceeded (the child ended) when standard output captured whole would
    // pass `options.stdoutLimit` bytes, and std::system_error when the child cannot be started. Any exit
    // status is a normal result.
    static VornProcessResult run(const std::filesystem::path &executable, const std::vector<std::string> &arguments,
                                 const Options &options = {});

    // Starts a child nobody waits for (a browser, a file manager) the way run() does, with standard
    // input and output on /dev/null, and returns its process id for the caller to reap (VornChildReaper).
    // Throws std::system_error when it cannot be started.
    static pid_t launch(const std::filesystem::path &executable, const std::vector<std::string> &arguments);
};

} // namespace vorn
