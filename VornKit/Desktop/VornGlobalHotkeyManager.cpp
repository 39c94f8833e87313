/*
 * Grabs key combinations on the X root window and turns the resulting key presses into scheduled
 * actions. Registering translates a descriptor to a key code and modifier mask, grabs it in four
 * lock-key variants and records it under an identifier. Dispatching matches incoming presses
 * against those records and schedules a task that looks the handler up by identifier. Queued tasks
 * share ownership of the state, so one that runs after the manager is gone still finds valid,
 * emptied maps. A null display marks the manager as unavailable, and X is called only after a test
 * for it.
 */
#include "VornKit/Desktop/VornGlobalHotkeyManager.h"

#include "VornKit/Desktop/X11HotkeyMapping.h"
#include "VornKit/Foundation/VornAppLogger.h"
#include "VornKit/Platform/ProgramInfo.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <array>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

namespace vorn {

struct VornGlobalHotkeyManager::State {
    struct Grab {
        unsigned keyCode;
        unsigned modifiers;
    };

    MainThreadScheduler schedule;
    Display *display = nullptr;
    std::string unavailableReason;
    X11ModifierMasks masks;
    std::uint32_t nextID = 1;
    // Shares its identifiers with handlers: both get an entry only once the grab is granted, and
    // both lose it on unregistering.
    std::map<std::uint32_t, Grab> hotKeyRefs;
    std::map<std::uint32_t, Action> handlers;
};

namespace {

using State = VornGlobalHotkeyManager::State;

void logWarning(std::string_view message)
{
    VornAppLogger::shared(ProgramInfo::name()).warn(message, "hotkeys");
}

// Tested before a display is opened, because a Wayland session usually offers an X display too,
// through XWayland, and opening it would succeed. An empty WAYLAND_DISPLAY counts as unset.
bool isWaylandSession()
{
    const char *waylandDisplay = std::getenv("WAYLAND_DISPLAY");
    const char *sessionType = std::getenv("XDG_SESSION_TYPE");
    return (waylandDisplay && *waylandDisplay) || (sessionType && std::string_view(sessionType) == "wayland");
}

// The modifier bit each of the keys with a variable place sits on, read from the display's map.
X11ModifierMasks modifierMasks(Display *display)
{
    X11ModifierMasks masks;
    XModifierKeymap *map = XGetModifierMapping(display);
    if (!map) {
        return masks;
    }
    // Shift, Lock and Control have fixed bits, so only Mod1 to Mod5 are searched. The map holds
    // max_keypermod key codes for each modifier, with 0 in unused slots.
    for (int modifier = Mod1MapIndex; modifier <= Mod5MapIndex; ++modifier) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            const KeyCode code = map->modifiermap[modifier * map->max_keypermod + k];
            if (code == 0) {
                continue;
            }
            const KeySym sym = XkbKeycodeToKeysym(display, code, 0, 0);
            // The index in the map is also the bit position: a Super key found under Mod4MapIndex,
            // which is 6, gives 1 << 6 = 64, the value of Mod4Mask. The first place found for a
            // key is kept.
            const unsigned bit = 1u << modifier;
            if ((sym == XK_Super_L || sym == XK_Super_R) && masks.super == 0) {
                masks.super = bit;
            } else if ((sym == XK_Alt_L || sym == XK_Alt_R) && masks.alt == 0) {
                masks.alt = bit;
            } else if (sym == XK_Num_Lock && masks.numLock == 0) {
                masks.numLock = bit;
            }
        }
    }
    XFreeModifiermap(map);
    return masks;
}

// A grab is refused asynchronously (BadAccess when another client holds the combination); the
// error is caught for this one connection while the requests are synchronised.
Display *checkedDisplay = nullptr;
int checkedError = 0;

// Xlib has one error handler for the whole process, hence the comparison of displays. The first
// error code is kept. Returning lets the program go on, where Xlib's default handler would end it.
int recordError(Display *display, XErrorEvent *event)
{
    if (display == checkedDisplay && checkedError == 0) {
        checkedError = event->error_code;
    }
    return 0;
}

// X compares a grab's modifiers exactly, so a hot key grabbed once would go dead while Caps Lock
// or Num Lock is on. For Control (4), with Lock at 2 and Num Lock on Mod2 (16), the variants are
// 4, 6, 20 and 22. With a Num Lock mask of 0 the last two merely repeat the first two.
std::array<unsigned, 4> lockVariants(const State &state, unsigned modifiers)
{
    return {modifiers, modifiers | LockMask, modifiers | state.masks.numLock,
            modifiers | LockMask | state.masks.numLock};
}

void ungrab(State &state, const State::Grab &grab)
{
    const Window root = DefaultRootWindow(state.display);
    for (const unsigned modifiers : lockVariants(state, grab.modifiers)) {
        XUngrabKey(state.display, static_cast<int>(grab.keyCode), modifiers, root);
    }
}

bool grab(State &state, const State::Grab &hotKey)
{
    // Brings in the errors of earlier requests while the previous handler is still installed, so
    // they are not counted against this grab.
    XSync(state.display, False);
    checkedDisplay = state.display;
    checkedError = 0;
    const auto previousHandler = XSetErrorHandler(recordError);
    const Window root = DefaultRootWindow(state.display);
    for (const unsigned modifiers : lockVariants(state, hotKey.modifiers)) {
        XGrabKey(state.display, static_cast<int>(hotKey.keyCode), modifiers, root, False, GrabModeAsync, GrabModeAsync);
    }
    // Requests are buffered and their errors arrive later; this round trip makes the server answer
    // all four grabs before checkedError is read.
    XSync(state.display, False);
    const bool refused = checkedError != 0;
    if (refused) {
        ungrab(state, hotKey); // the variants that did succeed
        // Completes the ungrabs while recordError is still installed, so that an error from them
        // does not reach the previous handler.
        XSync(state.display, False);
    }
    XSetErrorHandler(previousHandler);
    checkedDisplay = nullptr;
    return !refused;
}

void dispatch(const std::shared_ptr<State> &state);

// Synchronising may have read events into the connection's queue, where the socket no longer
// shows them; they are dispatched from the GUI loop.
void scheduleQueuedEvents(const std::shared_ptr<State> &state)
{
    // XQLength counts what is already queued without reading the socket. The dispatch is
    // scheduled, not called here, because registerHotkey records the new hot key only after this
    // returns, and a press of it could not be matched before that.
    if (state->display && XQLength(state->display) > 0) {
        state->schedule([state] { dispatch(state); });
    }
}

void dispatch(const std::shared_ptr<State> &state)
{
    // A dispatch queued earlier can run after the destructor has closed the connection.
    if (!state->display) {
        return;
    }
    const unsigned relevant = ShiftMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;
    while (XPending(state->display) > 0) {
        XEvent event;
        XNextEvent(state->display, &event);
        if (event.type != KeyPress) {
            continue;
        }
        // Removes Num Lock, and with the mask above also Caps Lock and the mouse buttons, so the
        // four grabbed variants reduce to one value. Control with both locks on arrives as 22 and
        // becomes 4.
        const unsigned modifiers = event.xkey.state & relevant & ~state->masks.numLock;
        for (const auto &[id, hotKey] : state->hotKeyRefs) {
            if (hotKey.keyCode == event.xkey.keycode && hotKey.modifiers == modifiers) {
                state->schedule([state, id = id] {
                    const auto handler = state->handlers.find(id);
                    if (handler != state->handlers.end() && handler->second) {
                        VornGlobalHotkeyManager::Action action = handler->second; // the action may unregister itself
                        action();
                    }
                });
                // No combination is recorded twice, so no other entry can match.
                break;
            }
        }
    }
}

} // namespace

VornGlobalHotkeyManager::VornGlobalHotkeyManager(MainThreadScheduler scheduleOnMainThread)
    : state_(std::make_shared<State>())
{
    state_->schedule = std::move(scheduleOnMainThread);
    if (isWaylandSession()) {
        state_->unavailableReason =
            "global hotkeys are not available under Wayland, which lets no program grab keys for the whole desktop";
        return;
    }
    state_->display = XOpenDisplay(nullptr);
    if (!state_->display) {
        const char *name = std::getenv("DISPLAY");
        state_->unavailableReason =
            name && *name ? "global hotkeys are not available: cannot open the X display \"" + std::string(name) + "\""
                          : "global hotkeys are not available: no X display (DISPLAY is unset)";
        return;
    }
    state_->masks = modifierMasks(state_->display);
}

VornGlobalHotkeyManager::~VornGlobalHotkeyManager()
{
    unregisterAll();
    if (state_->display) {
        XCloseDisplay(state_->display);
        // Queued tasks may still hold the state; the null display is what keeps them from using
        // the closed connection.
        state_->display = nullptr;
    }
}

std::optional<std::uint32_t> VornGlobalHotkeyManager::registerHotkey(const VornHotkeyDescriptor &descriptor,
                                                                     Action action)
{
    const std::uint32_t id = state_->nextID++;
    if (!state_->display) {
        logWarning(state_->unavailableReason);
        return std::nullopt;
    }
    const auto keySym = x11KeySym(descriptor.keyCode);
    const auto modifiers = x11ModifierState(descriptor.carbonModifiers, state_->masks);
    // A key code of 0 covers two cases: the descriptor's key has no keysym, or the keysym is on no
    // key of the current keyboard.
    const KeyCode keyCode = keySym ? XKeysymToKeycode(state_->display, *keySym) : 0;
    if (keyCode == 0 || !modifiers) {
        logWarning("hotkey " + std::to_string(descriptor.keyCode) + " with modifiers " +
                   std::to_string(descriptor.carbonModifiers) + " has no equivalent on this X display");
        return std::nullopt;
    }
    const State::Grab hotKey{keyCode, *modifiers};
    for (const auto &[otherID, other] : state_->hotKeyRefs) {
        // X lets a client grab a combination twice; the second registration would share, and on
        // unregistering release, the first one's grab.
        if (other.keyCode == hotKey.keyCode && other.modifiers == hotKey.modifiers) {
            return std::nullopt;
        }
    }
    const bool granted = grab(*state_, hotKey);
    // Needed after a refusal too, since the synchronising in grab may have read events either way.
    scheduleQueuedEvents(state_);
    if (!granted) {
        return std::nullopt;
    }
    state_->hotKeyRefs[id] = hotKey;
    state_->handlers[id] = std::move(action);
    return id;
}

// An unknown or already released identifier is ignored, so calling this twice does no harm.
void VornGlobalHotkeyManager::unregister(std::uint32_t id)
{
    const auto found = state_->hotKeyRefs.find(id);
    if (found != state_->hotKeyRefs.end()) {
        // Copied because erasing the entry destroys the grab that is still needed for the release
        // below.
        const State::Grab hotKey = found->second;
        state_->hotKeyRefs.erase(found);
        if (state_->display) {
            ungrab(*state_, hotKey);
            // The ungrab requests are only buffered; without the flush the keys would stay grabbed
            // until some later call sends them.
            XFlush(state_->display);
        }
    }
    state_->handlers.erase(id);
}

void VornGlobalHotkeyManager::unregisterAll()
{
    if (state_->display) {
        for (const auto &[id, hotKey] : state_->hotKeyRefs) {
            ungrab(*state_, hotKey);
        }
        XFlush(state_->display);
    }
    state_->hotKeyRefs.clear();
    state_->handlers.clear();
}

int VornGlobalHotkeyManager::eventFileDescriptor() const
{
    return state_->display ? ConnectionNumber(state_->display) : -1;
}

void VornGlobalHotkeyManager::dispatchPendingEvents()
{
    dispatch(state_);
}

std::uint32_t VornGlobalHotkeyManager::nextID() const
{
    return state_->nextID;
}

} // namespace vorn
