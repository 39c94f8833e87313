/*
 * Starts a program as a child process with a chosen environment and returns its exit status and
 * what it printed. runProgram first builds the argument and environment arrays, then spawns the
 * child with its three standard streams redirected, waits for it, and reads the capture files
 * last, when the child has finished writing. A time limit turns the wait into polling, and a child
 * past the limit is killed and still waited for.
 */
#include "ProgramRunner.h"

#include "support/TestSupport.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable.
extern char **environ;

namespace vorndb::test {

std::filesystem::path vorndbProgram()
{
    const char *build = std::getenv("VORN_BUILD_DIR");
    if (build == nullptr) {
        throw std::runtime_error("VORN_BUILD_DIR is not set (run the tests through ctest)");
    }
    return std::filesystem::path(build) / "bin" / "vorndb";
}

ProgramRun runProgram(const std::filesystem::path &program, const std::vector<std::string> &arguments,
                      const std::map<std::string, std::optional<std::string>> &environment,
                      const std::optional<std::filesystem::path> &stdoutPath,
                      std::optional<std::chrono::milliseconds> timeLimit)
{
    // Keyed by name, so an override replaces the inherited value instead of adding a second entry
    // for the same variable.
    std::map<std::string, std::string> variables;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos) {
            variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    for (const auto &[name, value] : environment) {
        if (value) {
            variables[name] = *value;
        } else {
            variables.erase(name);
        }
    }
    std::vector<std::string> envTexts;
    for (const auto &[name, value] : variables) {
        envTexts.push_back(name + "=" + value);
    }
    // These pointers lead into envTexts, so they are taken once it is complete, as growing it
    // could move the strings. Both must live until the spawn, and the same holds for argTexts and
    // argv.
    std::vector<char *> envp;
    for (auto &text : envTexts) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);

    std::vector<std::string> argTexts{program.string()};
    argTexts.insert(argTexts.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (auto &text : argTexts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);

    // Files rather than pipes: nothing to drain while the program runs, so no deadlock on big output.
    vorn::test::TempDir captures;
    const auto outPath = stdoutPath.value_or(captures / "out");
    const auto errPath = captures / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // Takes the path as given, without searching PATH, and returns an error number instead of
    // setting errno.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + program.string());
    }
    ProgramRun run;
    int wstatus = 0;
    bool reaped = false;
    if (timeLimit) {
        const auto deadline = std::chrono::steady_clock::now() + *timeLimit;
        while (!reaped && !run.timedOut) {
            const pid_t ended = ::waitpid(pid, &wstatus, WNOHANG);
            // waitpid gives 0 while the child runs. An error other than an interrupted call also
            // ends the loop, since asking again would not help.
            reaped = ended == pid || (ended < 0 && errno != EINTR);
            // The clock matters only once waitpid has found the child still running, so one that
            // has just ended is not reported as timed out.
            if (ended == 0 && std::chrono::steady_clock::now() >= deadline) {
                run.timedOut = true;
                ::kill(pid, SIGKILL);
            } else if (ended == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }
    // Waits for a child without a time limit, and also collects one that was just killed, which
    // would otherwise remain as a zombie.
    while (!reaped && ::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal, the SIGKILL above included, has no exit status and gives -1.
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    if (!stdoutPath) {
        run.out = vorn::test::readFile(outPath);
    }
    run.err = vorn::test::readFile(errPath);
    return run;
}

} // namespace vorndb::test
