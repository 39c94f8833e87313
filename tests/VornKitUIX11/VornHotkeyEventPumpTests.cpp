/*
 * Drives the global hotkey path end to end against an X server of the test's own. Synthetic keys
 * go in over a second X connection, the pump picks them up inside the Qt event loop, and the
 * registered action quits that loop, so the loop's exit code tells whether the action ran. The
 * other test calls the scheduler with no Qt application alive.
 */
#include "VornKit/UI/Desktop/VornHotkeyEventPump.h"
#include "support/TestSupport.h"
#include "support/XvfbDisplay.h"

#include <QCoreApplication>
#include <QTimer>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <thread>

using vorn::VornGlobalHotkeyManager;
using vorn::VornHotkeyEventPump;
using vorn::test::ScopedEnv;

namespace {

// QCoreApplication keeps references to argc and argv, so both are members declared ahead of it:
// built first, destroyed last.
struct Application {
    int argc = 1;
    char name[8] = "tests";
    char *argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
};

void pressSuperShift(Display *keyboard, KeySym sym)
{
    const auto key = [&](KeySym which, bool down) {
        XTestFakeKeyEvent(keyboard, XKeysymToKeycode(keyboard, which), down, 0);
    };
    key(XK_Super_L, true);
    key(XK_Shift_L, true);
    key(sym, true);
    key(sym, false);
    key(XK_Shift_L, false);
    key(XK_Super_L, false);
    // Xlib buffers requests; without the sync the key events could stay in this client and never
    // reach the server.
    XSync(keyboard, False);
}

} // namespace

TEST(VornHotkeyEventPump, PressedHotkeyRunsOnTheGuiThreadFromTheEventLoop)
{
    vorn::test::XvfbDisplay xvfb;
    VORN_REQUIRE_SERVICE(xvfb.name(), "Xvfb (" + xvfb.error() + ")");
    ScopedEnv display("DISPLAY", *xvfb.name());
    ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    ScopedEnv session("XDG_SESSION_TYPE", std::nullopt);
    Application gui;

    VornGlobalHotkeyManager manager(VornHotkeyEventPump::mainThreadScheduler());
    VornHotkeyEventPump pump(manager);
    int pressed = 0;
    std::thread::id ranOn;
    ASSERT_TRUE(manager.registerHotkey({0x28, vorn::VornHotkeyDescriptor::cmdShiftFlag}, [&] {
        ++pressed;
        ranOn = std::this_thread::get_id();
        QCoreApplication::quit();
    }));

    Display *keyboard = XOpenDisplay(xvfb.name()->c_str());
    ASSERT_NE(keyboard, nullptr);
    QTimer::singleShot(0, [&] { pressSuperShift(keyboard, XK_k); });
    // A lost key press ends the loop with code 1 after ten seconds instead of hanging the run.
    QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0) << "the hotkey's action never ran";
    XCloseDisplay(keyboard);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(VornHotkeyEventPump, WithoutAnApplicationScheduledTasksAreDropped)
{
    bool ran = false;
    VornHotkeyEventPump::mainThreadScheduler()([&] { ran = true; });
    EXPECT_FALSE(ran);
}
