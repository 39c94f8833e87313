// The log's own writer: entries keep their order, and what is queued reaches the file when the program
// exits and when it dies of a crash signal.
#include "VornKit/Foundation/VornAppLogger.h"
#include "VornKit/Platform/IOProbe.h"
#include "support/TestSupport.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using vorn::VornAppLogger;
using vorn::VornAppVersion;
using vorn::VornLogEntry;
using vorn::VornLogLevel;
using vorn::test::readFile;
using vorn::test::ScopedEnv;
using vorn::test::TempDir;

namespace {

VornAppLogger::VersionProvider fixedVersion()
{
    return [] { return VornAppVersion("1.2.3", "45"); };
}

// Every entry of the file, oldest first, as category and message.
std::vector<std::pair<std::string, std::string>> entriesOf(const fs::path &file)
{
    std::vector<std::pair<std::string, std::string>> entries;
    std::istringstream in(fs::exists(file) ? readFile(file) : "");
    for (std::string line; std::getline(in, line);) {
        const auto entry = nlohmann::json::parse(line).get<VornLogEntry>();
        entries.emplace_back(entry.category, entry.message);
    }
    return entries;
}

// Each of `threads` threads logs "0" .. "perThread - 1" under a category of its own.
void logFromThreads(VornAppLogger &logger, int threads, int perThread)
{
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&logger, t, perThread] {
            for (int i = 0; i < perThread; ++i) {
                logger.info(std::to_string(i), "thread " + std::to_string(t));
            }
        });
    }
    for (auto &worker : workers) {
        worker.join();
    }
}

// Every thread's entries are all there, each thread's in the order it logged them.
void expectEveryEntryInOrder(const fs::path &file, int threads, int perThread)
{
    std::map<std::string, int> next;
    for (const auto &[category, message] : entriesOf(file)) {
        EXPECT_EQ(message, std::to_string(next[category]++)) << category;
    }
    ASSERT_EQ(next.size(), static_cast<std::size_t>(threads));
    for (const auto &[category, count] : next) {
        EXPECT_EQ(count, perThread) << category;
    }
}

// A death test runs in a new process that starts this test again: it takes the folder of the test that
// started it from the environment rather than make one of its own.
class InheritedFolder {
public:
    InheritedFolder()
    {
        if (const char *given = std::getenv(variable)) {
            path_ = given;
            return;
        }
        made_.emplace();
        path_ = made_->path();
        published_.emplace(variable, path_.string());
    }
    const fs::path &path() const { return path_; }

private:
    static constexpr const char *variable = "VORN_TEST_LOG_WRITER_FOLDER";
    std::optional<TempDir> made_;
    std::optional<ScopedEnv> published_;
    fs::path path_;
};

} // namespace

TEST(VornAppLoggerWriter, EntriesFromSeveralThreadsKeepEachThreadsOrder)
{
    TempDir dir;
    VornAppLogger logger("App", dir.path(), 64 * 1024 * 1024, 2, fixedVersion());
    logFromThreads(logger, 8, 250);
    logger.flush();
    expectEveryEntryInOrder(logger.currentLogFileURL(), 8, 250);
}

TEST(VornAppLoggerWriter, WhatIsQueuedIsWrittenWhenTheProgramExits)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const InheritedFolder folder;
    const ScopedEnv data("XDG_DATA_HOME", folder.path().string());
    EXPECT_EXIT(
        {
            logFromThreads(VornAppLogger::shared("Exit Probe", fixedVersion()), 4, 500);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    const VornAppLogger sameFiles("Exit Probe", std::nullopt, VornAppLogger::defaultMaxFileBytes, 5, {});
    expectEveryEntryInOrder(sameFiles.currentLogFileURL(), 4, 500);
}

// A disk that never answers does not keep the program from ending: the flush at exit gives up at its bound.
TEST(VornAppLoggerWriter, TheFlushAtExitGivesUpOnADiskThatHangs)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const InheritedFolder folder;
    const ScopedEnv data("XDG_DATA_HOME", folder.path().string());
    EXPECT_EXIT(
        {
            // The writer stops before it takes its first line, for good, as on a mount that hangs.
            const std::thread::id caller = std::this_thread::get_id();
            vorn::IOProbe::observe([caller](vorn::IOProbe::Kind, std::string_view) {
                while (std::this_thread::get_id() != caller) {
                    ::pause();
                }
            });
            VornAppLogger::shared("Hung Disk Probe", fixedVersion()).info("last words", "lifecycle");
            // Only a bound on the test itself: an exit that waits forever is ended here, and fails.
            ::alarm(120);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// AddressSanitizer takes SIGSEGV for its own report and exits: there only the abort is ours to see.
static std::vector<int> crashSignals()
{
#if defined(__SANITIZE_ADDRESS__)
    return {SIGABRT};
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return {SIGABRT};
#else
    return {SIGABRT, SIGSEGV};
#endif
#else
    return {SIGABRT, SIGSEGV};
#endif
}

TEST(VornAppLoggerWriter, WhatIsQueuedIsWrittenWhenTheProgramDiesOfACrashSignal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const InheritedFolder folder;
    const ScopedEnv data("XDG_DATA_HOME", folder.path().string());
    for (const int signalNumber : crashSignals()) {
        SCOPED_TRACE(signalNumber);
        const std::string name = "Crash Probe " + std::to_string(signalNumber);
        EXPECT_EXIT(
            {
                // The writer stops before it takes a line, so every line is still queued when the signal comes.
                const std::thread::id caller = std::this_thread::get_id();
                vorn::IOProbe::observe([caller](vorn::IOProbe::Kind, std::string_view) {
                    while (std::this_thread::get_id() != caller) {
                        ::pause();
                    }
                });
                logFromThreads(VornAppLogger::shared(name, fixedVersion()), 3, 100);
                std::raise(signalNumber);
            },
            ::testing::KilledBySignal(signalNumber), "");
        const VornAppLogger sameFiles(name, std::nullopt, VornAppLogger::defaultMaxFileBytes, 5, {});
        expectEveryEntryInOrder(sameFiles.currentLogFileURL(), 3, 100);
    }
}
