#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace vorndb {

// A long-lived `ssh` child: standard input and output on the null device, standard error drained into a
// bounded tail for as long as the process lives, so a chatty tunnel never blocks on a full pipe. The child
// is reaped by its own monitor thread; it is never signalled once it has been reaped.
class SSHTunnelProcess {
public:
    static constexpr std::size_t stderrTailLimit = 32768;
    static constexpr std::chrono::milliseconds terminationGracePeriod{2000};

    // Starts the executable with the program's environment. Throws std::system_error when it cannot start.
    SSHTunnelProcess(const std::filesystem::path &executable, const std::vector<std::string> &arguments);
    // Terminates the child (see terminate()) and waits for it.
    ~SSHTunnelProcess();
    SSHTunnelProcess(const SSHTunnelProcess &) = delete;
    SSHTunnelProcess &operator=(const SSHTunnelProcess &) = delete;

    pid_t pid() const { return pid_; }
    // False once the child has exited, been reaped and its standard error read to the end.
    bool isRunning() const;
    // The last bytes of standard error so far.
    std::string stderrTail() const;

    // Sends SIGTERM while the child runs; any thread, any number of times.
    void requestTermination();
    // SIGTERM, then SIGKILL after the grace period; returns when the child has been reaped.
    void terminate();

private:
    void monitor(int stderrFd);
    void append(const char *bytes, std::size_t count);
    void signalLocked(int signal);

    pid_t pid_ = -1;
    mutable std::mutex lock_;
    std::condition_variable finishedChanged_;
    bool exited_ = false;   // reaping has begun: the pid may no longer be signalled
    bool finished_ = false; // reaped and standard error read
    std::string tail_;
    std::thread monitor_;
};

} // namespace vorndb
