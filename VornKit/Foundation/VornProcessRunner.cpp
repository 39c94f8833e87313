#include "VornKit/Foundation/VornProcessRunner.h"

#include "VornKit/Text/Utf8.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <utility>

extern char **environ;

namespace vorn {
namespace {

using Clock = std::chrono::steady_clock;

// How often a run with a cancellation object looks at it (cancel() itself signals the child at once),
// and how often the exit is checked where the kernel offers no process descriptor to wait on.
constexpr int kCancellationCheckMs = 50;
constexpr int kExitCheckMs = 10;
constexpr std::size_t kReadSize = 64 * 1024;

// glibc 2.36 declares pidfd_open without C linkage, so the system call is made directly.
int openProcessDescriptor(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

[[noreturn]] void throwErrno(int code, const std::string &what)
{
    throw std::system_error(code, std::generic_category(), what);
}

// The posix_spawn family reports failures as return values.
void check(int result, const char *what)
{
    if (result != 0) {
        throwErrno(result, what);
    }
}

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor &operator=(FileDescriptor &&other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    void reset()
    {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_ = -1;
};

struct Pipe {
    FileDescriptor read;
    FileDescriptor write;
};

// Both ends close on exec and lie above the standard streams, so the child's dup2 calls cannot collide
// even when the program runs with a standard stream closed.
Pipe makePipe()
{
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
        throwErrno(errno, "cannot create a pipe");
    }
    Pipe pipe{FileDescriptor(ends[0]), FileDescriptor(ends[1])};
    for (FileDescriptor *end : {&pipe.read, &pipe.write}) {
        if (end->get() <= STDERR_FILENO) {
            const int moved = ::fcntl(end->get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
            if (moved < 0) {
                throwErrno(errno, "cannot create a pipe");
            }
            *end = FileDescriptor(moved);
        }
    }
    return pipe;
}

// The bytes in an anonymous in-memory file, read from its start. A file rather than a pipe: the whole
// input is there before the child starts, so no write can block on a child that reads nothing, and no
// SIGPIPE reaches this process when the child exits before reading it all.
FileDescriptor inputFile(std::string_view bytes)
{
    FileDescriptor file(::memfd_create("vorn-stdin", MFD_CLOEXEC));
    if (!file.isOpen()) {
        throwErrno(errno, "cannot create the standard input of a child");
    }
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t count = ::write(file.get(), bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwErrno(errno, "cannot write the standard input of a child");
        }
        written += static_cast<std::size_t>(count);
    }
    if (::lseek(file.get(), 0, SEEK_SET) != 0) {
        throwErrno(errno, "cannot rewind the standard input of a child");
    }
    if (file.get() <= STDERR_FILENO) { // as for the pipes: never one of the standard descriptors
        const int moved = ::fcntl(file.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        if (moved < 0) {
            throwErrno(errno, "cannot create the standard input of a child");
        }
        file = FileDescriptor(moved);
    }
    return file;
}

bool isWithheld(std::string_view name)
{
    return std::ranges::find(VornProcessRunner::withheldVariables, name) !=
           std::end(VornProcessRunner::withheldVariables);
}

// The program's environment without the withheld secrets, with `given` set over it.
std::vector<std::string> childEnvironment(const std::optional<VornProcessRunner::Environment> &given)
{
    std::vector<std::string> entries;
    for (char **entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string name(text.substr(0, text.find('=')));
        if (isWithheld(name) || (given && given->contains(name))) {
            continue;
        }
        entries.emplace_back(text);
    }
    if (given) {
        for (const auto &[name, value] : *given) {
            entries.push_back(name + "=" + value);
        }
    }
    return entries;
}

std::vector<char *> nullTerminated(std::vector<std::string> &texts)
{
    std::vector<char *> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string &text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

class SpawnActions {
public:
    SpawnActions() { check(::posix_spawn_file_actions_init(&actions_), "posix_spawn_file_actions_init"); }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions &) = delete;
    SpawnActions &operator=(const SpawnActions &) = delete;
    posix_spawn_file_actions_t *get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
};

class SpawnAttributes {
public:
    SpawnAttributes() { check(::posix_spawnattr_init(&attributes_), "posix_spawnattr_init"); }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes &) = delete;
    SpawnAttributes &operator=(const SpawnAttributes &) = delete;
    posix_spawnattr_t *get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_{};
};

pid_t spawn(const std::filesystem::path &executable, const std::vector<std::string> &arguments,
            const std::optional<std::filesystem::path> &workingDirectory,
            const std::optional<VornProcessRunner::Environment> &environment, const FileDescriptor &input,
            const Pipe *out, const Pipe *err)
{
    SpawnActions actions;
    if (input.isOpen()) {
        check(::posix_spawn_file_actions_adddup2(actions.get(), input.get(), STDIN_FILENO), "adddup2");
    } else {
        check(::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0), "addopen");
    }
    // Without a pipe, a stream goes nowhere.
    for (const auto &[pipe, fd] : {std::pair{out, STDOUT_FILENO}, std::pair{err, STDERR_FILENO}}) {
        if (pipe != nullptr) {
            check(::posix_spawn_file_actions_adddup2(actions.get(), pipe->write.get(), fd), "adddup2");
        } else {
            check(::posix_spawn_file_actions_addopen(actions.get(), fd, "/dev/null", O_WRONLY, 0), "addopen");
        }
    }
    // Descriptors other threads opened without close-on-exec must not leak into the child either.
    check(::posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1), "addclosefrom");
    if (workingDirectory) {
        check(::posix_spawn_file_actions_addchdir_np(actions.get(), workingDirectory->c_str()), "addchdir");
    }

    // A child starts with no blocked signals and default handlers, whatever the calling thread has, so
    // the signals of a cancel reach it.
    SpawnAttributes attributes;
    sigset_t none;
    sigset_t all;
    ::sigemptyset(&none);
    ::sigfillset(&all);
    check(::posix_spawnattr_setsigmask(attributes.get(), &none), "setsigmask");
    check(::posix_spawnattr_setsigdefault(attributes.get(), &all), "setsigdefault");
    // Its own session: the process group that signals reach as a whole, and no terminal to prompt on.
    check(::posix_spawnattr_setflags(attributes.get(),
                                     POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID),
          "setflags");

    std::vector<std::string> argv{executable.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = childEnvironment(environment);
    auto argvPointers = nullTerminated(argv);
    auto envpPointers = nullTerminated(envp);

    pid_t pid = 0;
    // glibc reports exec and chdir failures here and has already reaped the failed child.
    const int result = ::posix_spawn(&pid, executable.c_str(), actions.get(), attributes.get(), argvPointers.data(),
                                     envpPointers.data());
    if (result != 0) {
        throwErrno(result, "cannot start " + executable.string());
    }
    return pid;
}

// A started child until it is reaped. Unwinding kills and reaps it, so no run leaves a zombie or an orphan.
class Child {
public:
    Child(pid_t pid, VornProcessCancellation *cancellation)
        : pid_(pid), cancellation_(cancellation), exitWatch_(openProcessDescriptor(pid))
    {
        if (cancellation_ != nullptr) {
            cancellation_->attach(pid_);
        }
    }
    ~Child()
    {
        if (!reaped_) {
            ::kill(-pid_, SIGKILL);
            reap();
        }
    }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    // Readable once the child has exited; -1 on kernels without process descriptors.
    int exitWatch() const { return exitWatch_.get(); }

    // Leaves the exited child unreaped until finish(): while its zombie stands, its process group id
    // cannot pass to another process, so the group can still be signalled safely.
    bool hasExited()
    {
        if (reaped_ || exited_) {
            return true;
        }
        siginfo_t info{};
        // WNOWAIT leaves the zombie in place: the id stays ours until the cancellation has let go of it.
        while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
            if (errno != EINTR) {
                const int code = errno;
                forget();
                throwErrno(code, "cannot wait for the child process");
            }
        }
        if (info.si_pid == 0) {
            return false;
        }
        exited_ = true;
        return true;
    }

    // Reaps the exited child. After a cancel, what it started and left behind in its group is terminated
    // first: a program that exits on the interrupt may leave children that ignore it (a shell's
    // background jobs do).
    void finish(bool endGroup)
    {
        if (reaped_) {
            return;
        }
        if (endGroup) {
            ::kill(-pid_, SIGTERM);
        }
        reap();
    }

    // To the child's whole process group, so what it started goes with it.
    void signal(int number) const
    {
        if (!reaped_) {
            ::kill(-pid_, number);
        }
    }

    std::int32_t exitCode() const
    {
        if (WIFSIGNALED(status_)) {
            return WTERMSIG(status_);
        }
        return WEXITSTATUS(status_);
    }

private:
    void reap()
    {
        forget();
        while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
    }
    void forget()
    {
        if (cancellation_ != nullptr) {
            cancellation_->detach(pid_);
        }
        exitWatch_.reset();
        reaped_ = true;
    }

    pid_t pid_;
    VornProcessCancellation *cancellation_;
    FileDescriptor exitWatch_;
    bool reaped_ = false;
    bool exited_ = false;
    int status_ = 0;
};

void keepTail(std::string &bytes, std::size_t limit = VornProcessRunner::tailLimit)
{
    if (bytes.size() > limit) {
        bytes.erase(0, bytes.size() - limit);
    }
}

// Only the calling thread touches it, so it needs no lock.
struct BoundedBuffer {
    bool keepFullStdout = false;
    std::size_t stdoutLimit = VornProcessRunner::unlimitedOutput;
    std::size_t stderrTail = VornProcessRunner::tailLimit;
    std::string out;
    std::string err;

    // False, with nothing appended, when whole standard output would pass its limit.
    bool appendStdout(std::string_view chunk)
    {
        if (keepFullStdout && chunk.size() > stdoutLimit - out.size()) {
            return false;
        }
        out += chunk;
        if (!keepFullStdout) {
            keepTail(out);
        }
        return true;
    }
    void appendStderr(std::string_view chunk)
    {
        err += chunk;
        keepTail(err, stderrTail);
    }
};

// poll's timeout, where -1 waits without end.
int sooner(int timeout, int candidate)
{
    return timeout < 0 ? candidate : std::min(timeout, candidate);
}

} // namespace

pid_t VornProcessRunner::launch(const std::filesystem::path &executable, const std::vector<std::string> &arguments)
{
    return spawn(std::filesystem::absolute(executable), arguments, std::nullopt, std::nullopt, FileDescriptor(),
                 nullptr, nullptr);
}

VornProcessResult VornProcessRunner::run(const std::filesystem::path &executable,
                                         const std::vector<std::string> &arguments, const Options &options)
{
    // A deadline is a cancel the run makes itself, so it needs a cancellation to make it with.
    const auto cancellation =
        options.cancellation || !options.deadline ? options.cancellation : std::make_shared<VornProcessCancellation>();
    const auto &onOutput = options.onOutput;
    const std::size_t stdoutLimit = options.stdoutLimit;

    if (cancellation && cancellation->isCancelled()) {
        throw VornProcessError::cancelled();
    }

    FileDescriptor input = options.standardInput ? inputFile(*options.standardInput) : FileDescriptor();
    Pipe out = makePipe();
    Pipe err = makePipe();
    Child child(spawn(std::filesystem::absolute(executable), arguments, options.workingDirectory, options.environment,
                      input, &out, &err),
                cancellation.get());
    // Only the child writes now, so end of file comes once it and its descendants are done writing.
    out.write.reset();
    err.write.reset();
    input.reset();

    BoundedBuffer buffer{options.captureFullStdout, stdoutLimit, options.stderrTail, {}, {}};
    std::vector<char> chunk(kReadSize);
    const auto drain = [&](FileDescriptor &source, bool isStdout) {
        const ssize_t count = ::read(source.get(), chunk.data(), chunk.size());
        if (count < 0) {
            if (errno != EINTR && errno != EAGAIN) {
                throwErrno(errno, "cannot read the output of " + executable.string());
            }
            return;
        }
        if (count == 0) {
            source.reset();
            return;
        }
        const std::string_view bytes(chunk.data(), static_cast<std::size_t>(count));
        if (isStdout) {
            if (!buffer.appendStdout(bytes)) {
                // Unwinding ends the child's process group and reaps it.
                throw VornProcessError::outputLimitExceeded(executable.filename().string(), stdoutLimit);
            }
        } else {
            buffer.appendStderr(bytes);
        }
        if (onOutput && utf8::isValid(bytes)) {
            onOutput(bytes);
        }
    };

    // A cancel interrupts first (a database client then cancels its statement on the server), terminates
    // after a grace period and kills after another.
    std::optional<Clock::time_point> terminateAt;
    std::optional<Clock::time_point> killAt;
    bool killed = false;
    for (;;) {
        if (options.deadline && Clock::now() >= *options.deadline && !cancellation->isCancelled()) {
            cancellation->cancel(); // checked at least every kCancellationCheckMs
        }
        const bool cancelled = cancellation && cancellation->isCancelled();
        const bool exited = child.hasExited();
        // A cancelled run does not wait for descendants that may still hold the pipes; its output is dropped.
        if (exited && (cancelled || (!out.read.isOpen() && !err.read.isOpen()))) {
            break;
        }

        int timeout = -1;
        if (cancellation && !cancelled) {
            timeout = kCancellationCheckMs;
        }
        if (!exited) {
            const auto now = Clock::now();
            if (cancelled && !terminateAt) {
                terminateAt = now + VornProcessRunner::interruptGracePeriod;
            }
            if (terminateAt && !killAt && now >= *terminateAt) {
                child.signal(SIGTERM);
                killAt = now + VornProcessRunner::terminationGracePeriod;
            }
            if (killAt && !killed && now >= *killAt) {
                // The child ignored SIGTERM; without this the run would wait for ever.
                child.signal(SIGKILL);
                killed = true;
            }
            if (!killed && (terminateAt || killAt)) {
                const auto next = killAt ? *killAt : *terminateAt;
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
                timeout = sooner(timeout, static_cast<int>(std::max<long long>(left, 0)));
            }
            if (child.exitWatch() < 0) {
                timeout = sooner(timeout, kExitCheckMs);
            }
        }

        std::array<pollfd, 3> fds{};
        std::size_t count = 0;
        for (const FileDescriptor *source : {&out.read, &err.read}) {
            if (source->isOpen()) {
                fds[count++] = {source->get(), POLLIN, 0};
            }
        }
        if (!exited && child.exitWatch() >= 0) {
            fds[count++] = {child.exitWatch(), POLLIN, 0};
        }
        if (::poll(fds.data(), count, timeout) < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwErrno(errno, "cannot wait for the output of " + executable.string());
        }
        for (std::size_t i = 0; i < count; ++i) {
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            if (fds[i].fd == out.read.get()) {
                drain(out.read, true);
            } else if (fds[i].fd == err.read.get()) {
                drain(err.read, false);
            }
        }
    }

    const bool cancelled = cancellation && cancellation->isCancelled();
    child.finish(cancelled);
    if (cancelled) {
        throw VornProcessError::cancelled();
    }
    return VornProcessResult{child.exitCode(), std::move(buffer.out), std::move(buffer.err)};
}

} // namespace vorn
