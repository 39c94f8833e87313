/*
 * Covers the way a command travels between processes as a file, with one JSON file per target
 * program in a private folder. writeCommandFile() replaces what is waiting, peekPendingCommand()
 * reads it and leaves it, and consumePendingCommand() reads and deletes it. A file is believed
 * only if its type, owner, mode, target and age all fit, and it is deleted even when it is
 * refused. The last tests cover the announcements that make a listener fetch its file, and the
 * errors of send() and execute() when a program cannot be reached.
 */
#include "VornKit/Suite/VornSuiteCommandBus.h"

#include "VornKit/Platform/XdgPaths.h"
#include "VornKit/Suite/VornSuiteFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace vorn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

VornSuiteCommandEnvelope command(std::string payload, Clock::time_point timestamp,
                                 VornSuiteApp target = VornSuiteApp::vornDB)
{
    auto envelope = VornSuiteCommandEnvelope::make(VornSuiteCommandKind::dbRunQuery, VornSuiteApp::vornSheet, target,
                                                   std::nullopt, std::nullopt, std::move(payload));
    // Timestamps are written in whole seconds, so a fraction would not survive the file and would
    // blur the ages checked below.
    envelope.timestamp = std::chrono::floor<std::chrono::seconds>(timestamp);
    return envelope;
}

// lstat looks at a link itself and not at its target. The mask removes the file type bits, so the
// result compares directly with values such as 0700, and a path that does not exist gives 0.
mode_t modeOf(const fs::path &path)
{
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

class CommandFiles : public ::testing::Test {
protected:
    test::TempDir folder_;
    // The folder is not created here; the first successful write does that. folder_ has to stay
    // declared above, as its path is used.
    VornSuiteCommandBus bus_{folder_.path() / "SuiteTelemetry"};
    // One fixed time serves for writing and for reading, so the ages are exact however slowly a
    // test runs.
    const Clock::time_point now_ = std::chrono::floor<std::chrono::seconds>(Clock::now());
    const double maxAge_ = 25;
};

TEST_F(CommandFiles, TheDefaultFolderIsTheDataHomes)
{
    // This bus uses the default location, so it is only asked for names and paths and nothing is
    // written through it.
    VornSuiteCommandBus bus;
    EXPECT_EQ(bus.commandsDirectory(), XdgPaths::dataHome() / "HalvanOn" / "SuiteTelemetry" / "Commands");
    EXPECT_EQ(bus.commandFile(VornSuiteApp::vornDB).filename(), "vorndb-cmd.json");
    EXPECT_EQ(VornSuiteCommandBus::notificationName(VornSuiteApp::vornRAM), "com.halvanon.suite.command.vornram");
    EXPECT_EQ(VornSuiteCommandBus::dataChangedNotificationName(VornSuiteApp::vornDB),
              "com.halvanon.suite.datachanged.vorndb");
}

TEST_F(CommandFiles, FilesArePrivateAndOneCommandWaitsPerProgram)
{
    ASSERT_TRUE(bus_.writeCommandFile(command("first", now_)));
    // The second write replaces the first, as the payload read below shows.
    ASSERT_TRUE(bus_.writeCommandFile(command("second", now_)));
    EXPECT_EQ(modeOf(bus_.commandsDirectory()), 0700U);
    EXPECT_EQ(modeOf(bus_.commandsDirectory().parent_path()), 0700U);
    EXPECT_EQ(modeOf(bus_.commandFile(VornSuiteApp::vornDB)), 0600U);
    const auto text = test::readFile(bus_.commandFile(VornSuiteApp::vornDB));
    EXPECT_NE(text.find("\"timestamp\":\"" + suiteTimestampText(now_) + "\""), std::string::npos) << text;

    const auto peeked = bus_.peekPendingCommand(VornSuiteApp::vornDB, now_, maxAge_);
    ASSERT_TRUE(peeked.has_value());
    EXPECT_EQ(peeked->payload, "second");
    EXPECT_TRUE(fs::exists(bus_.commandFile(VornSuiteApp::vornDB)));
    // Consuming returns the same envelope that peeking did, which shows that peeking changed
    // nothing. It also deletes the file, so the next call finds none.
    EXPECT_EQ(bus_.consumePendingCommand(VornSuiteApp::vornDB, now_, maxAge_), peeked);
    EXPECT_FALSE(fs::exists(bus_.commandFile(VornSuiteApp::vornDB)));
    EXPECT_EQ(bus_.consumePendingCommand(VornSuiteApp::vornDB, now_, maxAge_), std::nullopt);

    // A wider folder of ours is narrowed again.
    ::chmod(bus_.commandsDirectory().c_str(), 0755);
    // The write succeeds and also repairs the mode, rather than refusing a folder that has become
    // too open.
    ASSERT_TRUE(bus_.writeCommandFile(command("third", now_)));
    EXPECT_EQ(modeOf(bus_.commandsDirectory()), 0700U);
}

TEST_F(CommandFiles, AgeIsJudgedEitherWayAndEveryReadFileIsDeleted)
{
    struct Case {
        std::chrono::seconds offset;
        bool delivered;
    };
    // The age limit applies in both directions: 25 seconds old still passes and 26 does not, while
    // a sender's clock may run ahead by 24 seconds but not by 26.
    for (const auto &[offset, delivered] : {Case{-26s, false}, Case{-25s, true}, Case{24s, true}, Case{26s, false}}) {
        ASSERT_TRUE(bus_.writeCommandFile(command("x", now_ + offset)));
        EXPECT_EQ(bus_.consumePendingCommand(VornSuiteApp::vornDB, now_, maxAge_).has_value(), delivered)
            << offset.count();
        EXPECT_FALSE(fs::exists(bus_.commandFile(VornSuiteApp::vornDB))) << offset.count();
    }
    // Addressed to another program, or not an envelope at all: deleted, not handed over.
    auto foreign = command("x", now_, VornSuiteApp::vornRAM);
    ASSERT_TRUE(bus_.writeCommandFile(foreign));
    // The file name now says vornDB while the envelope inside says vornRAM. The target in the
    // envelope must agree with the program that asks.
    fs::rename(bus_.commandFile(VornSuiteApp::vornRAM), bus_.commandFile(VornSuiteApp::vornDB));
    EXPECT_EQ(bus_.consumePendingCommand(VornSuiteApp::vornDB, now_, maxAge_), std::nullopt);
    EXPECT_FALSE(fs::exists(bus_.commandFile(VornSuiteApp::vornDB)));
    // The JSON breaks off after a key. The mode is then set to 0600, so that the content and not
    // the permissions causes the refusal.
    test::writeFile(bus_.commandFile(VornSuiteApp::vornDB), "{\"kind\":");
    ::chmod(bus_.commandFile(VornSuiteApp::vornDB).c_str(), 0600);
    EXPECT_EQ(bus_.consumePendingCommand(VornSuiteApp::vornDB, now_, maxAge_), std::nullopt);
    EXPECT_FALSE(fs::exists(bus_.commandFile(VornSuiteApp::vornDB)));
}

TEST_F(CommandFiles, FilesAnotherHandCouldHavePlacedAreNotBelieved)
{
    // The same valid and fresh command is used again in the steps below, so each refusal comes
    // from the way the file was placed and not from its content.
    ASSERT_TRUE(bus_.writeCommandFile(command("real", now_)));
    const auto file = bus_.commandFile(VornSuiteApp::vornDB);
    const auto elsewhere = folder_ / "elsewhere.json";
    fs::rename(file, elsewhere);
    fs::create_symlink(elsewhere, file);
    EXPECT_EQ(bus_.consumePendingCommand(VornSuiteApp::vornDB, now_, maxAge_), std::nullopt);
    EXPECT_FALSE(fs::is_symlink(file)); // the link is gone, its target stays
    EXPECT_TRUE(fs::exists(elsewhere));

    fs::copy_file(elsewhere, file);
    ::chmod(file.c_str(), 0620); // group-writable
    // A file that its group may write could have been changed by another user, so its content is
    // not used, though it is still removed.
    EXPECT_EQ(bus_.consumePendingCommand(VornSuiteApp::vornDB, now_, maxAge_), std::nullopt);
    EXPECT_FALSE(fs::exists(file));

    ::mkfifo(file.c_str(), 0600); // never waits on a pipe
    // Opening a pipe for reading normally blocks until a writer appears, which would hang the test
    // here. The pipe must also be removed, because copy_file() below fails if its target exists.
    EXPECT_EQ(bus_.consumePendingCommand(VornSuiteApp::vornDB, now_, maxAge_), std::nullopt);

    // Giving a file to another user takes root rights, so other users skip this part.
    if (::geteuid() == 0) {
        fs::copy_file(elsewhere, file);
        ::chmod(file.c_str(), 0600);
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        EXPECT_EQ(bus_.consumePendingCommand(VornSuiteApp::vornDB, now_, maxAge_), std::nullopt);
        EXPECT_FALSE(fs::exists(file));
        // A folder of another owner is not used at all.
        ASSERT_EQ(::chown(bus_.commandsDirectory().c_str(), 65534, 65534), 0);
        // Root could write into this folder regardless of its owner, so the refusal comes from an
        // ownership check and not from a failed system call.
        EXPECT_FALSE(bus_.writeCommandFile(command("again", now_)));
    }
}

TEST_F(CommandFiles, ALinkedFolderIsNotUsed)
{
    // Both folders have the right owner and mode 0700, which leaves the link as the only reason to
    // refuse.
    const auto real = folder_ / "real";
    fs::create_directories(real);
    ::chmod(real.c_str(), 0700);
    fs::create_directories(folder_ / "linked");
    ::chmod((folder_ / "linked").c_str(), 0700);
    fs::create_directory_symlink(real, folder_ / "linked" / "Commands");
    VornSuiteCommandBus bus(folder_ / "linked");
    EXPECT_FALSE(bus.writeCommandFile(command("x", now_)));
    // Nothing was written through the link either.
    EXPECT_TRUE(fs::is_empty(real));
}

TEST_F(CommandFiles, TwoAnnouncementsHandTheCommandOverOnce)
{
    int received = 0;
    const auto token = bus_.startListening(VornSuiteApp::vornDB, [&](const auto &) { ++received; });
    // The listener judges age by the real clock, so the command is stamped with the current time
    // instead of now_. Writing the file does not announce it; the posts below do that.
    ASSERT_TRUE(bus_.writeCommandFile(command("x", Clock::now())));
    VornSuiteSessionBus::shared()->post(VornSuiteCommandBus::notificationName(VornSuiteApp::vornDB), {});
    // The first announcement consumed the file, so this one finds nothing to hand over.
    VornSuiteSessionBus::shared()->post(VornSuiteCommandBus::notificationName(VornSuiteApp::vornDB), {});
    EXPECT_EQ(received, 1);
    // The handler refers to a local variable, so listening must end before the test returns.
    bus_.stopListening(token);
}

TEST_F(CommandFiles, DispatchRefusesSmallProcessIDsAndUnreachableTargets)
{
    // For kill(), 0 and negative numbers address process groups, and process 1 is the init
    // process. None of them may pass as the target of a command.
    for (const std::int32_t pid : {0, 1, -5}) {
        EXPECT_FALSE(bus_.send(VornSuiteCommandKind::ramFreezePID, VornSuiteApp::vornDB, VornSuiteApp::vornRAM, pid));
        const auto result =
            bus_.execute(VornSuiteCommandKind::ramFreezePID, VornSuiteApp::vornDB, VornSuiteApp::vornRAM, pid);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.stderr, "Invalid target PID.");
        EXPECT_EQ(result.transport, VornSuiteCommandTransport::unavailable());
    }
    // The refusal comes before any file work, so not even the folder has been created.
    EXPECT_FALSE(fs::exists(bus_.commandsDirectory()));

    // No command line and nothing running: neither way reaches the program, and nothing is launched.
    EXPECT_FALSE(bus_.send(VornSuiteCommandKind::musicNextTrack, VornSuiteApp::vornDB, VornSuiteApp::vornMusic));
    const auto headless = bus_.execute(VornSuiteCommandKind::musicNextTrack, VornSuiteApp::vornDB,
                                       VornSuiteApp::vornMusic, std::nullopt, std::nullopt, std::nullopt, true);
    EXPECT_EQ(headless.exitCode, 127);
    EXPECT_EQ(headless.stderr, "VornMusic CLI is unavailable and VornMusic is not running.");
    // 2 is the smallest process ID that is accepted, so the error concerns the program and not the
    // ID: exit code 1 rather than 2.
    const auto window = bus_.execute(VornSuiteCommandKind::canvasNewBoard, VornSuiteApp::vornDB,
                                     VornSuiteApp::vornCanvas, 2, std::nullopt, std::nullopt, true, true);
    EXPECT_EQ(window.exitCode, 1);
    EXPECT_EQ(window.stderr, "VornCanvas is not installed or unavailable.");
    // No command may stay behind after a failure, or the program could pick it up if it started
    // soon afterwards.
    EXPECT_FALSE(fs::exists(bus_.commandFile(VornSuiteApp::vornCanvas)));
}

} // namespace
} // namespace vorn
