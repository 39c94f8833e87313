/*
 * Exercises the bus that shares small tiles between programs as files, and its messages about
 * docking. The tile tests publish into a temporary folder, then look at the files themselves or
 * read them back with a fixed time, so freshness and order do not depend on how fast the test
 * runs. Others swap folders for links before clearing, or read where no folder exists. The docking
 * tests touch no files: one checks pure geometry, the other the observers, which are shared by the
 * whole process and so have to be removed again.
 */
#include "VornKit/Suite/VornSuiteTelemetryBus.h"

#include "VornKit/Platform/XdgPaths.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>

namespace vorn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// Gives the number of a process that has ended. The child leaves through _exit, so it runs none of
// the exit handlers it inherited from the test program. Waiting for it matters too: until it is
// reaped, a finished child still holds its number and would look alive.
pid_t exitedProcess()
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

// Builds a tile that readers accept: its sender is this running process, and its timestamp is in
// whole seconds. A test then spoils one property at a time.
VornLiveActivityTile tile(VornSuiteApp app, std::int64_t priority, Clock::time_point timestamp)
{
    VornLiveActivityTile result;
    result.app = app;
    result.timestamp = std::chrono::floor<std::chrono::seconds>(timestamp);
    result.senderPID = ::getpid();
    result.titleEN = std::string(rawValue(app));
    result.titleTR = result.titleEN;
    result.primaryMetric = "1";
    result.priority = priority;
    return result;
}

class LiveTiles : public ::testing::Test {
protected:
    // Declared before the bus, whose path is built from it. The subfolder given to the bus is not
    // created here, which the test without a folder relies on.
    test::TempDir folder_;
    VornSuiteTelemetryBus bus_{folder_.path() / "SuiteTelemetry"};
    const Clock::time_point now_ = std::chrono::floor<std::chrono::seconds>(Clock::now());
};

TEST_F(LiveTiles, TheStudiosTileIsWrittenWholeAndPrivately)
{
    // The static path lies under the user's data folder, while the bus of this fixture keeps its
    // tiles in the temporary one.
    EXPECT_EQ(VornSuiteTelemetryBus::liveTileFile(VornSuiteApp::vornDB),
              XdgPaths::dataHome() / "HalvanOn" / "SuiteTelemetry" / "LiveTiles" / "vorndb.json");
    auto studio = tile(VornSuiteApp::vornDB, 55, now_);
    studio.progress = 7.5;
    int updates = 0;
    const auto token = VornSuiteTelemetryBus::observeTelemetryUpdates([&] { ++updates; });
    bus_.publishLiveTile(studio, false);
    EXPECT_EQ(updates, 0);
    const auto file = bus_.tileFile(VornSuiteApp::vornDB);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits that stat puts in the same field. The folder below has
    // 0700 rather than 0600, since entering a folder needs the execute bit.
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    ASSERT_EQ(::stat(bus_.tilesDirectory().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700U);
    const auto read = VornLiveActivityTile::fromJSON(test::readFile(file));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->symbolName, "cylinder.split.1x2.fill"); // always written
    // 7.5 was cut to the upper end of the range.
    EXPECT_EQ(read->progress, 1.0);

    studio.progress = std::nan("");
    bus_.publishLiveTile(studio, true); // cannot be encoded: neither written nor announced
    EXPECT_EQ(updates, 0);
    // The failed publish left the earlier file whole, with its old progress.
    EXPECT_EQ(VornLiveActivityTile::fromJSON(test::readFile(file))->progress, 1.0);
    // An absent progress can be encoded where NaN cannot, so this publish is written and gives the
    // single announcement.
    studio.progress.reset();
    bus_.publishLiveTile(studio, true);
    EXPECT_EQ(updates, 1);
    VornSuiteTelemetryBus::removeObserver(token);

    bus_.clearLiveTile(VornSuiteApp::vornDB);
    EXPECT_FALSE(fs::exists(file));
    // Clearing a tile that is already gone is no error.
    bus_.clearLiveTile(VornSuiteApp::vornDB);
}

// Another program of the desktop puts a link where a private folder was: clearing must not follow it.
TEST_F(LiveTiles, ClearingThroughAFolderReplacedByALinkRemovesNothing)
{
    test::TempDir elsewhere;
    const auto victim = elsewhere.path() / "vorndb.json";
    const auto status = elsewhere.path() / "status.json";
    test::writeFile(victim, "keep");
    test::writeFile(status, "keep");
    // Publishing first makes the bus create its folders, which are then replaced by links.
    bus_.publishLiveTile(tile(VornSuiteApp::vornDB, 55, now_), false);

    fs::remove_all(bus_.tilesDirectory());
    fs::create_directory_symlink(elsewhere.path(), bus_.tilesDirectory());
    bus_.clearLiveTile(VornSuiteApp::vornDB);
    EXPECT_TRUE(fs::exists(victim));

    // remove_all deletes the link inside this folder without entering it, so the files it points
    // to survive until the checks below.
    fs::remove_all(bus_.baseDirectory());
    fs::create_directory_symlink(elsewhere.path(), bus_.baseDirectory());
    bus_.clearLiveTile(VornSuiteApp::vornDB); // the link now stands for the whole telemetry folder
    // status.json lies directly in the link's target, so following the link would reach it.
    bus_.removeStatusFile("status.json");
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_TRUE(fs::exists(status));
}

TEST_F(LiveTiles, FreshTilesComeByPriorityThenNewestFirst)
{
    // The limit is 30 seconds. The tile with 55 leads although it is 20 seconds old; of the two
    // with 20, the one stamped 10 seconds ahead counts as newer and comes first. The two with 90
    // would lead the list, but one has a dead sender and the other is 31 seconds old.
    bus_.publishLiveTile(tile(VornSuiteApp::vornRAM, 20, now_ - 5s), false);
    bus_.publishLiveTile(tile(VornSuiteApp::vornDB, 55, now_ - 20s), false);
    bus_.publishLiveTile(tile(VornSuiteApp::vornPulse, 20, now_ + 10s), false);
    auto dead = tile(VornSuiteApp::vornKill, 90, now_);
    dead.senderPID = exitedProcess();
    bus_.publishLiveTile(dead, false);
    bus_.publishLiveTile(tile(VornSuiteApp::vornTask, 90, now_ - 31s), false);
    // Another letter case of the program, a hidden file, another extension, and a capital extension.
    const auto folder = bus_.tilesDirectory();
    // Gives the files written by hand the same mode as the bus gives its own, so that they differ
    // in name and content alone.
    auto write = [&](const std::string &name, std::string text) {
        test::writeFile(folder / name, text);
        ::chmod((folder / name).c_str(), 0600);
    };
    auto text = *tile(VornSuiteApp::vornMind, 99, now_).toJSON();
    // The first occurrence of the name is changed to lower case. With priority 99 this tile would
    // come first if it were accepted.
    write("lower.json", std::string(text).replace(text.find("VornMind"), 8, "vornmind"));
    write(".hidden.json", *tile(VornSuiteApp::vornWall, 99, now_).toJSON());
    write("wall.txt", *tile(VornSuiteApp::vornWall, 99, now_).toJSON());
    // This one is accepted: the extension matches in capitals, and the program is taken from the
    // content, not from the file name.
    write("GIT.JSON", *tile(VornSuiteApp::vornGit, 10, now_).toJSON());

    std::vector<VornSuiteApp> order;
    for (const auto &found : bus_.readLiveTiles(now_, 30)) {
        order.push_back(found.app);
    }
    EXPECT_EQ(order, (std::vector{VornSuiteApp::vornDB, VornSuiteApp::vornPulse, VornSuiteApp::vornRAM,
                                  VornSuiteApp::vornGit}));
    EXPECT_TRUE(fs::exists(bus_.tileFile(VornSuiteApp::vornKill))); // readers delete nothing
}

TEST_F(LiveTiles, WithoutAFolderNothingIsReadOrCreated)
{
    // Reading must not create the folder as a side effect.
    EXPECT_TRUE(bus_.readLiveTiles(now_, 30).empty());
    EXPECT_FALSE(fs::exists(bus_.baseDirectory()));
}

TEST(VornSuiteTelemetryBus, DockTargets)
{
    const VornRect dragged{0, 0, 100, 100};
    using Target = std::optional<VornRect>;
    struct Case {
        VornRect dragged;
        Target mini;
        Target studio;
        std::optional<std::string> expected;
    };
    // A target is hit when it holds the centre of the dragged rectangle or covers enough of it: 20
    // of 100 columns are too few, 22 suffice. The centre here is (50, 50), and a target's near
    // edge belongs to it while its far edge does not, so a 10 by 10 target at 50 is hit and one at
    // 40 is missed. A dragged rectangle of width 1 hits nothing, even wholly inside both.
    const Case cases[] = {
        {dragged, VornRect{40, 40, 200, 200}, std::nullopt, "mini"},
        {dragged, VornRect{80, 0, 100, 100}, std::nullopt, std::nullopt},   // 20 %
        {dragged, VornRect{80, 0, 100, 100}, VornRect{78, 0, 100, 100}, "studio"}, // 22 %
        {dragged, VornRect{50, 50, 10, 10}, VornRect{0, 0, 10, 10}, "mini"}, // the centre on the near edge
        {dragged, VornRect{40, 40, 10, 10}, std::nullopt, std::nullopt},    // the centre on the far edge
        {VornRect{0, 0, 1, 100}, VornRect{0, 0, 100, 100}, VornRect{0, 0, 100, 100}, std::nullopt},
        {dragged, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        // The message names a case by the x of its targets, with -1 for an absent one.
        EXPECT_EQ(VornSuiteTelemetryBus::detectDockDropTarget(c.dragged, c.mini, c.studio), c.expected)
            << (c.mini ? c.mini->x : -1) << "," << (c.studio ? c.studio->x : -1);
    }
}

TEST(VornSuiteTelemetryBus, DockHoverReachesObserversAsATargetOrNone)
{
    std::vector<std::optional<std::string>> seen;
    const auto token = VornSuiteTelemetryBus::observeFocusDockHover([&](auto target) { seen.push_back(target); });
    VornSuiteTelemetryBus::postFocusDockHoverTarget("studio");
    VornSuiteTelemetryBus::postFocusDockHoverTarget(std::nullopt);
    // A name that is not a known target arrives as none, not as the text posted.
    VornSuiteTelemetryBus::postFocusDockHoverTarget("dock");
    VornSuiteTelemetryBus::removeObserver(token);
    // Posted after the removal, so it must not show up in the list.
    VornSuiteTelemetryBus::postFocusDockHoverTarget("mini");
    EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{"studio", std::nullopt, std::nullopt}));
}

} // namespace
} // namespace vorn
