/*
 * Exercises the platform services against real files, environment variables and threads. File
 * tests work in a temporary folder of their own and look at the result from outside, through stat,
 * a directory listing or a second instance that reads the same file. This separates what reached
 * the disk from what an object merely remembers. The write scheduler of UserDefaults is shared by
 * the whole process, so the test that installs one also has to take it away.
 */
#include "VornKit/Platform/AtomicFile.h"
#include "VornKit/Platform/NotificationCenter.h"
#include "VornKit/Platform/UserDefaults.h"
#include "VornKit/Platform/XdgPaths.h"
#include "support/TestSupport.h"

#include <functional>
#include <sys/stat.h>
#include <thread>
#include <vector>

using vorn::test::ScopedEnv;
using vorn::test::TempDir;

TEST(XdgPaths, FollowsAbsoluteEnvironmentValuesAndIgnoresRelativeOnes)
{
    TempDir dir;
    // The fallbacks below are built from HOME, so it points into the temporary folder before any
    // path is asked for.
    ScopedEnv home("HOME", dir.path().string());
    {
        ScopedEnv data("XDG_DATA_HOME", (dir / "d").string());
        EXPECT_EQ(vorn::XdgPaths::dataHome(), dir / "d");
        EXPECT_EQ(vorn::XdgPaths::suiteDataDirectory(), dir / "d" / "HalvanOn");
    }
    ScopedEnv relative("XDG_CONFIG_HOME", "relative/config");
    // A relative value counts as unset, so the result is the default below HOME and does not
    // depend on the working directory.
    EXPECT_EQ(vorn::XdgPaths::configHome(), dir.path() / ".config");
    ScopedEnv unset("XDG_CACHE_HOME", std::nullopt);
    EXPECT_EQ(vorn::XdgPaths::cacheHome(), dir.path() / ".cache");
}

TEST(AtomicFile, WritesWithTheFinalModeAndReplacesWhole)
{
    TempDir dir;
    const auto file = dir / "secret.json";
    vorn::AtomicFile::write(file, "first", 0600);
    vorn::AtomicFile::write(file, "second", 0600);
    EXPECT_EQ(vorn::test::readFile(file), "second");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // st_mode also holds the file type; the mask leaves the permission bits alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Counts the folder's entries: 1 means the target and nothing else.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary left";
}

TEST(AtomicFile, FailureLeavesTheTargetAndNoTemporary)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "target");
    EXPECT_THROW(vorn::AtomicFile::write(dir / "target", "x"), std::system_error); // cannot rename over a folder
    EXPECT_TRUE(std::filesystem::is_directory(dir / "target"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    // Parent folders are not created by write; a missing one is an error for the caller to handle.
    EXPECT_THROW(vorn::AtomicFile::write(dir / "missing" / "file", "x"), std::system_error);
}

// A file made in pieces: each piece goes to disk as it comes; a producer that fails half-way leaves the
// old file whole and no temporary beside it.
TEST(AtomicFile, PiecesAreWrittenInOrderAndAFailureHalfWayKeepsTheOldFile)
{
    TempDir dir;
    const auto file = dir / "export.csv";
    vorn::AtomicFile::write(file, "old content");
    vorn::AtomicFile::writeInPieces(file, [](const vorn::AtomicFile::Append &append) {
        append("a,");
        // An empty piece is allowed and adds nothing, nor does it end the file.
        append("");
        append("b\n");
    });
    EXPECT_EQ(vorn::test::readFile(file), "a,b\n");
    EXPECT_THROW(vorn::AtomicFile::writeInPieces(file,
                                                 [](const vorn::AtomicFile::Append &append) {
                                                     // One MiB has already been handed over when the
                                                     // producer throws, so the old content survives only
                                                     // if the pieces go somewhere other than the target
                                                     // until the end.
                                                     append(std::string(1 << 20, 'x'));
                                                     throw std::runtime_error("the disk is full");
                                                 }),
                 std::runtime_error);
    EXPECT_EQ(vorn::test::readFile(file), "a,b\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary left";
}

TEST(AtomicFile, CreatesFoldersWithTheGivenMode)
{
    TempDir dir;
    vorn::AtomicFile::createDirectories(dir / "a" / "b", 0700);
    struct stat info {};
    ASSERT_EQ(::stat((dir / "a" / "b").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(UserDefaults, KeepsValuesAcrossInstancesAndReadsNumbersAsText)
{
    TempDir dir;
    // The parent folder does not exist yet; saving the first value has to create it.
    const auto file = dir / "Program" / "defaults.json";
    {
        vorn::UserDefaults defaults(file);
        defaults.set("com.halvanon.preferredLanguage", "de");
        defaults.set("count", 3);
        defaults.set("flag", true);
    }
    vorn::UserDefaults again(file);
    EXPECT_EQ(again.string("com.halvanon.preferredLanguage"), "de");
    EXPECT_EQ(again.string("count"), "3");
    EXPECT_TRUE(again.boolean("flag"));
    EXPECT_EQ(again.string("missing"), std::nullopt);
    again.remove("count");
    // A new instance reads the file again, which proves that the removal was saved and not just
    // applied in memory.
    EXPECT_EQ(vorn::UserDefaults(file).value("count"), std::nullopt);
}

TEST(UserDefaults, CorruptFileReadsAsEmptyAndConcurrentWritesAllLand)
{
    TempDir dir;
    // Unreadable JSON must not throw or block later saves: the eight writes below replace it with
    // a valid file.
    vorn::test::writeFile(dir / "defaults.json", "{not json");
    vorn::UserDefaults defaults(dir / "defaults.json");
    EXPECT_EQ(defaults.value("anything"), std::nullopt);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        // All threads share one instance but use separate keys, so a lost update shows up as a
        // missing key. The number is copied because the loop goes on while the thread runs.
        threads.emplace_back([&defaults, i] { defaults.set("k" + std::to_string(i), i); });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    vorn::UserDefaults reread(dir / "defaults.json");
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(reread.value("k" + std::to_string(i)), i);
    }
}

TEST(UserDefaults, ADeferredReadKeepsWhatWasSavedUnderChangesMadeBeforeItRan)
{
    TempDir dir;
    const auto file = dir / "defaults.json";
    {
        vorn::UserDefaults saved(file);
        saved.set("frame", {{"x", 40}});
        saved.set("language", "tr");
        saved.set("dropped", 1);
    }
    // Writes wait where a GUI program would hand them to a worker: here, in a list the test runs.
    std::vector<std::function<void()>> scheduled;
    // Static, so it applies to every instance from here on. The values above were saved before it
    // was set and are therefore already in the file.
    vorn::UserDefaults::setWriteScheduler([&](std::function<void()> write) { scheduled.push_back(std::move(write)); });
    vorn::UserDefaults defaults(file);
    defaults.deferLoad();
    // Before the read: what the user saved is not known yet, changes are kept in memory.
    EXPECT_FALSE(defaults.isLoaded());
    // Absent although the file holds "tr": before the load a missing value means "not known yet",
    // and callers can tell the two apart with isLoaded().
    EXPECT_EQ(defaults.value("language"), std::nullopt);
    defaults.set("frame", {{"x", 90}});
    // The removal has to be remembered as a change of its own. Merely having no such key in memory
    // would let the load bring back the 1 from the file.
    defaults.remove("dropped");
    EXPECT_EQ(defaults.value("frame"), nlohmann::json({{"x", 90}}));
    for (auto &write : scheduled) {
        write(); // a write racing the read leaves the file as it was
    }
    scheduled.clear();
    // These instances load at once and see the file itself. Had the early write gone through, it
    // would have replaced the file with the pending changes and lost the language.
    EXPECT_EQ(vorn::UserDefaults(file).value("language"), "tr");
    EXPECT_EQ(vorn::UserDefaults(file).value("dropped"), 1);

    std::thread worker([&] { defaults.load(); });
    worker.join();
    // The scheduler refers to a local list, so it must not stay installed after this test. The
    // list is not run again either; the merged values checked below reach the disk without it.
    vorn::UserDefaults::setWriteScheduler({});
    EXPECT_TRUE(defaults.isLoaded());
    EXPECT_EQ(defaults.value("language"), "tr");
    // Merge by key: the pending 90 wins over the saved 40, while the untouched language comes from
    // the file.
    EXPECT_EQ(defaults.value("frame"), nlohmann::json({{"x", 90}}));
    EXPECT_EQ(defaults.value("dropped"), std::nullopt);
    // The read wrote what waited, over what the file held.
    vorn::UserDefaults reread(file);
    EXPECT_EQ(reread.value("language"), "tr");
    EXPECT_EQ(reread.value("frame"), nlohmann::json({{"x", 90}}));
    EXPECT_EQ(reread.value("dropped"), std::nullopt);
}

TEST(NotificationCenter, DeliversByNameUntilRemoved)
{
    vorn::NotificationCenter center;
    int seen = 0;
    std::string object;
    {
        vorn::NotificationObservation observation(center, "com.halvanon.languageDidChange",
                                                  [&](const vorn::Notification &note) {
                                                      ++seen;
                                                      // The cast needs the exact type and throws
                                                      // otherwise, which is why the posts pass a
                                                      // std::string and not a literal.
                                                      object = std::any_cast<std::string>(note.object);
                                                  });
        center.post("com.halvanon.languageDidChange", std::string("tr"));
        center.post("other", std::string("x"));
    }
    // The observation ended with its scope, so this post finds no handler; "other" was not counted
    // either, leaving seen at 1.
    center.post("com.halvanon.languageDidChange", std::string("de"));
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(object, "tr");
}
