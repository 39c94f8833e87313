/*
 * Spawns one child process and follows it from a dedicated thread until it has been reaped. Once
 * the spawn succeeds, the read end of the standard error pipe belongs to that thread, which fills
 * tail_, closes the pipe and collects the exit status. Callers send signals, wait or read state.
 * lock_ guards tail_ and two flags set in a fixed order: exited_ just before the reaping,
 * finished_ just after it, followed by a wake-up for terminate().
 */
#include "VornDBCore/SSHTunnel/SSHTunnelProcess.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char **environ;

namespace vorndb {
namespace {

// The posix_spawn family returns its error number instead of setting errno, so the result itself
// becomes the error code.
void check(int result, const char *what)
{
    if (result != 0) {
        throw std::system_error(result, std::generic_category(), what);
    }
}

constexpr int kPollMilliseconds = 50;
// After the child exits, how long a descendant still holding the pipe may delay the end of its output.
constexpr std::chrono::milliseconds kFinalDrain{250};

} // namespace

SSHTunnelProcess::SSHTunnelProcess(const std::filesystem::path &executable, const std::vector<std::string> &arguments)
{
    std::array<int, 2> pipeEnds{-1, -1};
    if (::pipe2(pipeEnds.data(), O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    check(::posix_spawn_file_actions_init(&actions), "posix_spawn_file_actions_init");
    check(::posix_spawnattr_init(&attributes), "posix_spawnattr_init");
    int result = 0;
    try {
        check(::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0), "addopen");
        check(::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0), "addopen");
        // The duplicate made by dup2 does not carry close-on-exec, so standard error survives the
        // exec although the pipe was opened with O_CLOEXEC. Closing everything from descriptor 3
        // up has to come after this, because it also closes the pipe end being copied.
        check(::posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO), "adddup2");
        check(::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1), "addclosefrom");
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        // Blocked and ignored signals are inherited across exec. With SIGTERM blocked or ignored
        // in the child, terminate() would have to wait out its grace period and use SIGKILL.
        check(::posix_spawnattr_setsigmask(&attributes, &none), "setsigmask");
        check(::posix_spawnattr_setsigdefault(&attributes, &all), "setsigdefault");
        check(::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF), "setflags");

        std::vector<std::string> argv{executable.string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // The pointers refer into the strings of argv, so argv must be complete before they are
        // collected; a later insertion could move the strings.
        std::vector<char *> pointers;
        for (auto &argument : argv) {
            pointers.push_back(argument.data());
        }
        pointers.push_back(nullptr);
        result = ::posix_spawn(&pid_, executable.c_str(), &actions, &attributes, pointers.data(), environ);
    } catch (...) {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        throw;
    }
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    ::close(pipeEnds[1]);
    if (result != 0) {
        ::close(pipeEnds[0]);
        throw std::system_error(result, std::generic_category(), "posix_spawn " + executable.string());
    }
    // Started last, because monitor() reads pid_ without the lock and needs the value posix_spawn
    // stored.
    monitor_ = std::thread([this, fd = pipeEnds[0]] { monitor(fd); });
}

SSHTunnelProcess::~SSHTunnelProcess()
{
    // Ending the child first keeps the join from lasting as long as the child chooses to run.
    terminate();
    monitor_.join();
}

bool SSHTunnelProcess::isRunning() const
{
    std::lock_guard guard(lock_);
    return !finished_;
}

std::string SSHTunnelProcess::stderrTail() const
{
    std::lock_guard guard(lock_);
    return tail_;
}

void SSHTunnelProcess::signalLocked(int signal)
{
    // exited_ is set under the same lock before waitpid, so while it is false the pid is at worst
    // a zombie's and cannot have been given to another process.
    if (!exited_) {
        ::kill(pid_, signal);
    }
}

void SSHTunnelProcess::requestTermination()
{
    std::lock_guard guard(lock_);
    signalLocked(SIGTERM);
}

void SSHTunnelProcess::terminate()
{
    std::unique_lock guard(lock_);
    signalLocked(SIGTERM);
    // Waiting releases the lock, which the monitor needs to set its flags. If the child has
    // already finished, the predicate holds at once and no signal is sent.
    if (!finishedChanged_.wait_for(guard, terminationGracePeriod, [this] { return finished_; })) {
        signalLocked(SIGKILL);
        finishedChanged_.wait(guard, [this] { return finished_; });
    }
}

void SSHTunnelProcess::append(const char *bytes, std::size_t count)
{
    std::lock_guard guard(lock_);
    tail_.append(bytes, count);
    if (tail_.size() > stderrTailLimit) {
        // With 32770 bytes held, cut starts at 2; if bytes 2 and 3 continue a character begun at
        // 1, cut moves to 4 and 32766 bytes remain.
        std::size_t cut = tail_.size() - stderrTailLimit;
        // Start the tail on a character boundary, not inside a UTF-8 sequence.
        while (cut < tail_.size() && (static_cast<unsigned char>(tail_[cut]) & 0xC0) == 0x80) {
            ++cut;
        }
        tail_.erase(0, cut);
    }
}

void SSHTunnelProcess::monitor(int stderrFd)
{
    std::array<char, 4096> buffer{};
    const auto readAvailable = [&](int timeoutMs) {
        pollfd entry{stderrFd, POLLIN, 0};
        if (stderrFd < 0 || ::poll(&entry, 1, timeoutMs) <= 0) {
            return;
        }
        const ssize_t count = ::read(stderrFd, buffer.data(), buffer.size());
        if (count > 0) {
            append(buffer.data(), static_cast<std::size_t>(count));
        } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
            ::close(stderrFd);
            // Captured by reference, so the loops below see that the pipe is gone.
            stderrFd = -1;
        }
    };
    for (;;) {
        if (stderrFd >= 0) {
            readAvailable(kPollMilliseconds);
        } else {
            ::poll(nullptr, 0, kPollMilliseconds);
        }
        // Zeroed because waitid with WNOHANG also returns 0 when the child is still running; only
        // si_pid tells the two apart.
        siginfo_t info{};
        // WNOWAIT: look without reaping, so the pid stays ours until exited_ is set.
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_) {
            break;
        }
    }
    // Ends early at end of file. A poll begun just before the deadline can add its 50 ms, so the
    // drain takes roughly 300 ms at most.
    const auto drainUntil = std::chrono::steady_clock::now() + kFinalDrain;
    while (stderrFd >= 0 && std::chrono::steady_clock::now() < drainUntil) {
        readAvailable(kPollMilliseconds);
    }
    if (stderrFd >= 0) {
        ::close(stderrFd);
    }
    {
        std::lock_guard guard(lock_);
        exited_ = true;
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    {
        // Set under the lock so that a waiter between testing the predicate and going to sleep
        // cannot miss the notification.
        std::lock_guard guard(lock_);
        finished_ = true;
    }
    finishedChanged_.notify_all();
}

} // namespace vorndb
