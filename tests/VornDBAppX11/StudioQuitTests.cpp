// The built studio on an X server and a session bus of the test's own, beside a tray host of either kind: however
// it is asked to quit, it ends, every time, and leaves no process behind.
#include "FakeStatusNotifierWatcher.h"
#include "VornDBApp/PrivateSessionBus.h"
#include "VornDBApp/StudioProgram.h"
#include "X11Client.h"
#include "support/XvfbDisplay.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDateTime>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace vorndb::test {
namespace {

constexpr int runs = 20;
constexpr int quitWithinMs = 2000;

struct Application {
    int argc = 1;
    char name[16] = "vorndb-quit";
    char *argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
};

// The item the studio process `pid` registered with the tray host, once it has: items go by the bus name of
// their connection, whose process the bus knows.
QString itemOf(const QDBusConnection &bus, const FakeWatcherOnBus &watcher, qint64 pid)
{
    for (const QString &item : watcher.items()) {
        auto ask = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetConnectionUnixProcessID");
        ask << item;
        const QDBusMessage owner = bus.call(ask, QDBus::Block, 5000);
        if (owner.type() == QDBusMessage::ReplyMessage && owner.arguments().value(0).toLongLong() == pid) {
            return item;
        }
    }
    return {};
}

// The ids and labels of a dbusmenu layout, an (ia{sv}av) structure whose children are such structures.
void collectItems(const QDBusArgument &argument, QMap<QString, int> &items)
{
    int id = 0;
    QVariantMap properties;
    argument.beginStructure();
    argument >> id >> properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        collectItems(child.variant().value<QDBusArgument>(), items);
    }
    argument.endArray();
    argument.endStructure();
    items.insert(properties.value("label").toString(), id);
}

// Clicks the entry `label` of the tray item's menu, as a panel does.
QString clickTrayMenuItem(const QDBusConnection &bus, const QString &item, const QString &label)
{
    auto get = QDBusMessage::createMethodCall(item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get");
    get << QString("org.kde.StatusNotifierItem") << QString("Menu");
    const QDBusMessage menuPath = bus.call(get, QDBus::Block, 5000);
    if (menuPath.type() != QDBusMessage::ReplyMessage) {
        return "no menu: " + menuPath.errorMessage();
    }
    const QString path = menuPath.arguments().at(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
    auto layout = QDBusMessage::createMethodCall(item, path, "com.canonical.dbusmenu", "GetLayout");
    layout << 0 << -1 << QStringList{"label"};
    const QDBusMessage tree = bus.call(layout, QDBus::Block, 5000);
    if (tree.type() != QDBusMessage::ReplyMessage || tree.arguments().size() < 2) {
        return "no layout: " + tree.errorMessage();
    }
    QMap<QString, int> items;
    collectItems(tree.arguments().at(1).value<QDBusArgument>(), items);
    if (!items.contains(label)) {
        return "no entry " + label + " among " + items.keys().join(" | ");
    }
    auto event = QDBusMessage::createMethodCall(item, path, "com.canonical.dbusmenu", "Event");
    event << items.value(label) << QString("clicked") << QVariant::fromValue(QDBusVariant(0))
          << static_cast<uint>(QDateTime::currentSecsSinceEpoch());
    const QDBusMessage clicked = bus.call(event, QDBus::Block, 5000);
    return clicked.type() == QDBusMessage::ErrorMessage ? "click failed: " + clicked.errorMessage() : QString();
}

// An X server, a session bus and the studio's own folders; the tray host is the subclass's.
class QuittingStudio : public ::testing::Test {
protected:
    void SetUp() override
    {
        VORN_REQUIRE_SERVICE(xvfb.name(), "Xvfb (" + xvfb.error() + ")");
        ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
        x11.emplace(*xvfb.name());
        ASSERT_TRUE(x11->isOpen());
    }
    void TearDown() override { x11.reset(); }

    // Whether process `pid` shows its tray icon in the host.
    virtual bool trayIconShown(qint64 pid) = 0;
    virtual std::string describeTray() { return {}; }

    // Starts the studio and waits until its window is on screen and its tray icon shown.
    void start(StudioProgram &studio, unsigned long &window)
    {
        studio.environment.insert("QT_QPA_PLATFORM", "xcb");
        studio.environment.insert("DISPLAY", QString::fromStdString(*xvfb.name()));
        studio.environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        studio.environment.insert("XDG_SESSION_TYPE", "x11");
        studio.environment.remove("WAYLAND_DISPLAY");
        studio.first.setProcessEnvironment(studio.environment);
        studio.first.start(studio.program(), {});
        ASSERT_TRUE(studio.first.waitForStarted(5000));
        const qint64 pid = studio.first.processId();
        ASSERT_TRUE(eventually([&] {
            window = x11->viewableWindowOf(pid);
            return window != 0 && trayIconShown(pid);
        })) << "window "
            << window << describeTray();
    }

    // Asks `runs` studios to quit in one way; each must end with status 0 within the time a user waits.
    void quitEveryTime(const std::function<void(StudioProgram &, unsigned long window)> &quit)
    {
        for (int run = 0; run < runs; ++run) {
            SCOPED_TRACE("run " + std::to_string(run));
            StudioProgram studio;
            unsigned long window = 0;
            ASSERT_NO_FATAL_FAILURE(start(studio, window));
            const qint64 pid = studio.first.processId();
            quit(studio, window);
            ASSERT_TRUE(studio.first.waitForFinished(quitWithinMs)) << "still running after the quit";
            EXPECT_EQ(studio.first.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(studio.first.exitCode(), 0) << studio.first.readAllStandardError().toStdString();
            EXPECT_NE(::kill(static_cast<pid_t>(pid), 0), 0) << "the process is left";
        }
    }

    Application app; // first: the bus connections need it
    vorn::test::XvfbDisplay xvfb;
    PrivateSessionBus bus;
    std::optional<X11Client> x11;
};

// A tray host on the session bus: the studio's icon is an item registered with it.
class StudioQuit : public QuittingStudio {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(QuittingStudio::SetUp());
        watcher.emplace(bus.address());
        ASSERT_TRUE(watcher->isRegistered());
        client = bus.connect("-panel");
    }
    void TearDown() override
    {
        watcher.reset();
        QuittingStudio::TearDown();
    }
    bool trayIconShown(qint64 pid) override
    {
        item = itemOf(client, *watcher, pid);
        return !item.isEmpty();
    }
    std::string describeTray() override { return ", tray items: " + watcher->items().join(" ").toStdString(); }

    std::optional<FakeWatcherOnBus> watcher;
    QDBusConnection client{QString()};
    QString item; // of the studio started last
};

// A tray of the older kind on the X server, which docks the icon's own window in its panel (trayer): that
// window is one more visible top-level the toolkit's quit would ask, and a quit used to end nothing.
class StudioQuitWithAnEmbeddingTray : public QuittingStudio {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(QuittingStudio::SetUp());
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", QString::fromStdString(*xvfb.name()));
        environment.remove("DBUS_SESSION_BUS_ADDRESS");
        tray.setProcessEnvironment(environment);
        tray.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120"});
        VORN_REQUIRE_SERVICE(tray.waitForStarted(5000), "trayer, an embedding system tray (scripts/setup --test)");
    }
    void TearDown() override
    {
        tray.kill();
        tray.waitForFinished(5000);
        QuittingStudio::TearDown();
    }
    bool trayIconShown(qint64 pid) override { return x11->hasEmbeddedWindowOf(pid); }

    QProcess tray;
};

TEST_F(StudioQuit, CtrlQEndsTheProgramWithATrayHost)
{
    quitEveryTime([&](StudioProgram &, unsigned long window) { x11->pressControlAnd(window, 'q'); });
}

TEST_F(StudioQuit, QuitInTheTrayMenuEndsTheProgram)
{
    quitEveryTime([&](StudioProgram &, unsigned long) {
        const QString failed = clickTrayMenuItem(client, item, "Quit VornDB");
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    });
}

TEST_F(StudioQuit, SigtermEndsTheProgramWithATrayHost)
{
    quitEveryTime([](StudioProgram &studio, unsigned long) { studio.first.terminate(); });
}

TEST_F(StudioQuitWithAnEmbeddingTray, CtrlQEndsTheProgram)
{
    quitEveryTime([&](StudioProgram &, unsigned long window) { x11->pressControlAnd(window, 'q'); });
}

TEST_F(StudioQuitWithAnEmbeddingTray, SigtermEndsTheProgram)
{
    quitEveryTime([](StudioProgram &studio, unsigned long) { studio.first.terminate(); });
}

TEST_F(StudioQuit, TheWindowTitleIsTheStudiosOwnWithoutTheProgramNameAddedTwice)
{
    StudioProgram studio;
    unsigned long window = 0;
    ASSERT_NO_FATAL_FAILURE(start(studio, window));
    const std::string title = "VornDB \u2014 by HalvanOn";
    EXPECT_EQ(x11->textProperty(window, "_NET_WM_NAME"), title);
    // WM_NAME is compound text (its dash is escaped); it must end as the title does, with nothing added.
    EXPECT_TRUE(x11->textProperty(window, "WM_NAME").value_or("").ends_with(" by HalvanOn"));
    studio.first.terminate();
    EXPECT_TRUE(studio.first.waitForFinished(quitWithinMs));
}

} // namespace
} // namespace vorndb::test
