/*
 * Checks the fixed table of suite programs and the lookups built on it: desktop entries,
 * executables and running processes. The lookups depend on HOME, PATH and the XDG variables, which
 * the fixture points into one temporary folder. Tests then add files one at a time, so that each
 * new file should change which candidate wins. The process lookup is given a made-up proc folder
 * and compares both the process name and the session bus address.
 */
#include "VornKit/Suite/VornSuiteCatalog.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vorn {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// With executable set to false the same file is written with mode 0644, so the missing execute bit
// is the only difference a lookup can see.
void writeExecutable(const fs::path &path, bool executable = true)
{
    fs::create_directories(path.parent_path());
    test::writeFile(path, "#!/bin/sh\nexit 0\n");
    ::chmod(path.c_str(), executable ? 0755 : 0644);
}

TEST(VornSuiteApp, TheCatalogHasFiftyProgramsInItsFixedOrder)
{
    const auto &apps = allSuiteApps();
    ASSERT_EQ(apps.size(), 50U);
    EXPECT_EQ(apps.front(), VornSuiteApp::vornKill);
    EXPECT_EQ(apps.back(), VornSuiteApp::vornOmni);
    // Pins a position in the middle, so a program inserted or moved ahead of this one fails the
    // test even if both ends stay the same.
    EXPECT_EQ(apps[33], VornSuiteApp::vornDB);
    for (const auto app : apps) {
        EXPECT_EQ(suiteAppFromRawValue(rawValue(app)), app) << rawValue(app);
        EXPECT_FALSE(symbolName(app).empty()) << rawValue(app);
    }
    EXPECT_EQ(rawValue(VornSuiteApp::vornSMART), "VornSMART");
    EXPECT_EQ(symbolName(VornSuiteApp::vornDB), "cylinder.split.1x2.fill");
    EXPECT_EQ(bundleIdentifier(VornSuiteApp::vornDB), "com.halvanon.vorndb");
    EXPECT_EQ(suiteAppFromRawValue("vorndb"), std::nullopt); // the letter case is part of the name
    EXPECT_EQ(suiteAppFromRawValue("VornDB "), std::nullopt);
}

TEST(VornSuiteApp, CommandLineNamesPutTheRightNameFirst)
{
    using Names = std::vector<std::string>;
    // The order of the names matters, because within one folder cliExecutable() takes the first
    // name that exists and is executable.
    EXPECT_EQ(cliBinaryNames(VornSuiteApp::vornRAM), (Names{"vornram-cli", "vornram"}));
    EXPECT_EQ(cliBinaryNames(VornSuiteApp::vornVM), (Names{"vornvm", "vornvm-cli"}));
    EXPECT_EQ(cliBinaryNames(VornSuiteApp::vornDownloader), (Names{"vorndl", "vorndownloader-cli", "vorndownloader"}));
}

class SuiteCatalogFolders : public ::testing::Test {
protected:
    TempDir home_;
    test::ScopedEnv homeEnv_{"HOME", home_.path().string()};
    test::ScopedEnv dataHome_{"XDG_DATA_HOME", (home_ / "data").string()};
    // A relative folder stands between the two absolute ones. It must not keep the search from
    // reaching the one after it.
    test::ScopedEnv dataDirs_{"XDG_DATA_DIRS", (home_ / "system").string() + ":relative:" + (home_ / "more").string()};
    test::ScopedEnv path_{"PATH", (home_ / "path").string()};

    // The file is named after the bundle identifier, as in com.halvanon.vorndb.desktop, since the
    // lookup goes by that name. A field code is appended to exec, so a caller passes just the
    // program, with quotes of its own if wanted.
    fs::path entry(const fs::path &share, VornSuiteApp app, const std::string &exec)
    {
        const auto file = share / "applications" / (bundleIdentifier(app) + ".desktop");
        fs::create_directories(file.parent_path());
        test::writeFile(file, "[Desktop Entry]\nType=Application\nName=X\nExec=" + exec + " %U\n");
        return file;
    }
};

TEST_F(SuiteCatalogFolders, TheUsersEntryWinsOverTheSystemOne)
{
    EXPECT_FALSE(VornSuiteCatalog::isInstalled(VornSuiteApp::vornRAM));
    // This entry lies in the last system folder, so finding it means that the search went past the
    // "system" folder, which does not exist, and the relative one.
    const auto system = entry(home_ / "more", VornSuiteApp::vornRAM, "/usr/bin/vornram");
    EXPECT_EQ(VornSuiteCatalog::installedDesktopEntry(VornSuiteApp::vornRAM), system);
    const auto user = entry(home_ / "data", VornSuiteApp::vornRAM, "/usr/bin/vornram");
    EXPECT_EQ(VornSuiteCatalog::installedDesktopEntry(VornSuiteApp::vornRAM), user);
    EXPECT_FALSE(VornSuiteCatalog::isInstalled(VornSuiteApp::vornDB));
}

TEST_F(SuiteCatalogFolders, ExecutablesAreFoundStageByStage)
{
    // The stages are filled from the last to the first: PATH, then ~/.local/bin, then the folder
    // of the desktop entry's program, then the extra folders. Each new file must therefore take
    // over from the one before it.
    const auto extraA = home_ / "extraA";
    const auto extraB = home_ / "extraB";
    const auto installed = home_ / "opt" / "bin";
    const auto local = home_ / ".local" / "bin";
    // The program named here is never created. Only its folder matters, as a place to look for the
    // command line names.
    entry(home_ / "data", VornSuiteApp::vornRAM, "\"" + (installed / "VornRAM").string() + "\"");

    writeExecutable(home_ / "path" / "vornram-cli");
    EXPECT_EQ(VornSuiteCatalog::cliExecutable(VornSuiteApp::vornRAM), home_ / "path" / "vornram-cli");
    writeExecutable(local / "vornram"); // the plain name, yet the earlier stage
    EXPECT_EQ(VornSuiteCatalog::cliExecutable(VornSuiteApp::vornRAM), local / "vornram");
    writeExecutable(installed / "vornram");
    EXPECT_EQ(VornSuiteCatalog::cliExecutable(VornSuiteApp::vornRAM), installed / "vornram");
    writeExecutable(extraB / "vornram-cli");
    writeExecutable(extraA / "vornram");
    // extraB holds the preferred name and extraA just the plain one, yet extraA wins: the order of
    // folders counts before the order of names.
    EXPECT_EQ(VornSuiteCatalog::cliExecutable(VornSuiteApp::vornRAM, {extraA, extraB}), extraA / "vornram");
    writeExecutable(extraA / "vornram-cli", false); // present but not executable: passed over
    EXPECT_EQ(VornSuiteCatalog::cliExecutable(VornSuiteApp::vornRAM, {extraA, extraB}), extraA / "vornram");
    ::chmod((extraA / "vornram-cli").c_str(), 0755);
    // With the execute bit set, the preferred name wins inside the same folder, so the mode alone
    // had held it back.
    EXPECT_EQ(VornSuiteCatalog::cliExecutable(VornSuiteApp::vornRAM, {extraA, extraB}), extraA / "vornram-cli");
    EXPECT_TRUE(VornSuiteCatalog::isCLIAvailable(VornSuiteApp::vornRAM));
    EXPECT_FALSE(VornSuiteCatalog::isCLIAvailable(VornSuiteApp::vornKill));
}

TEST_F(SuiteCatalogFolders, TheVirtualMachineProgramTriesItsPlainNameFirst)
{
    const auto folder = home_ / "extra";
    // Both names exist in one folder, so only the order of names can decide, and for this program
    // it is the reverse of the usual one.
    writeExecutable(folder / "vornvm-cli");
    writeExecutable(folder / "vornvm");
    EXPECT_EQ(VornSuiteCatalog::cliExecutable(VornSuiteApp::vornVM, {folder}), folder / "vornvm");
}

TEST(VornSuiteCatalog, DesktopEntriesNameTheirProgram)
{
    TempDir folder;
    const auto file = folder / "a.desktop";
    // The Exec line of the other group is ignored, although it comes first. The quotes keep the
    // blank in the path, and the argument after it is left out.
    test::writeFile(file, "[Desktop Action x]\nExec=/wrong\n[Desktop Entry]\nExec=\"/opt/a b/run\" --x\n");
    EXPECT_EQ(VornSuiteCatalog::desktopEntryProgram(file), fs::path("/opt/a b/run"));
    // TryExec is preferred to Exec, even when it stands below it.
    test::writeFile(file, "[Desktop Entry]\nExec=/usr/bin/a\nTryExec=/usr/libexec/a\n");
    EXPECT_EQ(VornSuiteCatalog::desktopEntryProgram(file), fs::path("/usr/libexec/a"));
    // A bare command word gives no path to a program.
    test::writeFile(file, "[Desktop Entry]\nExec=env a\n");
    EXPECT_EQ(VornSuiteCatalog::desktopEntryProgram(file), std::nullopt);
}

TEST(VornSuiteCatalog, ARunningProcessOfThisSessionIsFoundByItsNameInAnyCase)
{
    TempDir proc;
    const test::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", "unix:path=/tmp/ours");
    auto process = [&](const std::string &pid, const std::string &comm, const std::string &address) {
        fs::create_directories(proc / pid);
        test::writeFile(proc / pid / "comm", comm + "\n");
        // Entries in environ end with a NUL byte, so the length must be given: 7 characters, the
        // NUL and 25 more make 33. Without it the string would stop after "HOME=/x".
        test::writeFile(proc / pid / "environ", std::string("HOME=/x\0DBUS_SESSION_BUS_ADDRESS=", 33) + address +
                                                     std::string("\0", 1));
    };
    process("12", "bash", "unix:path=/tmp/ours");
    process("self", "VornRAM", "unix:path=/tmp/ours"); // not a process folder
    // The name matches but the bus address is that of another session, so this one does not count.
    // Process 12 is the opposite case, with the right session and the wrong name.
    process("77", "VORNRAM", "unix:path=/tmp/theirs");
    EXPECT_FALSE(VornSuiteCatalog::isRunning(VornSuiteApp::vornRAM, proc.path()));
    process("340", "vornram", "unix:path=/tmp/ours");
    EXPECT_TRUE(VornSuiteCatalog::isRunning(VornSuiteApp::vornRAM, proc.path()));
    EXPECT_FALSE(VornSuiteCatalog::isRunning(VornSuiteApp::vornKill, proc.path()));
    EXPECT_FALSE(VornSuiteCatalog::isRunning(VornSuiteApp::vornKill, proc / "missing"));
    // With no session address set, the lookup by name still finds a match.
    const test::ScopedEnv noSession("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    EXPECT_TRUE(VornSuiteCatalog::hasProcessNamed("VornRam", proc.path()));
}

TEST(VornSuiteCatalog, WithoutASessionBusNothingIsLaunched)
{
    EXPECT_FALSE(VornSuiteCatalog::launch(VornSuiteApp::vornOmni));
}

} // namespace
} // namespace vorn
