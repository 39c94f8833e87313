/*
 * Starts an Xvfb child process, learns from it through a pipe which display it picked, and stops
 * it again on destruction. The constructor blocks until the number has arrived or the wait has
 * failed, so callers can use the result at once. Failures end in an error text, with no display
 * name set.
 */
#include "support/XvfbDisplay.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char **environ;

namespace vorn::test {

XvfbDisplay::XvfbDisplay()
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        error_ = std::strerror(errno);
        return;
    }
    ::fcntl(pipeEnds[0], F_SETFD, FD_CLOEXEC);
    // The server writes the display number it chose to this descriptor once it accepts clients.
    const std::string displayFd = std::to_string(pipeEnds[1]);
    std::vector<std::string> arguments = {"Xvfb", "-displayfd", displayFd, "-nolisten",
                                          "tcp",  "-screen",    "0",       "320x240x24"};
    std::vector<char *> argv;
    for (auto &argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = ::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    // posix_spawnp returns the error number itself. Resetting pid_ keeps the destructor from
    // signalling a process that was never started.
    if (spawned != 0) {
        pid_ = -1;
        error_ = std::string("cannot start Xvfb: ") + std::strerror(spawned);
        ::close(pipeEnds[0]);
        return;
    }
    std::string number;
    pollfd readable{pipeEnds[0], POLLIN, 0};
    // The 20 seconds apply to each byte, not to the whole number. If the server exits early, read
    // returns 0, because this process has already closed its own write end.
    while (::poll(&readable, 1, 20000) > 0) {
        char c = 0;
        if (::read(pipeEnds[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        number += c;
    }
    ::close(pipeEnds[0]);
    // pid_ stays set here, so the destructor still ends a server that started but stayed silent.
    if (number.empty()) {
        error_ = "Xvfb did not report a display";
        return;
    }
    name_ = ":" + number;
}

XvfbDisplay::~XvfbDisplay()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

} // namespace vorn::test
