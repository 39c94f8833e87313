/*
 * Gives the fault tests their own server processes and the means to observe them.
 * BackgroundProcess spawns a program with a pipe as input and a log file as output, and
 * PrivateRedis builds on it, using a port picked in advance so that a restart returns to the same
 * address. Waiting goes through waitUntil, which polls a condition up to a deadline, while
 * questions about processes are answered from a fresh reading of /proc. A child is reaped exactly
 * once, recorded in reaped_, and after that its pid is no longer signalled because the system may
 * give it to another process.
 */
#include "FaultTestSupport.h"

#include "VornKit/Foundation/VornProcessRunner.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace vorndb::test {
namespace {

// Port 0 asks the kernel to choose when the address is bound. The value is narrowed to 16 bits, so
// callers must pass 0 to 65535.
sockaddr_in loopback(std::int64_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// The parent and state of every process, from /proc/<pid>/stat.
struct ProcessEntry {
    pid_t parent = 0;
    char state = 0;
};

// A snapshot: processes may start or exit while it is built, and those whose stat file can no
// longer be read are left out.
std::map<pid_t, ProcessEntry> processTable()
{
    std::map<pid_t, ProcessEntry> table;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only the all-digit names in /proc are processes; entries such as self or meminfo are
        // passed over.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        if (!std::getline(in, stat)) {
            continue; // gone meanwhile
        }
        // The program name stands in parentheses and may itself contain spaces or a closing one,
        // so parsing starts after the last. From "42 (a) b) S 7" it reads state S and parent 7.
        const auto close = stat.rfind(')');
        ProcessEntry process;
        if (close != std::string::npos &&
            std::sscanf(stat.c_str() + close + 1, " %c %d", &process.state, &process.parent) == 2) {
            table[static_cast<pid_t>(std::stoi(name))] = process;
        }
    }
    return table;
}

} // namespace

// The condition is tested before the clock, so it runs at least once even with a limit of zero. A
// call in progress is not interrupted, so a slow condition can overrun the limit.
bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
}

// Binds to port 0 and asks the kernel which port it gave. Closing the socket gives up the
// reservation, so another process could take the port before the caller uses it.
std::int64_t freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        throw std::runtime_error("no free loopback port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

// Makes a real connection and closes it at once, so the server sees a short-lived client for every
// successful probe.
bool acceptsConnections(std::int64_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(port);
    const bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return connected;
}

bool isAlive(pid_t process)
{
    const auto table = processTable();
    const auto found = table.find(process);
    // A zombie keeps its /proc entry until its parent reaps it, so the state has to be looked at
    // as well.
    return found != table.end() && found->second.state != 'Z';
}

// Breadth-first walk over one snapshot. If 10 started 11 and 12, and 11 started 13, the list grows
// to 10, 11, 12, 13 and then loses its first entry. A process whose parent has exited hangs under
// another parent and is not found.
std::vector<pid_t> descendantsOf(pid_t process)
{
    const auto table = processTable();
    std::vector<pid_t> found{process};
    // Indexing is needed because the loop appends to the vector it walks, which can invalidate
    // iterators.
    for (std::size_t next = 0; next < found.size(); ++next) {
        for (const auto &[pid, entry] : table) {
            if (entry.parent == found[next]) {
                found.push_back(pid);
            }
        }
    }
    found.erase(found.begin());
    return found;
}

std::string commandLineOf(pid_t process)
{
    // Plain reads: a stream buffer throws when the process exits between two reads (ESRCH).
    const int fd = ::open(("/proc/" + std::to_string(process) + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string commandLine;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
        commandLine.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    // A failed read discards what was gathered so far, so a partial command line is not mistaken
    // for a complete one.
    return got < 0 ? std::string() : commandLine;
}

std::vector<pid_t> processesRunning(const std::vector<std::string> &arguments)
{
    // The kernel ends each argument with a NUL, the last included, so sleep and 5 become sleep,
    // NUL, 5, NUL. Comparing whole strings keeps sleep 50 from matching.
    std::string wanted;
    for (const auto &argument : arguments) {
        wanted += argument;
        wanted.push_back('\0');
    }
    std::vector<pid_t> found;
    for (const auto &[pid, entry] : processTable()) {
        if (entry.state != 'Z' && commandLineOf(pid) == wanted) {
            found.push_back(pid);
        }
    }
    return found;
}

// The value is a high-water mark and does not fall when memory is freed, so a test needs a reading
// from before the work it measures. It returns 0 when the line is not found.
std::int64_t peakResidentBytes()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("VmHWM:")) {
            // The number starts after the six characters of the label; stoll skips the blanks
            // before it and stops at the unit. 2048 kB becomes 2097152.
            return std::stoll(line.substr(6)) * 1024; // kB
        }
    }
    return 0;
}

void runStep(const std::filesystem::path &executable, const std::vector<std::string> &arguments,
             const std::optional<std::filesystem::path> &workingDirectory)
{
    const auto result = vorn::VornProcessRunner::run(executable, arguments, {.workingDirectory = workingDirectory});
    if (result.exitCode != 0) {
        throw std::runtime_error(executable.filename().string() + " failed (" + std::to_string(result.exitCode) +
                                 "): " + result.stderrString() + result.stdoutString());
    }
}

std::optional<std::string> missingPrerequisite(const std::vector<std::filesystem::path> &executables, bool needsRoot)
{
    for (const auto &executable : executables) {
        if (::access(executable.c_str(), X_OK) != 0) {
            return executable.string();
        }
    }
    if (needsRoot && ::geteuid() != 0) {
        return "root rights (to run a private server as its own user)";
    }
    return std::nullopt;
}

// Opens the pipe and the log, spawns the program and then keeps only the pipe's write end. A throw
// means that no child is left and the descriptors are closed, since the destructor does not run
// for an object whose constructor failed.
BackgroundProcess::BackgroundProcess(const std::filesystem::path &executable, const std::vector<std::string> &arguments,
                                     const std::filesystem::path &logFile,
                                     const std::optional<std::filesystem::path> &workingDirectory)
    : logFile_(logFile)
{
    int input[2];
    // Close-on-exec keeps the write end out of this child and later ones; a copy held there would
    // stop closeInput() from giving the child an end of input. The duplicates made for descriptors
    // 0 to 2 do not carry the flag.
    if (::pipe2(input, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Append mode keeps the output of an earlier run when a server is started again with the same
    // log file.
    const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log < 0) {
        ::close(input[0]);
        ::close(input[1]);
        throw std::runtime_error("cannot open " + logFile.string());
    }
    // A child that has gone makes a write to its input fail rather than end the test program; the child
    // itself starts with default signal handling.
    std::signal(SIGPIPE, SIG_IGN);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    // An ignored signal stays ignored across exec, so without this reset the child would inherit
    // the SIGPIPE setting made above.
    sigset_t all;
    ::sigfillset(&all);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, log, STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, log, STDERR_FILENO);
    if (workingDirectory) {
        ::posix_spawn_file_actions_addchdir_np(&actions, workingDirectory->c_str());
    }
    // The argument array needs writable pointers, so the strings are copied here first. The vector
    // must be complete before pointers are taken, as growing it would move the strings.
    std::vector<std::string> texts{executable.string()};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (auto &text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    // posix_spawn returns the error number itself, so the result is kept while the shared clean-up
    // runs for success and failure alike. The parent must close its copy of the read end too, or
    // writing to a child that has gone would not fail.
    const int result = ::posix_spawn(&pid_, executable.c_str(), &actions, &attributes, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    ::close(input[0]);
    ::close(log);
    input_ = input[1];
    if (result != 0) {
        ::close(input_);
        throw std::runtime_error("cannot start " + executable.string());
    }
}

// Input is closed first, then the whole process tree is killed and the child reaped, so neither a
// zombie nor a known descendant outlives the object.
BackgroundProcess::~BackgroundProcess()
{
    closeInput();
    if (!reaped_) {
        signal(SIGKILL, true);
        waitForExit();
    }
}

bool BackgroundProcess::isRunning()
{
    if (reaped_) {
        return false;
    }
    // Asking also reaps: the first call after the exit collects the child and drops its exit
    // status. Later calls answer from reaped_.
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
    }
    return !reaped_;
}

void BackgroundProcess::writeInput(const std::string &bytes)
{
    // A pipe may accept only part of the data, so the loop continues from the bytes already
    // written. It blocks while the pipe is full, and throws when the child has gone or the input
    // was closed.
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(input_, bytes.data() + written, bytes.size() - written);
        if (count <= 0) {
            throw std::runtime_error("cannot write to the child");
        }
        written += static_cast<std::size_t>(count);
    }
}

void BackgroundProcess::closeInput()
{
    // The reset to -1 makes a second call harmless; the destructor calls this whether or not the
    // test already did.
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
}

void BackgroundProcess::signal(int number, bool andDescendants)
{
    if (reaped_) {
        return;
    }
    // Descendants are looked up while the program is still alive; once it exits they get another
    // parent and can no longer be traced from its pid.
    if (andDescendants) {
        for (const pid_t descendant : descendantsOf(pid_)) {
            ::kill(descendant, number);
        }
    }
    ::kill(pid_, number);
}

// Polls isRunning(), which does the reaping. When time runs out it kills the child itself, not its
// descendants, and waits without a limit, so on return the child is reaped either way.
bool BackgroundProcess::waitForExit(std::chrono::milliseconds limit)
{
    const bool exited = waitUntil([this] { return !isRunning(); }, limit);
    if (!exited) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
    }
    return exited;
}

std::string BackgroundProcess::log() const
{
    // The log mostly goes into error messages, so an unreadable file gives an empty text instead
    // of hiding the original failure behind a second one.
    try {
        return vorn::test::readFile(logFile_);
    } catch (const std::exception &) {
        return {};
    }
}

PrivateRedis::PrivateRedis(std::filesystem::path folder, std::vector<std::string> extraArguments)
    : folder_(std::move(folder)), extraArguments_(std::move(extraArguments)), port_(freeLoopbackPort())
{
}

void PrivateRedis::start()
{
    server_.reset(); // a killed one is reaped first
    // Staying in the foreground keeps the server the very process that was spawned, so its pid is
    // the one to signal. With snapshots and the append-only file switched off, a restart begins
    // with no keys.
    std::vector<std::string> arguments{"--port", std::to_string(port_), "--bind", "127.0.0.1",   "--save",
                                       "",       "--appendonly",        "no",     "--daemonize", "no",
                                       "--dir",  folder_.string()};
    arguments.insert(arguments.end(), extraArguments_.begin(), extraArguments_.end());
    server_ = std::make_unique<BackgroundProcess>(executable, arguments, folder_ / "redis.log");
    // Exiting also ends the wait, so a bad argument fails at once instead of after the limit. The
    // second check catches a dead server even if something else answers on the port.
    if (!waitUntil([&] { return acceptsConnections(port_) || !server_->isRunning(); }) || !server_->isRunning()) {
        throw std::runtime_error("redis-server did not start: " + server_->log());
    }
}

// Needs an earlier start(), since there is no process object before it. It returns after the
// process is reaped, so the port no longer answers.
void PrivateRedis::kill()
{
    server_->signal(SIGKILL);
    server_->waitForExit();
}

} // namespace vorndb::test
