#pragma once

#include "VornKit/Platform/SystemLog.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vorn {

// Appends a logger's encoded lines to its size-rotated file, and hands each to the system log, on a thread
// of its own: a caller only queues. Lines are written in the order they were queued.
class VornLogWriter final {
public:
    using FailureReporter = std::function<void(std::string_view reason)>; // called on the writer's thread

    VornLogWriter(std::filesystem::path directory, std::filesystem::path file, std::uint64_t maxFileBytes,
                  int maxRotatedFiles, FailureReporter reportFailure);
    // Writes what is queued, then ends the thread.
    ~VornLogWriter();
    VornLogWriter(const VornLogWriter &) = delete;
    VornLogWriter &operator=(const VornLogWriter &) = delete;

    // Never waits for the disk; the line ends in a line feed.
    void enqueue(std::string line, SystemLog::Record record);
    // Returns once every line queued before the call is written, or its loss reported.
    void flush();
    // As flush, but gives up at `deadline` (a disk that hangs): false when lines were still unwritten.
    bool flushUntil(std::chrono::steady_clock::time_point deadline);
    // Flushes, then holds the file so that no line is appended while the caller reads or removes it.
    std::unique_lock<std::mutex> settled();
    std::filesystem::path rotatedFile(int number) const;

    // For a writer that lives until the process ends: what it has queued is written on a normal exit, for
    // at most `exitFlushBound` (a hung disk does not keep the process from ending), and when the process
    // dies of a crash signal.
    static constexpr std::chrono::milliseconds exitFlushBound{2000};
    void keepUntilExit();

private:
    struct Node {
        Node *next = nullptr;
        std::string line;
        SystemLog::Record record;
    };

    void run();
    void writeBatch(Node *oldestFirst);
    void openFile();
    void openAppending();
    void closeFile();
    void rotate();
    static void flushAllAtExit();
    static void onCrashSignal(int signalNumber);
    void writeQueuedInSignalHandler() noexcept;

    const std::filesystem::path directory_;
    const std::filesystem::path file_;
    const std::string filePath_;                 // for the signal handler, which may not allocate
    const std::vector<std::string> folderChain_; // likewise: each folder from the root down
    const std::uint64_t maxFileBytes_;
    const int maxRotatedFiles_;
    const FailureReporter reportFailure_;

    std::atomic<Node *> incoming_{nullptr}; // newest first
    std::atomic<std::uint64_t> queued_{0};
    std::atomic<std::uint64_t> written_{0};
    std::atomic<std::uint64_t> wakeups_{0};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> busy_{false};
    std::atomic<bool> crashing_{false};
    std::atomic<long> writerThreadId_{0};

    std::mutex fileLock_; // the writer's appends, readers and removal
    int fd_ = -1;
    std::uint64_t fileBytes_ = 0;
    bool folderMade_ = false;
    std::thread thread_;
};

} // namespace vorn
