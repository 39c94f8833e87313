#include "VornKit/Foundation/VornAppLogger.h"
#include "VornKit/Platform/XdgPaths.h"
#include "support/TestSupport.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <ctime>
#include <iomanip>
#include <regex>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;
using vorn::VornAppLogger;
using vorn::VornAppVersion;
using vorn::VornLogEntry;
using vorn::VornLogLevel;
using vorn::test::readFile;
using vorn::test::ScopedEnv;
using vorn::test::TempDir;
using vorn::test::writeFile;

namespace {

VornAppLogger::VersionProvider fixedVersion(std::string version = "1.2.3", std::string build = "45")
{
    return [version, build] { return VornAppVersion(version, build); };
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

std::string entryLine(const std::string &id, VornLogLevel level, const std::string &message)
{
    VornLogEntry entry{id, "2026-03-01T09:41:07.250Z", level, "test", message, "1.2.3", "45"};
    return nlohmann::json(entry).dump() + "\n";
}

mode_t modeOf(const fs::path &path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

} // namespace

TEST(VornLogLevel, RawValuesLabelsAndOrder)
{
    const std::vector<std::pair<const char *, const char *>> expected = {
        {"debug", "DEBUG"}, {"info", "INFO"}, {"warn", "WARN"}, {"error", "ERROR"}};
    ASSERT_EQ(vorn::allLogLevels().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto level = vorn::allLogLevels()[i];
        EXPECT_EQ(vorn::rawValue(level), expected[i].first);
        EXPECT_EQ(vorn::label(level), expected[i].second);
        EXPECT_EQ(vorn::logLevelFromRawValue(expected[i].first), level);
        EXPECT_EQ(nlohmann::json(expected[i].first).get<VornLogLevel>(), level);
    }
    EXPECT_LT(VornLogLevel::debug, VornLogLevel::info);
    EXPECT_LT(VornLogLevel::warn, VornLogLevel::error);
    EXPECT_THROW(nlohmann::json("WARN").get<VornLogLevel>(), nlohmann::json::exception);
}

TEST(VornAppLogger, SetUpClampsLimitsAndNamesItsFilesWithoutTouchingTheDisk)
{
    const auto suite = vorn::XdgPaths::suiteDataDirectory();
    VornAppLogger spaced("Vorn DB", std::nullopt, 100, 0, fixedVersion());
    EXPECT_EQ(spaced.logDirectoryURL(), suite / "Vorn DB" / "logs");
    EXPECT_EQ(spaced.currentLogFileURL(), suite / "Vorn DB" / "logs" / "vorn-db.log");
    EXPECT_EQ(spaced.systemLogSubsystem(), "com.halvanon.vorn-db");
    EXPECT_EQ(spaced.appName(), "Vorn DB");
    EXPECT_FALSE(fs::exists(suite / "Vorn DB"));

    EXPECT_EQ(VornAppLogger("VornDB", std::nullopt, 2'097'152, 5, {}).currentLogFileURL().filename(), "vorndb.log");

    const std::vector<std::pair<std::uint64_t, std::uint64_t>> sizes = {{100, 4096}, {4096, 4096}, {4097, 4097}};
    for (const auto &[given, kept] : sizes) {
        EXPECT_EQ(VornAppLogger("A", std::nullopt, given, 5, {}).maxFileBytes(), kept) << given;
    }
    const std::vector<std::pair<int, int>> counts = {{-3, 1}, {0, 1}, {1, 1}, {2, 2}, {9, 9}};
    for (const auto &[given, kept] : counts) {
        EXPECT_EQ(VornAppLogger("A", std::nullopt, 4096, given, {}).maxRotatedFiles(), kept) << given;
    }
}

TEST(VornAppLogger, SharedLoggerIsOnePerExactName)
{
    std::atomic<int> secondCalls = 0;
    auto &first = VornAppLogger::shared("SharedProbe", fixedVersion("9.9.9", "1"));
    auto &again = VornAppLogger::shared("SharedProbe", [&] {
        ++secondCalls;
        return VornAppVersion("0.0.1", "2");
    });
    EXPECT_EQ(&first, &again);
    EXPECT_NE(&VornAppLogger::shared("sharedprobe"), &first);
    EXPECT_EQ(first.maxFileBytes(), 2'097'152u);
    EXPECT_EQ(first.maxRotatedFiles(), 5);
    EXPECT_EQ(first.logDirectoryURL(), vorn::XdgPaths::suiteDataDirectory() / "SharedProbe" / "logs");

    again.info("hello", "lifecycle");
    EXPECT_EQ(secondCalls, 0);
    const auto entries = first.recentEntries(1, VornLogLevel::debug);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].version, "9.9.9");
}

TEST(VornAppLogger, WritesOneCompactSortedJsonLinePerEntry)
{
    TempDir dir;
    int versionCalls = 0;
    VornAppLogger logger("VornDB", dir / "logs", 4096, 5, [&] {
        ++versionCalls;
        return VornAppVersion("2.3.4", std::to_string(76 + versionCalls));
    });
    const auto before = std::chrono::system_clock::now();
    logger.info("opened /tmp/a.sqlite — ünïcode \"quoted\"", "connection");
    logger.error("second", "commit");
    logger.flush();

    const auto written = lines(readFile(logger.currentLogFileURL()));
    ASSERT_EQ(written.size(), 2u);
    const std::regex form(
        R"re(\{"build":"77","category":"connection",)re"
        R"re("id":"([0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12})","level":"info",)re"
        R"re("message":"opened \\/tmp\\/a\.sqlite — ünïcode \\"quoted\\"",)re"
        R"re("timestamp":"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})Z","version":"2\.3\.4"\})re");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(written[0], match, form)) << written[0];
    EXPECT_NE(written[1].find(R"("build":"78")"), std::string::npos) << written[1];
    EXPECT_EQ(versionCalls, 2);

    // The timestamp is this moment in UTC.
    std::tm parts{};
    std::istringstream(match[2].str()) >> std::get_time(&parts, "%Y-%m-%dT%H:%M:%S");
    const auto stamped = std::chrono::system_clock::from_time_t(::timegm(&parts));
    EXPECT_LE(std::chrono::abs(stamped - before), std::chrono::seconds(5));

    const auto entries = logger.recentEntries(10, VornLogLevel::debug);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].message, "opened /tmp/a.sqlite — ünïcode \"quoted\"");
    EXPECT_EQ(entries[1].id, match[1].str());
    EXPECT_NE(entries[0].id, entries[1].id);
}

TEST(VornAppLogger, RedactsTheMessageButNeverTheCategory)
{
    TempDir dir;
    VornAppLogger logger("App", dir.path(), 4096, 5, fixedVersion());
    logger.warn("connect with password=hunter2 failed", "token=visible");
    const auto entries = logger.recentEntries(1, VornLogLevel::debug);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "connect with password=[REDACTED] failed");
    EXPECT_EQ(entries[0].category, "token=visible");
    EXPECT_EQ(readFile(logger.currentLogFileURL()).find("hunter2"), std::string::npos);
}

TEST(VornAppLogger, BytesThatAreNotUtf8AreWrittenAsReplacementCharacters)
{
    TempDir dir;
    VornAppLogger logger("App", dir.path(), 4096, 5, fixedVersion());
    logger.info("bad \xff byte", "cat\xfe");
    const auto entries = logger.recentEntries(1, VornLogLevel::debug);
    ASSERT_EQ(entries.size(), 1u) << "the entry is kept and the file stays readable";
    EXPECT_EQ(entries[0].message, "bad \uFFFD byte");
    EXPECT_EQ(entries[0].category, "cat\uFFFD");
}

TEST(VornAppLogger, FoldersAreCreatedPrivateAndFilesOwnerOnly)
{
    TempDir dir;
    VornAppLogger logger("App", dir / "HalvanOn" / "App" / "logs", 4096, 1, fixedVersion());
    logger.info("first", "lifecycle");
    logger.flush();
    EXPECT_EQ(modeOf(dir / "HalvanOn"), 0700u);
    EXPECT_EQ(modeOf(logger.logDirectoryURL()), 0700u);
    EXPECT_EQ(modeOf(logger.currentLogFileURL()), 0600u);

    writeFile(logger.currentLogFileURL(), std::string(4096, 'x'));
    ::chmod(logger.currentLogFileURL().c_str(), 0600);
    logger.info("after rotation", "lifecycle");
    logger.flush();
    EXPECT_EQ(modeOf(logger.currentLogFileURL()), 0600u);
}

TEST(VornAppLogger, RotatesAtTheLimitBeforeAppending)
{
    TempDir dir;
    VornAppLogger logger("VornDB", dir.path(), VornAppLogger::defaultMaxFileBytes, 5, fixedVersion());
    const auto current = logger.currentLogFileURL();
    auto rotated = [&](int n) { return fs::path(current.string() + "." + std::to_string(n)); };

    writeFile(current, std::string(VornAppLogger::defaultMaxFileBytes - 1, 'x'));
    logger.info("still fits", "test");
    logger.flush();
    EXPECT_FALSE(fs::exists(rotated(1))) << "one byte below the limit does not rotate";

    for (int n = 1; n <= 5; ++n) {
        writeFile(rotated(n), "old " + std::to_string(n));
    }
    writeFile(current, std::string(VornAppLogger::defaultMaxFileBytes, 'c'));
    logger.info("new file", "test");
    logger.flush();

    EXPECT_EQ(readFile(rotated(1)), std::string(VornAppLogger::defaultMaxFileBytes, 'c'));
    for (int n = 2; n <= 5; ++n) {
        EXPECT_EQ(readFile(rotated(n)), "old " + std::to_string(n - 1));
    }
    EXPECT_FALSE(fs::exists(rotated(6)));
    const auto entries = logger.recentEntries(10, VornLogLevel::debug);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "new file");
}

TEST(VornAppLogger, WithOneRotatedFileTheCurrentReplacesIt)
{
    TempDir dir;
    VornAppLogger logger("App", dir.path(), 4096, 1, fixedVersion());
    const auto current = logger.currentLogFileURL();
    writeFile(fs::path(current.string() + ".1"), "oldest");
    writeFile(current, std::string(5000, 'c'));
    logger.info("fresh", "test");
    logger.flush();
    EXPECT_EQ(readFile(fs::path(current.string() + ".1")), std::string(5000, 'c'));
    EXPECT_FALSE(fs::exists(fs::path(current.string() + ".2")));
    EXPECT_EQ(lines(readFile(current)).size(), 1u);
}

TEST(VornAppLogger, ManyEntriesKeepWholeLinesAndAtMostTheRotatedFiles)
{
    TempDir dir;
    VornAppLogger logger("App", dir.path(), 4096, 3, fixedVersion());
    for (int i = 0; i < 200; ++i) {
        logger.info("entry " + std::to_string(i), "test");
    }
    logger.flush();
    std::vector<int> order; // oldest file first
    for (int n = 3; n >= 0; --n) {
        const auto file = n == 0 ? logger.currentLogFileURL()
                                 : fs::path(logger.currentLogFileURL().string() + "." + std::to_string(n));
        ASSERT_TRUE(fs::exists(file)) << file;
        if (n > 0) {
            EXPECT_GE(fs::file_size(file), 4096u);
            EXPECT_LT(fs::file_size(file), 4096u + 200u);
        }
        for (const auto &line : lines(readFile(file))) {
            const auto entry = nlohmann::json::parse(line).get<VornLogEntry>();
            order.push_back(std::stoi(entry.message.substr(6)));
        }
    }
    EXPECT_FALSE(fs::exists(logger.currentLogFileURL().string() + ".4"));
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.back(), 199);
    for (std::size_t i = 1; i < order.size(); ++i) {
        EXPECT_EQ(order[i], order[i - 1] + 1) << "the kept entries are the newest, in order";
    }
    const auto recent = logger.recentEntries(1000, VornLogLevel::debug);
    EXPECT_EQ(recent.size(), lines(readFile(logger.currentLogFileURL())).size()) << "rotated files are not read";
}

TEST(VornAppLogger, RecentEntriesFilterSkipBadLinesAndStopAtTheLimit)
{
    TempDir dir;
    VornAppLogger logger("App", dir.path(), 4096, 5, fixedVersion());
    EXPECT_TRUE(logger.recentEntries(120, VornLogLevel::debug).empty()) << "no file yet";

    std::string text =
        entryLine("A", VornLogLevel::error, "oldest error") + entryLine("B", VornLogLevel::warn, "warn") +
        "{not json\n" +
        R"({"id":"C","timestamp":"t","level":"fatal","category":"c","message":"m","version":"v","build":"b"})" + "\n" +
        R"({"id":"D","timestamp":"t","level":"error","category":"c","message":"m","version":"v"})" + "\n" +
        R"({"id":"E","timestamp":"t","level":"error","category":"c","message":7,"version":"v","build":"b"})" + "\n\n" +
        entryLine("F", VornLogLevel::error, "newest error") + entryLine("G", VornLogLevel::info, "info") +
        entryLine("H", VornLogLevel::debug, "debug");
    writeFile(logger.currentLogFileURL(), text);

    auto ids = [](const std::vector<VornLogEntry> &entries) {
        std::string joined;
        for (const auto &entry : entries) {
            joined += entry.id;
        }
        return joined;
    };
    EXPECT_EQ(ids(logger.recentEntries(120, VornLogLevel::warn)), "FBA");
    EXPECT_EQ(ids(logger.recentEntries(120, VornLogLevel::debug)), "HGFBA");
    EXPECT_EQ(ids(logger.recentEntries(2, VornLogLevel::debug)), "HG");
    EXPECT_EQ(ids(logger.recentEntries(1, VornLogLevel::error)), "F");
    EXPECT_TRUE(logger.recentEntries(0, VornLogLevel::debug).empty());

    // A line torn inside a character (what a crash during a write leaves) costs only that line.
    const std::string torn = entryLine("T", VornLogLevel::error, "çalışan");
    writeFile(logger.currentLogFileURL(), text.substr(0, text.find("{not json")) + torn.substr(0, torn.find("ç") + 1) +
                                              "\n" + text.substr(text.find("{not json")) + "\xff\xfe\n");
    EXPECT_EQ(ids(logger.recentEntries(120, VornLogLevel::debug)), "HGFBA");
}

TEST(VornAppLogger, ExportsOldestFirstAsPlainLines)
{
    TempDir dir;
    VornAppLogger logger("App", dir.path(), 4096, 5, fixedVersion());
    EXPECT_EQ(logger.exportPlainText(250, VornLogLevel::debug), "");

    writeFile(logger.currentLogFileURL(),
              entryLine("A", VornLogLevel::info, "first") + entryLine("B", VornLogLevel::error, "second"));
    EXPECT_EQ(logger.exportPlainText(250, VornLogLevel::debug),
              "[2026-03-01T09:41:07.250Z] [INFO] [v1.2.3#45] [test] first\n"
              "[2026-03-01T09:41:07.250Z] [ERROR] [v1.2.3#45] [test] second");
    EXPECT_EQ(logger.exportPlainText(1, VornLogLevel::debug),
              "[2026-03-01T09:41:07.250Z] [ERROR] [v1.2.3#45] [test] second");
}

TEST(VornAppLogger, ClearRemovesEveryFileButKeepsTheFolder)
{
    TempDir dir;
    VornAppLogger logger("App", dir / "logs", 4096, 2, fixedVersion());
    EXPECT_NO_THROW(logger.clear()) << "nothing written yet";

    const auto current = logger.currentLogFileURL();
    writeFile(current, "x");
    writeFile(current.string() + ".1", "x");
    writeFile(current.string() + ".2", "x");
    writeFile(dir / "logs" / "other.txt", "kept");
    logger.clear();
    EXPECT_FALSE(fs::exists(current));
    EXPECT_FALSE(fs::exists(current.string() + ".1"));
    EXPECT_FALSE(fs::exists(current.string() + ".2"));
    EXPECT_TRUE(fs::exists(dir / "logs" / "other.txt"));
    EXPECT_TRUE(logger.recentEntries(10, VornLogLevel::debug).empty());
}

TEST(VornAppLogger, ConcurrentEntriesAreNeverInterleaved)
{
    TempDir dir;
    VornAppLogger logger("App", dir.path(), 16384, 100, fixedVersion());
    constexpr int threads = 8, perThread = 100;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&logger, t] {
            for (int i = 0; i < perThread; ++i) {
                logger.log(VornLogLevel::info, "thread " + std::to_string(t), "entry " + std::to_string(i));
            }
        });
    }
    for (auto &worker : workers) {
        worker.join();
    }
    logger.flush();
    std::set<std::string> ids;
    for (const auto &file : fs::directory_iterator(dir.path())) {
        const auto text = readFile(file.path());
        EXPECT_EQ(text.back(), '\n');
        for (const auto &line : lines(text)) {
            ids.insert(nlohmann::json::parse(line).get<VornLogEntry>().id);
        }
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(threads * perThread));
}

TEST(VornAppLogger, AFailedWriteIsReportedOnStandardErrorOnly)
{
    TempDir dir;
    writeFile(dir / "blocked", "a file where the folder should be");
    VornAppLogger logger("Blocked App", dir / "blocked" / "logs", 4096, 5, fixedVersion());
    ::testing::internal::CaptureStderr();
    EXPECT_NO_THROW(logger.error("lost", "test"));
    logger.flush();
    const auto printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed.rfind("[VornAppLogger:Blocked App] write failed: ", 0), 0u) << printed;
    EXPECT_EQ(printed.back(), '\n');
}

TEST(VornAppLogger, RevealOpensTheFolderWithXdgOpen)
{
    TempDir dir;
    writeFile(dir / "bin" / "xdg-open",
              "#!/bin/sh\nprintf '%s|' \"$@\" > \"$0.args.tmp\" && mv \"$0.args.tmp\" \"$0.args\"\n");
    ::chmod((dir / "bin" / "xdg-open").c_str(), 0755);
    ScopedEnv path("PATH", (dir / "bin").string() + ":/usr/bin:/bin");
    VornAppLogger logger("App", dir / "logs", 4096, 5, fixedVersion());

    logger.revealInFinder();
    EXPECT_TRUE(fs::is_directory(dir / "logs"));
    const auto args = dir / "bin" / "xdg-open.args";
    for (int i = 0; i < 500 && !fs::exists(args); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(fs::exists(args));
    EXPECT_EQ(readFile(args), (dir / "logs").string() + "|");

    ScopedEnv nowhere("PATH", (dir / "empty").string());
    EXPECT_NO_THROW(logger.revealInFinder());
}
