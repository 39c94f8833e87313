/*
 * Checks the login entry on Linux and the permission types next to it. The fixture points
 * XDG_CONFIG_HOME at a temporary folder, so setEnabled writes, and isEnabled reads, a desktop file
 * there instead of in the user's own settings. The tests switch the entry on and off, block the
 * file system so that changes fail, and place hand-written entries to see how they are read. The
 * remaining tests need no fixture: they compare generated entry text, permission names and
 * settings links with fixed values.
 */
#include "VornKit/Desktop/VornLaunchAtLogin.h"
#include "VornKit/Desktop/VornPermissionCenter.h"
#include "VornKit/Platform/ProgramInfo.h"
#include "VornKit/Platform/XdgPaths.h"
#include "support/TestSupport.h"

using vorn::VornLaunchAtLogin;
using vorn::VornPermissionCenter;
using vorn::VornSystemPermissionKind;
using vorn::test::readFile;
using vorn::test::writeFile;
namespace fs = std::filesystem;

namespace {

struct LaunchAtLoginTest : ::testing::Test {
    // Members are built in this order and destroyed in reverse: the folder must exist before the
    // variable and the entry path are derived from it, and the variable is released before the
    // folder goes away.
    vorn::test::TempDir dir;
    vorn::test::ScopedEnv config{"XDG_CONFIG_HOME", dir.path().string()};
    fs::path entry = dir / "autostart" / (vorn::ProgramInfo::name() + ".desktop");
};

} // namespace

TEST_F(LaunchAtLoginTest, EntryAppearsAndDisappearsWithTheSwitch)
{
    EXPECT_EQ(VornLaunchAtLogin::entryFile(), entry);
    EXPECT_FALSE(VornLaunchAtLogin::isEnabled());

    ASSERT_TRUE(VornLaunchAtLogin::setEnabled(true));
    ASSERT_TRUE(fs::is_regular_file(entry));
    const std::string text = readFile(entry);
    EXPECT_TRUE(text.starts_with("[Desktop Entry]\nType=Application\n")) << text;
    EXPECT_NE(text.find("Exec=\"" + vorn::XdgPaths::executablePath()->string() + "\"\n"), std::string::npos) << text;
    EXPECT_TRUE(VornLaunchAtLogin::isEnabled());
    EXPECT_TRUE(VornLaunchAtLogin::setEnabled(true)) << "enabling twice keeps one entry";

    EXPECT_TRUE(VornLaunchAtLogin::setEnabled(false));
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(VornLaunchAtLogin::isEnabled());
    EXPECT_TRUE(VornLaunchAtLogin::setEnabled(false)) << "no entry is the state asked for";
}

TEST_F(LaunchAtLoginTest, RefusedChangesReportFalseAndTheActualStateStays)
{
    // A regular file named autostart keeps the folder of that name from being created, so enabling
    // has nowhere to write.
    writeFile(dir / "autostart", "a file where the folder belongs");
    EXPECT_FALSE(VornLaunchAtLogin::setEnabled(true));
    EXPECT_FALSE(VornLaunchAtLogin::isEnabled());

    fs::remove(dir / "autostart");
    // The inner folder matters: an empty folder could still be deleted by a plain remove call, a
    // filled one cannot. It also stands where the entry would be written, so enabling fails as
    // well.
    fs::create_directories(entry / "inside"); // a folder that cannot be removed as a file
    EXPECT_FALSE(VornLaunchAtLogin::setEnabled(false));
    EXPECT_FALSE(VornLaunchAtLogin::isEnabled());
    EXPECT_FALSE(VornLaunchAtLogin::setEnabled(true));
}

TEST_F(LaunchAtLoginTest, EntriesSwitchedOffBySessionSettingsReadAsDisabled)
{
    // Spaces around the equals sign are accepted, and a key counts only inside the [Desktop Entry]
    // group: Hidden=true under [Desktop Action quit] changes nothing. Text without that group
    // header, including an empty file, reads as disabled.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"[Desktop Entry]\nType=Application\nExec=x\n", true},
        {"[Desktop Entry]\nExec=x\nHidden=true\n", false},
        {"[Desktop Entry]\nExec=x\nHidden = true\n", false},
        {"[Desktop Entry]\nExec=x\nHidden=false\n", true},
        {"[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nExec=x\n[Desktop Action quit]\nHidden=true\n", true},
        {"Exec=x\n", false},
        {"", false},
    };
    fs::create_directories(entry.parent_path());
    for (const auto &[text, enabled] : cases) {
        writeFile(entry, text);
        EXPECT_EQ(VornLaunchAtLogin::isEnabled(), enabled) << text;
    }
}

TEST(LaunchAtLogin, ExecLineQuotesTheProgramPath)
{
    // The path is escaped twice, first for the quoted Exec argument and then as a desktop file
    // string. A quote becomes \" and then \\", a backslash becomes two and then four, while a
    // percent sign is doubled once. The name gets the string escape alone.
    const std::string text = VornLaunchAtLogin::entryText("Vorn\\DB", R"(/opt/My Apps/a"b$c%d\e`f)");
    EXPECT_EQ(text, "[Desktop Entry]\n"
                    "Type=Application\n"
                    "Name=Vorn\\\\DB\n"
                    R"(Exec="/opt/My Apps/a\\"b\\$c%%d\\\\e\\`f")"
                    "\n"
                    "X-GNOME-Autostart-enabled=true\n");
}

TEST(SystemPermissionKind, CasesRawValuesAndSettingsPanes)
{
    const auto &cases = VornSystemPermissionKind::allCases();
    ASSERT_EQ(cases.size(), 3u);
    EXPECT_EQ(cases[0], VornSystemPermissionKind::accessibility);
    EXPECT_EQ(cases[1], VornSystemPermissionKind::screenRecording);
    EXPECT_EQ(cases[2], VornSystemPermissionKind::systemAudio);
    const std::string pane = "x-apple.systempreferences:com.apple.preference.security?Privacy_";
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"accessibility", pane + "Accessibility"},
        {"screenRecording", pane + "ScreenCapture"},
        {"systemAudio", pane + "AudioCapture"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].rawValue(), expected[i].first);
        EXPECT_EQ(cases[i].id(), expected[i].first);
        EXPECT_EQ(cases[i].settingsURL(), expected[i].second);
        EXPECT_EQ(VornSystemPermissionKind::fromRawValue(expected[i].first), cases[i]);
    }
    // Lookup is exact: a different case, an empty text or a trailing space gives no kind.
    for (const char *text : {"Accessibility", "screenrecording", "", "systemAudio "}) {
        EXPECT_FALSE(VornSystemPermissionKind::fromRawValue(text)) << text;
    }
}

TEST(PermissionCenter, LinuxGrantsWithoutAskingAndOpensNothing)
{
    EXPECT_TRUE(VornPermissionCenter::isAccessibilityGranted(false));
    EXPECT_TRUE(VornPermissionCenter::isAccessibilityGranted(true));
    EXPECT_TRUE(VornPermissionCenter::isScreenRecordingGranted());
    // Nothing is returned to compare; the loop passes when each call comes back without throwing.
    for (const VornSystemPermissionKind kind : VornSystemPermissionKind::allCases()) {
        VornPermissionCenter::openSystemSettings(kind);
    }
}
