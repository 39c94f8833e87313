/*
 * Exercises the launch and reopen handling of VornAppActivationDelegate with real files and
 * offscreen windows. The text tests call its static functions on a written os-release file. The
 * launch test reads back what the program's log received, so the data folder and application name
 * are in place before the delegate runs. The window tests count posted notifications and check
 * which widgets end up shown or restored.
 */
#include "OffscreenApp.h"

#include "VornKit/Foundation/VornAppLogger.h"
#include "VornKit/Platform/NotificationCenter.h"
#include "VornKit/UI/Desktop/VornAppActivationDelegate.h"

#include <QTest>
#include <QWidget>

using vorn::VornAppActivationDelegate;
using vorn::test::OffscreenApp;
using vorn::test::TempDir;

TEST(VornAppActivationDelegate, ReadsThePrettyNameOfOsRelease)
{
    TempDir folder;
    // An empty pretty is the result expected when the file has no PRETTY_NAME line; a missing file
    // gives the same.
    struct Case {
        const char *content;
        const char *pretty;
    };
    for (const Case &c :
         {Case{"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
               "Debian GNU/Linux 12 (bookworm)"},
          Case{"PRETTY_NAME='Plain Linux'\n", "Plain Linux"}, Case{"PRETTY_NAME=Bare\n", "Bare"},
          Case{"PRETTY_NAME=\"Quoted \\\"x\\\" \\\\ y\"\n", "Quoted \"x\" \\ y"}, Case{"NAME=Other\n", ""}}) {
        // Every round overwrites the same path, so a name remembered from an earlier round would
        // fail the next one.
        vorn::test::writeFile(folder / "os-release", c.content);
        EXPECT_EQ(VornAppActivationDelegate::operatingSystemPrettyName(folder / "os-release"), c.pretty) << c.content;
    }
    EXPECT_EQ(VornAppActivationDelegate::operatingSystemPrettyName(folder / "missing"), "");
    EXPECT_EQ(VornAppActivationDelegate::launchMessage("Tool", "1.2.0", "7", "Debian GNU/Linux 12 (bookworm)"),
              "Tool v1.2.0 (7) launched (Linux Debian GNU/Linux 12 (bookworm))");
    EXPECT_EQ(VornAppActivationDelegate::launchMessage("Tool", "1.2.0", "7", ""), "Tool v1.2.0 (7) launched (Linux)");
}

TEST(VornAppActivationDelegate, LogsTheLaunchInTheProgramsLog)
{
    TempDir data;
    // Set before the logger is first used, so that the log file lands in the temporary folder; the
    // ASSERT below stops the test if it went elsewhere.
    vorn::test::ScopedEnv dataHome("XDG_DATA_HOME", data.path().string());
    OffscreenApp app;
    QCoreApplication::setApplicationName(QStringLiteral("LaunchProbe"));
    VornAppActivationDelegate().applicationDidFinishLaunching();

    const auto &logger = vorn::VornAppLogger::shared("LaunchProbe");
    ASSERT_TRUE(logger.currentLogFileURL().string().starts_with(data.path().string()));
    const auto entries = logger.recentEntries(10, vorn::VornLogLevel::debug);
    // Up to 10 entries are requested, so a surplus one would show up in the count.
    ASSERT_EQ(entries.size(), 1U);
    const vorn::VornLogEntry &entry = entries.front();
    const vorn::VornAppVersion version = vorn::VornAppVersion::current("1.0.0", "100");
    EXPECT_EQ(entry.category, "lifecycle");
    EXPECT_EQ(entry.level, vorn::VornLogLevel::info);
    EXPECT_EQ(entry.message,
              VornAppActivationDelegate::launchMessage("LaunchProbe", version.shortVersion, version.buildNumber,
                                                       VornAppActivationDelegate::operatingSystemPrettyName()));
}

TEST(VornAppActivationDelegate, AReopenWithoutVisibleWindowsAsksForTheMainWindowOnce)
{
    OffscreenApp app;
    int posted = 0;
    vorn::NotificationObservation observing(vorn::NotificationCenter::defaultCenter(),
                                            VornAppActivationDelegate::reopenStudioWindowNotification,
                                            [&](const vorn::Notification &) { ++posted; });
    VornAppActivationDelegate delegate;
    QWidget hidden;
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(false));
    EXPECT_EQ(posted, 1);
    EXPECT_FALSE(hidden.isVisible());

    QWidget main;
    main.show();
    main.showMinimized();
    ASSERT_TRUE(main.isMinimized());
    // With a visible window nothing more is posted, and the minimized window is restored instead.
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(true));
    EXPECT_EQ(posted, 1);
    QTRY_VERIFY_WITH_TIMEOUT(!main.isMinimized(), 5000);
}

TEST(VornAppActivationDelegate, PanelsAreNeverBroughtForward)
{
    OffscreenApp app;
    // Qt::Tool is what sets this window apart from the plain one restored in the test above.
    QWidget panel(nullptr, Qt::Tool);
    panel.show();
    panel.showMinimized();
    QWidget closed;
    VornAppActivationDelegate::bringStudioWindowToFront();
    // Pending window events are handled first, so that a late restore would still be noticed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel.isMinimized());
    EXPECT_FALSE(closed.isVisible());
}
