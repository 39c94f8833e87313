/*
 * Tests global hotkeys against a private Xvfb server. A second X connection plays the user's
 * keyboard and, in one test, a rival program. A key press travels from that connection through the
 * server to the manager's descriptor; dispatchPendingEvents turns it into a task in MainQueue, and
 * the action runs only when the test calls runAll. The remaining tests need no X server: they
 * check the refusals under Wayland or without a display, and the descriptor's JSON form and hash.
 */
#include "VornKit/Desktop/VornGlobalHotkeyManager.h"
#include "VornKit/Foundation/VornAppLogger.h"
#include "VornKit/Platform/ProgramInfo.h"
#include "support/TestSupport.h"
#include "support/XvfbDisplay.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <chrono>
#include <deque>
#include <nlohmann/json.hpp>

using vorn::VornGlobalHotkeyManager;
using vorn::VornHotkeyDescriptor;
using vorn::test::ScopedEnv;
using namespace std::chrono_literals;

namespace {

// These are the descriptor's own key numbers, not X keycodes: 0x28 answers to XK_k and 0x60 to
// XK_F5. In the same way cmdShiftFlag is pressed as Super+Shift and cmdOptionFlag as Super+Alt.
constexpr std::uint32_t keyK = 0x28, keyJ = 0x26, keyL = 0x25, keyF5 = 0x60;
const VornHotkeyDescriptor superShiftK{keyK, VornHotkeyDescriptor::cmdShiftFlag};
const VornHotkeyDescriptor superShiftJ{keyJ, VornHotkeyDescriptor::cmdShiftFlag};
const VornHotkeyDescriptor superShiftL{keyL, VornHotkeyDescriptor::cmdShiftFlag};
const VornHotkeyDescriptor superAltF5{keyF5, VornHotkeyDescriptor::cmdOptionFlag};

// The logger is shared, so entries from earlier tests can be among these. Callers therefore
// compare the count before and after instead of expecting a fixed number.
std::vector<std::string> loggedHotkeyMessages()
{
    std::vector<std::string> messages;
    for (const auto &entry :
         vorn::VornAppLogger::shared(vorn::ProgramInfo::name()).recentEntries(50, vorn::VornLogLevel::debug)) {
        if (entry.category == "hotkeys") {
            messages.push_back(entry.message);
        }
    }
    return messages;
}

// The GUI loop of these tests: tasks for the main thread wait in a queue until the test runs them.
struct MainQueue {
    std::deque<std::function<void()>> tasks;
    VornGlobalHotkeyManager::MainThreadScheduler scheduler()
    {
        // The scheduler keeps a pointer to this queue, so the queue must outlive a manager that
        // uses it.
        return [this](std::function<void()> task) { tasks.push_back(std::move(task)); };
    }
    void runAll()
    {
        while (!tasks.empty()) {
            // The task is taken out before it runs, so it may queue further tasks; the loop runs
            // those as well.
            auto task = std::move(tasks.front());
            tasks.pop_front();
            task();
        }
    }
};

struct HotkeyTest : ::testing::Test {
    vorn::test::XvfbDisplay xvfb;
    // display stays empty until SetUp knows the server's name. The two session variables are
    // cleared from the start, because the manager refuses to register under Wayland.
    std::optional<ScopedEnv> display, wayland{std::in_place, "WAYLAND_DISPLAY", std::nullopt},
        session{std::in_place, "XDG_SESSION_TYPE", std::nullopt};
    Display *keyboard = nullptr; // another client: it types through XTEST and may hold grabs of its own
    MainQueue main;

    void SetUp() override
    {
        VORN_REQUIRE_SERVICE(xvfb.name(), "Xvfb (" + xvfb.error() + ")");
        display.emplace("DISPLAY", *xvfb.name());
        keyboard = XOpenDisplay(xvfb.name()->c_str());
        ASSERT_NE(keyboard, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped early, and then there may be no connection to
        // close.
        if (keyboard) {
            XCloseDisplay(keyboard);
        }
    }

    // Keycodes depend on the server's keyboard map, so they are looked up from the symbol each
    // time.
    void key(KeySym sym, bool down) { XTestFakeKeyEvent(keyboard, XKeysymToKeycode(keyboard, sym), down, 0); }
    // Modifiers go down in order and come up in reverse, as on a real keyboard. The final XSync
    // waits until the server has handled the whole sequence, so a caller can start watching for
    // the result at once.
    void press(std::vector<KeySym> modifiers, KeySym sym)
    {
        for (const KeySym modifier : modifiers) {
            key(modifier, true);
        }
        key(sym, true);
        key(sym, false);
        for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier) {
            key(*modifier, false);
        }
        XSync(keyboard, False);
    }
    void toggle(KeySym lockKey) { press({}, lockKey); }

    // Watches the manager's connection as the GUI loop would, until a task is queued or time is up.
    bool taskQueued(VornGlobalHotkeyManager &manager, std::chrono::milliseconds timeout = 3s)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            pollfd readable{manager.eventFileDescriptor(), POLLIN, 0};
            ::poll(&readable, 1, 20);
            // Called even when poll reports nothing, since Xlib may already have read events into
            // its own queue, where the descriptor no longer shows them.
            manager.dispatchPendingEvents();
            if (!main.tasks.empty()) {
                return true;
            }
        }
        return false;
    }
};

} // namespace

TEST_F(HotkeyTest, PressedHotkeysRunTheirActionLaterOnTheMainThread)
{
    VornGlobalHotkeyManager manager(main.scheduler());
    std::vector<std::string> ran;
    EXPECT_EQ(manager.registerHotkey(superShiftK, [&] { ran.push_back("K"); }), 1u);
    EXPECT_EQ(manager.registerHotkey(superAltF5, [&] { ran.push_back("F5"); }), 2u);

    press({XK_Super_L, XK_Shift_L}, XK_k);
    ASSERT_TRUE(taskQueued(manager));
    EXPECT_TRUE(ran.empty()) << "never inside the event handling";
    main.runAll();
    EXPECT_EQ(ran, std::vector<std::string>{"K"});

    press({XK_Super_L, XK_Alt_L}, XK_F5);
    ASSERT_TRUE(taskQueued(manager));
    main.runAll();
    EXPECT_EQ(ran, (std::vector<std::string>{"K", "F5"}));

    // The modifiers must match exactly: one press lacks Super, the other adds Control.
    press({XK_Shift_L}, XK_k);
    press({XK_Super_L, XK_Shift_L, XK_Control_L}, XK_k);
    EXPECT_FALSE(taskQueued(manager, 300ms)) << "other combinations are not ours";
}

TEST_F(HotkeyTest, CapsLockAndNumLockDoNotStopAHotkey)
{
    VornGlobalHotkeyManager manager(main.scheduler());
    int pressed = 0;
    ASSERT_TRUE(manager.registerHotkey(superShiftK, [&] { ++pressed; }));
    for (const KeySym lock : {XK_Caps_Lock, XK_Num_Lock}) {
        // A lock stays on once toggled, so the second round runs with Caps Lock and Num Lock both
        // on.
        toggle(lock);
        press({XK_Super_L, XK_Shift_L}, XK_k);
        ASSERT_TRUE(taskQueued(manager)) << XKeysymToString(lock);
    }
    main.runAll();
    // The first task is still queued during the second round, so it is this count that proves both
    // presses arrived.
    EXPECT_EQ(pressed, 2);
}

TEST_F(HotkeyTest, IdentifiersAreUsedUpByRefusalsAndNeverReused)
{
    // Another program holds Super+Shift+J.
    const unsigned keyCodeJ = XKeysymToKeycode(keyboard, XK_j);
    XGrabKey(keyboard, static_cast<int>(keyCodeJ), ShiftMask | Mod4Mask, DefaultRootWindow(keyboard), False,
             GrabModeAsync, GrabModeAsync);
    // The grab must be in place on the server before the manager, on its own connection, asks for
    // the same combination.
    XSync(keyboard, False);

    VornGlobalHotkeyManager manager(main.scheduler());
    int ours = 0;
    EXPECT_EQ(manager.registerHotkey(superShiftK, [&] { ++ours; }), 1u);
    EXPECT_EQ(manager.registerHotkey(superAltF5, [&] { ++ours; }), 2u);
    // The refusal uses up 3, so the next success gets 4. The duplicate after it uses up 5, which
    // is why the last registration gets 6: unregisterAll does not reset the count.
    EXPECT_EQ(manager.registerHotkey(superShiftJ, [&] { ++ours; }), std::nullopt);
    EXPECT_EQ(manager.registerHotkey(superShiftL, [&] { ++ours; }), 4u);
    EXPECT_EQ(manager.registerHotkey(superShiftL, [&] { ++ours; }), std::nullopt) << "already registered here";

    // The other program's combination still reaches it and not us.
    press({XK_Super_L, XK_Shift_L}, XK_j);
    EXPECT_FALSE(taskQueued(manager, 300ms));
    bool otherGotIt = false;
    // Empties the rival's event queue, looking for the press of J among the other events.
    while (XPending(keyboard) > 0) {
        XEvent event;
        XNextEvent(keyboard, &event);
        otherGotIt = otherGotIt || (event.type == KeyPress && event.xkey.keycode == keyCodeJ);
    }
    EXPECT_TRUE(otherGotIt);

    manager.unregisterAll();
    press({XK_Super_L, XK_Shift_L}, XK_k);
    EXPECT_FALSE(taskQueued(manager, 300ms));
    EXPECT_EQ(manager.registerHotkey(superShiftK, [&] { ++ours; }), 6u);
    EXPECT_EQ(manager.nextID(), 7u);
    EXPECT_EQ(ours, 0);
}

TEST_F(HotkeyTest, UnregisteringBetweenPressAndTaskRunsNothing)
{
    VornGlobalHotkeyManager manager(main.scheduler());
    int pressed = 0;
    const auto id = manager.registerHotkey(superShiftK, [&] { ++pressed; });
    ASSERT_TRUE(id);
    press({XK_Super_L, XK_Shift_L}, XK_k);
    ASSERT_TRUE(taskQueued(manager));
    // The task is already queued, so it has to find out when it runs that its hotkey is gone.
    // Repeating the call or passing an unknown identifier must do nothing.
    manager.unregister(*id);
    manager.unregister(*id);
    manager.unregister(99);
    main.runAll();
    EXPECT_EQ(pressed, 0);

    press({XK_Super_L, XK_Shift_L}, XK_k);
    EXPECT_FALSE(taskQueued(manager, 300ms)) << "the grab is gone too";
}

TEST_F(HotkeyTest, DestroyingTheManagerReleasesItsGrabsAndQuietsQueuedTasks)
{
    int pressed = 0;
    {
        VornGlobalHotkeyManager manager(main.scheduler());
        ASSERT_TRUE(manager.registerHotkey(superShiftK, [&] { ++pressed; }));
        press({XK_Super_L, XK_Shift_L}, XK_k);
        ASSERT_TRUE(taskQueued(manager));
    }
    // The queued task has outlived its manager; running it must neither call the action nor touch
    // the destroyed object.
    main.runAll();
    EXPECT_EQ(pressed, 0);
    // Identifiers count per manager, so a new one starts at 1 again.
    VornGlobalHotkeyManager next(main.scheduler());
    EXPECT_EQ(next.registerHotkey(superShiftK, [] {}), 1u) << "the combination is free again";
}

TEST_F(HotkeyTest, KeysAndModifiersWithoutAnXEquivalentAreRefused)
{
    VornGlobalHotkeyManager manager(main.scheduler());
    const std::size_t logged = loggedHotkeyMessages().size();
    EXPECT_EQ(manager.registerHotkey({0x37, VornHotkeyDescriptor::cmdShiftFlag}, [] {}), std::nullopt);
    EXPECT_EQ(manager.registerHotkey({keyK, 0x0001}, [] {}), std::nullopt);
    // Gets 3 because the two refusals before it used up 1 and 2.
    EXPECT_EQ(manager.registerHotkey({keyK, 0x1000 | 0x0400}, [] {}), 3u) << "control; caps lock is ignored";
    // One message for each refusal; the successful registration adds none in this category.
    EXPECT_EQ(loggedHotkeyMessages().size(), logged + 2);
}

TEST(GlobalHotkeyManager, UnderWaylandRegisteringGivesNoneAndSaysWhy)
{
    // This variable alone is enough for the refusal; no Wayland server has to be running.
    ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
    MainQueue main;
    const std::size_t logged = loggedHotkeyMessages().size();
    VornGlobalHotkeyManager manager(main.scheduler());
    // There is no connection to watch, and poll ignores a negative descriptor, so a GUI loop can
    // pass the value on unchanged.
    EXPECT_EQ(manager.eventFileDescriptor(), -1);
    EXPECT_EQ(manager.registerHotkey(superShiftK, [] {}), std::nullopt);
    EXPECT_EQ(manager.registerHotkey(superAltF5, [] {}), std::nullopt);
    EXPECT_EQ(manager.nextID(), 3u);
    // These calls must be harmless without a connection and without a single registered hotkey.
    manager.dispatchPendingEvents();
    manager.unregister(1);
    manager.unregisterAll();
    const auto messages = loggedHotkeyMessages(); // newest first
    ASSERT_EQ(messages.size(), logged + 2);
    EXPECT_NE(messages[0].find("Wayland"), std::string::npos) << messages[0];
}

TEST(GlobalHotkeyManager, WithoutAnXDisplayRegisteringGivesNoneAndSaysWhy)
{
    // Both Wayland signs are cleared so that the logged reason is the missing display and not the
    // session type.
    ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    ScopedEnv session("XDG_SESSION_TYPE", std::nullopt);
    ScopedEnv display("DISPLAY", std::nullopt);
    MainQueue main;
    const std::size_t logged = loggedHotkeyMessages().size();
    VornGlobalHotkeyManager manager(main.scheduler());
    EXPECT_EQ(manager.registerHotkey(superShiftK, [] {}), std::nullopt);
    const auto messages = loggedHotkeyMessages();
    ASSERT_EQ(messages.size(), logged + 1);
    EXPECT_NE(messages[0].find("DISPLAY is unset"), std::string::npos) << messages[0];
}

TEST(HotkeyDescriptor, JsonFormAndConstants)
{
    EXPECT_EQ(VornHotkeyDescriptor::cmdShiftFlag, 0x0100u | 0x0200u);
    EXPECT_EQ(VornHotkeyDescriptor::cmdOptionFlag, 0x0100u | 0x0800u);
    // The four letters are packed with V in the highest byte.
    EXPECT_EQ(VornGlobalHotkeyManager::signature, static_cast<std::uint32_t>('V' << 24 | 'O' << 16 | 'R' << 8 | 'N'));

    const nlohmann::json json = superShiftK;
    EXPECT_EQ(json, nlohmann::json::parse(R"({"keyCode":40,"carbonModifiers":768})"));
    EXPECT_EQ(json.get<VornHotkeyDescriptor>(), superShiftK);
    // The largest 32-bit value is still accepted; the list below includes 4294967296, one more,
    // which must throw instead of wrapping to 0.
    EXPECT_EQ(nlohmann::json::parse(R"({"keyCode":4294967295,"carbonModifiers":0})").get<VornHotkeyDescriptor>(),
              (VornHotkeyDescriptor{4294967295u, 0}));

    // Both fields must be present and be whole numbers in range. Text, fractions, null, negative
    // values and an array in place of the object are refused, not converted.
    for (const char *text :
         {R"({"keyCode":40})", R"({"carbonModifiers":768})", R"({"keyCode":40,"carbonModifiers":"768"})",
          R"({"keyCode":-1,"carbonModifiers":768})", R"({"keyCode":4294967296,"carbonModifiers":0})",
          R"({"keyCode":40.5,"carbonModifiers":768})", R"({"keyCode":40,"carbonModifiers":null})", "[40,768]"}) {
        EXPECT_THROW(nlohmann::json::parse(text).get<VornHotkeyDescriptor>(), nlohmann::json::exception) << text;
    }
}

TEST(HotkeyDescriptor, EqualDescriptorsHashAlike)
{
    const std::hash<VornHotkeyDescriptor> hash;
    EXPECT_EQ(hash(superShiftK), hash(VornHotkeyDescriptor{keyK, 768}));
    EXPECT_NE(superShiftK, superAltF5);
    // The hash must depend on which field holds which value; simply XORing the two fields would
    // give 3 for both.
    EXPECT_NE(hash(VornHotkeyDescriptor{1, 2}), hash(VornHotkeyDescriptor{2, 1}));
}
