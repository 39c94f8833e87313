#include "VornKit/Foundation/VornLogWriter.h"

#include "VornKit/Platform/AtomicFile.h"
#include "VornKit/Platform/IOProbe.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

namespace vorn {
namespace fs = std::filesystem;

namespace {

constexpr std::array crashSignals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t maxKeptWriters = 16;

// Written once before the handlers go in, then only read by them.
std::array<std::atomic<VornLogWriter *>, maxKeptWriters> keptWriters{};
std::array<struct sigaction, crashSignals.size()> previousActions{};
pid_t handlersOwner = 0;

long currentThreadId()
{
    return static_cast<long>(::syscall(SYS_gettid));
}

std::vector<std::string> foldersFromRoot(const fs::path &directory)
{
    std::vector<std::string> chain;
    fs::path current;
    for (const auto &part : directory) {
        current /= part;
        chain.push_back(current.string());
    }
    return chain;
}

// Signal-safe: write(2) until done or failed.
bool writeAll(int fd, const char *bytes, std::size_t size) noexcept
{
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

template <typename Node> Node *reversed(Node *newestFirst) noexcept
{
    Node *oldestFirst = nullptr;
    while (newestFirst != nullptr) {
        Node *next = newestFirst->next;
        newestFirst->next = oldestFirst;
        oldestFirst = newestFirst;
        newestFirst = next;
    }
    return oldestFirst;
}

} // namespace

VornLogWriter::VornLogWriter(fs::path directory, fs::path file, std::uint64_t maxFileBytes, int maxRotatedFiles,
                             FailureReporter reportFailure)
    : directory_(std::move(directory)), file_(std::move(file)), filePath_(file_.string()),
      folderChain_(foldersFromRoot(directory_)), maxFileBytes_(maxFileBytes), maxRotatedFiles_(maxRotatedFiles),
      reportFailure_(std::move(reportFailure)), thread_([this] { run(); })
{
}

VornLogWriter::~VornLogWriter()
{
    stopping_.store(true);
    wakeups_.fetch_add(1);
    wakeups_.notify_one();
    thread_.join();
    closeFile();
}

void VornLogWriter::enqueue(std::string line, SystemLog::Record record)
{
    auto *node = new Node{nullptr, std::move(line), std::move(record)};
    node->next = incoming_.load(std::memory_order_relaxed);
    while (!incoming_.compare_exchange_weak(node->next, node, std::memory_order_release, std::memory_order_relaxed)) {
    }
    queued_.fetch_add(1);
    wakeups_.fetch_add(1);
    wakeups_.notify_one();
}

void VornLogWriter::flush()
{
    const std::uint64_t target = queued_.load();
    for (std::uint64_t done = written_.load(); done < target; done = written_.load()) {
        written_.wait(done);
    }
}

bool VornLogWriter::flushUntil(std::chrono::steady_clock::time_point deadline)
{
    // Polled: an atomic's wait has no time-out, and this runs only as the process ends.
    const std::uint64_t target = queued_.load();
    while (written_.load() < target) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::unique_lock<std::mutex> VornLogWriter::settled()
{
    flush();
    std::unique_lock held(fileLock_);
    closeFile(); // a reader may remove or replace the file: the next line opens it anew
    return held;
}

fs::path VornLogWriter::rotatedFile(int number) const
{
    return fs::path(filePath_ + "." + std::to_string(number));
}

void VornLogWriter::run()
{
    writerThreadId_.store(currentThreadId());
    for (;;) {
        const std::uint64_t seen = wakeups_.load();
        if (incoming_.load() == nullptr) {
            if (stopping_.load()) {
                return;
            }
            wakeups_.wait(seen);
            continue;
        }
        // Said before the batch is taken, so a crash handler never waits on an observer.
        IOProbe::report(IOProbe::Kind::fileWrite, filePath_);
        busy_.store(true);
        if (crashing_.load()) { // the handler writes what is left
            busy_.store(false);
            return;
        }
        if (Node *batch = incoming_.exchange(nullptr, std::memory_order_acquire); batch != nullptr) {
            writeBatch(reversed(batch));
        }
        busy_.store(false);
    }
}

void VornLogWriter::writeBatch(Node *oldestFirst)
{
    std::uint64_t count = 0;
    {
        std::lock_guard held(fileLock_);
        while (oldestFirst != nullptr) {
            std::unique_ptr<Node> node(oldestFirst);
            oldestFirst = node->next;
            ++count;
            SystemLog::write(node->record);
            try {
                if (fd_ >= 0 && fileBytes_ >= maxFileBytes_) {
                    rotate();
                }
                if (fd_ < 0) {
                    openFile();
                }
                if (!writeAll(fd_, node->line.data(), node->line.size())) {
                    const int code = errno;
                    closeFile();
                    throw std::system_error(code, std::generic_category(), "cannot write " + filePath_);
                }
                fileBytes_ += node->line.size();
            } catch (const std::exception &failure) {
                reportFailure_(failure.what());
            }
        }
    }
    written_.fetch_add(count);
    written_.notify_all();
}

// The folder is made on the first line, and again only if it went away; the size is read once per opening
// and then counted, and a file at the limit rotates before the line that would pass it.
void VornLogWriter::openFile()
{
    openAppending();
    if (fileBytes_ >= maxFileBytes_) {
        rotate();
        openAppending();
    }
}

void VornLogWriter::openAppending()
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!folderMade_) {
            AtomicFile::createDirectories(directory_, 0700);
            folderMade_ = true;
        }
        fd_ = ::open(filePath_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd_ >= 0) {
            const off_t end = ::lseek(fd_, 0, SEEK_END);
            fileBytes_ = end < 0 ? 0 : static_cast<std::uint64_t>(end);
            return;
        }
        if (errno != ENOENT) {
            break;
        }
        folderMade_ = false;
    }
    throw std::system_error(errno, std::generic_category(), "cannot open " + filePath_);
}

void VornLogWriter::closeFile()
{
    if (fd_ >= 0) {
        ::close(fd_); // a failed close loses nothing that write did not already report
        fd_ = -1;
    }
}

// Every failure is passed over: the next opening starts a new file either way.
void VornLogWriter::rotate()
{
    closeFile();
    std::error_code error;
    fs::remove(rotatedFile(maxRotatedFiles_), error);
    for (int number = maxRotatedFiles_ - 1; number >= 1; --number) {
        if (fs::exists(rotatedFile(number), error)) {
            fs::rename(rotatedFile(number), rotatedFile(number + 1), error);
        }
    }
    fs::rename(file_, rotatedFile(1), error);
}

void VornLogWriter::keepUntilExit()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        handlersOwner = ::getpid();
        std::atexit(flushAllAtExit);
    });
    for (auto &slot : keptWriters) {
        VornLogWriter *empty = nullptr;
        if (slot.compare_exchange_strong(empty, this)) {
            break;
        }
    }
    static std::once_flag handled;
    std::call_once(handled, [] {
        for (std::size_t i = 0; i < crashSignals.size(); ++i) {
            struct sigaction action {};
            action.sa_handler = onCrashSignal;
            sigemptyset(&action.sa_mask);
            action.sa_flags = 0;
            ::sigaction(crashSignals[i], &action, &previousActions[i]);
        }
    });
}

void VornLogWriter::flushAllAtExit()
{
    const auto deadline = std::chrono::steady_clock::now() + exitFlushBound;
    for (auto &slot : keptWriters) {
        if (VornLogWriter *writer = slot.load(); writer != nullptr) {
            (void)writer->flushUntil(deadline);
        }
    }
}

void VornLogWriter::onCrashSignal(int signalNumber)
{
    const int savedErrno = errno;
    if (::getpid() == handlersOwner) { // a forked child's queue is its parent's to write
        for (auto &slot : keptWriters) {
            if (VornLogWriter *writer = slot.load(); writer != nullptr) {
                writer->writeQueuedInSignalHandler();
            }
        }
    }
    // The crash ends the process as it would have without us: the earlier action runs on return.
    for (std::size_t i = 0; i < crashSignals.size(); ++i) {
        if (crashSignals[i] == signalNumber) {
            ::sigaction(signalNumber, &previousActions[i], nullptr);
        }
    }
    errno = savedErrno;
    ::raise(signalNumber);
}

// No allocation, no lock: the nodes are taken whole and leaked, the file opened and written with system calls.
void VornLogWriter::writeQueuedInSignalHandler() noexcept
{
    crashing_.store(true);
    if (writerThreadId_.load() != currentThreadId()) {
        // A batch being written finishes first, so the lines stay in order; a hung disk is not waited out.
        const timespec step{0, 1'000'000};
        for (int waited = 0; waited < 1000 && busy_.load(); ++waited) {
            ::nanosleep(&step, nullptr);
        }
    }
    Node *node = reversed(incoming_.exchange(nullptr));
    if (node == nullptr) {
        return;
    }
    int fd = ::open(filePath_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        for (const std::string &folder : folderChain_) {
            ::mkdir(folder.c_str(), 0700);
        }
        fd = ::open(filePath_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    }
    if (fd < 0) {
        return;
    }
    for (; node != nullptr; node = node->next) {
        if (!writeAll(fd, node->line.data(), node->line.size())) {
            break;
        }
    }
    ::close(fd);
}

} // namespace vorn
