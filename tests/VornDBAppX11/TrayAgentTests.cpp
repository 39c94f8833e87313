// The tray agent on a real X server (Xvfb) and a private session bus, with a fake StatusNotifierWatcher
// the test runs itself as a desktop panel would. Each test needs a process of its own: Qt decides once per
// process whether a tray exists, and the application is tied to one X server.
#include "FakeStatusNotifierWatcher.h"
#include "VornDB/App/DBStudioWindowController.h"
#include "VornDB/App/MenuBarDBController.h"
#include "VornDB/App/VornDBAppDelegate.h"
#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/MenuBarDBPopoverView.h"
#include "VornDBApp/PrivateSessionBus.h"
#include "VornDBCore/Store/ConnectionStore.h"
#include "support/TestSupport.h"
#include "support/XvfbDisplay.h"
#include "support/gui/StudioFixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QLabel>
#include <QMainWindow>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vorndb::test {
namespace {

namespace fs = std::filesystem;
using vorn::test::ScopedEnv;

constexpr const char *itemInterface = "org.kde.StatusNotifierItem";

// Sends a call and runs the event loop until its answer is in (the callee lives on this thread).
QDBusMessage callAndWait(const QDBusConnection &bus, const QDBusMessage &call)
{
    // A blocking call would stop the very loop that has to answer it. The call gives up after 10 s
    // and the wait after 12 s, so a silent callee shows up as a D-Bus error reply with a message,
    // not as the empty message below.
    QDBusPendingCall pending = bus.asyncCall(call, 10000);
    if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 12000)) {
        return {};
    }
    return pending.reply();
}

// The title of a StatusNotifierItem tool tip, a (sa(iiay)ss) structure.
QString toolTipTitle(const QVariant &value)
{
    // The argument is read as a stream: the icon name and each pixmap must be taken out, though
    // unused, before the title can be reached.
    const auto argument = value.value<QDBusArgument>();
    QString icon;
    QString title;
    QString description;
    argument.beginStructure();
    argument >> icon;
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray pixels;
        argument.beginStructure();
        argument >> width >> height >> pixels;
        argument.endStructure();
    }
    argument.endArray();
    argument >> title >> description;
    argument.endStructure();
    return title;
}

// An X server, a session bus and the studio's folders of this test's own.
struct Desktop {
    // The members are set up before this body runs, so the variables already name these four
    // folders when they are created.
    Desktop()
    {
        for (const char *sub : {"home", "data", "config", "cache"}) {
            fs::create_directories(dir / sub);
        }
    }
    // Declaration order matters: the folder, the X server and the bus come first because the
    // variables below take their values from them. Destruction runs backwards, so the environment
    // is restored before the servers stop and the folder goes.
    vorn::test::TempDir dir;
    vorn::test::XvfbDisplay xvfb;
    PrivateSessionBus bus;
    // Without a display the value is empty; each test checks the name right after building this
    // struct, before it creates an application.
    ScopedEnv display{"DISPLAY", xvfb.name().value_or("")};
    ScopedEnv platform{"QT_QPA_PLATFORM", "xcb"};
    ScopedEnv wayland{"WAYLAND_DISPLAY", std::nullopt};
    ScopedEnv session{"XDG_SESSION_TYPE", "x11"};
    ScopedEnv sessionBus{"DBUS_SESSION_BUS_ADDRESS", bus.address().toStdString()};
    ScopedEnv home{"HOME", (dir / "home").string()};
    ScopedEnv data{"XDG_DATA_HOME", (dir / "data").string()};
    ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    ScopedEnv cache{"XDG_CACHE_HOME", (dir / "cache").string()};
};

// QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
// members declared before it and outlive it.
struct Application {
    int argc = 1;
    char name[16] = "vorndb-tray";
    char *argv[2] = {name, nullptr};
    QApplication app{argc, argv};
};

// Once per process, see above.
bool firstInProcess()
{
    // The exchange returns the old value: false on the first call, which gives true, and true on
    // each later one, which gives false.
    static bool used = false;
    return !std::exchange(used, true);
}

// The studio's seven saved fixture connections, the first pointing at a real SQLite file.
std::vector<DatabaseConnectionProfile> savedProfiles(const fs::path &shop)
{
    // Call this once a Desktop exists, so that the home and XDG folders are the test's own, and
    // before the delegate is built. The list returned is the one saved, so tests can compare
    // names, order and ids with it.
    auto profiles = vorn::test::studioFixtureProfiles();
    profiles.front().filePath = shop.string();
    ConnectionStore().saveConnections(profiles);
    return profiles;
}

// Call this between building the delegate and applicationDidFinishLaunching, so that the launch
// finds the setting. The settings are changed in a local copy, which takes effect only when handed
// back.
void startInTrayOnly(VornDBAppDelegate &delegate)
{
    auto settings = delegate.viewModel().context().settings();
    settings.startInMenuBarOnly = true;
    delegate.viewModel().context().setSettings(settings);
}

// Follows one user's path from start to end: a hidden start, the tip, a click on the icon, the
// list of connections, and a click on a row that opens the window and connects. Each step relies
// on the state the one before it left.
TEST(TrayAgent, TheItemShowsTheIdleTipAndActivatingItOpensThePopoverWhoseRowConnectsAndShowsTheWindow)
{
    if (!firstInProcess()) {
        GTEST_SKIP() << "needs a process of its own (ctest runs each test apart)";
    }
    // Built before the application, which reads the platform and display variables when it is
    // constructed, and so destroyed after it.
    Desktop desktop;
    VORN_REQUIRE_SERVICE(desktop.xvfb.name(), "Xvfb (" + desktop.xvfb.error() + ")");
    ASSERT_TRUE(desktop.bus.isRunning()) << "dbus-daemon did not start";
    Application gui;
    // The watcher has to be on the bus before the launch looks for a tray.
    FakeWatcherOnBus watcher(desktop.bus.address());
    ASSERT_TRUE(watcher.isRegistered());

    const auto shop = desktop.dir / "home" / "shop.sqlite";
    vorn::test::createShopDatabase(shop);
    const auto profiles = savedProfiles(shop);
    auto delegate = std::make_unique<VornDBAppDelegate>();
    startInTrayOnly(*delegate);
    delegate->applicationDidFinishLaunching();
    MenuBarDBController *tray = delegate->menuBarController();
    ASSERT_NE(tray, nullptr) << "no tray although a watcher with a host is registered";
    EXPECT_TRUE(tray->isShown());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.items().isEmpty(); }, 10000)) << "the item never registered";
    // The window may not exist yet or may exist hidden; either counts as starting in the tray
    // only.
    EXPECT_FALSE(delegate->windowController()->window() != nullptr &&
                 delegate->windowController()->window()->isVisible());

    const QString item = watcher.items().front();
    // A connection apart from the application's own, so the calls reach the item over the bus as a
    // panel's would.
    const QDBusConnection client = desktop.bus.connect("-client");
    auto get = QDBusMessage::createMethodCall(item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get");
    get << QString(itemInterface) << QString("ToolTip");
    const QDBusMessage tip = callAndWait(client, get);
    ASSERT_EQ(tip.type(), QDBusMessage::ReplyMessage) << tip.errorMessage().toStdString();
    // Nothing is connected yet, so the tip is idle even though seven connections are saved.
    EXPECT_EQ(toolTipTitle(tip.arguments().at(0).value<QDBusVariant>().variant()),
              QString("VornDB \u00b7 Idle \u00b7 0 SSH tunnels"));

    auto activate = QDBusMessage::createMethodCall(item, "/StatusNotifierItem", itemInterface, "Activate");
    // The two numbers are the screen position of the click.
    activate << 0 << 0;
    const QDBusMessage activated = callAndWait(client, activate);
    ASSERT_NE(activated.type(), QDBusMessage::ErrorMessage) << activated.errorMessage().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray->popover() != nullptr && tray->popover()->isVisible(); }, 10000));
    QWidget *popover = tray->popover();
    EXPECT_EQ(popover->width(), 340);
    // The height may vary with the content but stays between these bounds, which is why seven rows
    // need scrolling.
    EXPECT_GE(popover->height(), 180);
    EXPECT_LE(popover->height(), 420);
    auto *subtitle = popover->findChild<QLabel *>("popoverSubtitle");
    ASSERT_NE(subtitle, nullptr);
    EXPECT_EQ(subtitle->text(), "7 saved connections");
    // Every saved connection has a row, in order; past the fifth they scroll.
    ASSERT_EQ(profiles.size(), 7U);
    // Rows are found by object name, numbered from 0, so row 6 is the last and the check after the
    // loop shows that no eighth was made.
    for (int index = 0; index < 7; ++index) {
        auto *row = popover->findChild<QAbstractButton *>(QString("popoverConnectionRow%1").arg(index));
        ASSERT_NE(row, nullptr) << "row " << index;
        EXPECT_EQ(row->text().toStdString(), profiles[static_cast<std::size_t>(index)].name);
    }
    EXPECT_EQ(popover->findChild<QAbstractButton *>("popoverConnectionRow7"), nullptr);

    // Row 0 belongs to the front profile, the one whose path was set to the SQLite file created
    // above, so connecting needs no database server.
    QTest::mouseClick(popover->findChild<QAbstractButton *>("popoverConnectionRow0"), Qt::LeftButton);
    QMainWindow *window = delegate->windowController()->window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 10000));
    // The popover may be deleted or just hidden when it closes, so the pointer is fetched afresh
    // on each check.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tray->popover() == nullptr || !tray->popover()->isVisible(); }, 10000));
    // The connection becomes active some time after the click, so the id is polled while the event
    // loop runs.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return delegate->viewModel().connections().activeConnectionID() == profiles.front().id; }, 15000));
    // Ended by hand so that it goes before the client connection, which is declared later and
    // would otherwise be destroyed first.
    delegate.reset();
}

// The counterpart with no watcher on the bus: the same setting is on, but a hidden window would
// leave the user with no icon to open it from.
TEST(TrayAgent, WithoutAWatcherTheWindowShowsAlthoughTheStudioShouldStartInTheTrayOnly)
{
    if (!firstInProcess()) {
        GTEST_SKIP() << "needs a process of its own (ctest runs each test apart)";
    }
    Desktop desktop;
    VORN_REQUIRE_SERVICE(desktop.xvfb.name(), "Xvfb (" + desktop.xvfb.error() + ")");
    ASSERT_TRUE(desktop.bus.isRunning()) << "dbus-daemon did not start";
    Application gui;
    // Confirms the premise before the launch: the private bus has no watcher and the new X server
    // no tray of the older kind.
    EXPECT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());

    auto delegate = std::make_unique<VornDBAppDelegate>();
    startInTrayOnly(*delegate);
    delegate->applicationDidFinishLaunching();
    // Having no controller and having one that shows nothing are both accepted.
    EXPECT_TRUE(delegate->menuBarController() == nullptr || !delegate->menuBarController()->isShown());
    QMainWindow *window = delegate->windowController()->window();
    ASSERT_NE(window, nullptr);
    // Exposed asks more than visible: the window system must have put the window on screen, not
    // just the widget been told to show.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    delegate.reset();
}

} // namespace
} // namespace vorndb::test
