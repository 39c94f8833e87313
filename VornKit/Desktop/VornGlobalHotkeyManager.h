#pragma once

#include "VornKit/Desktop/VornHotkeyDescriptor.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

// Registers system-wide hot keys as X11 key grabs on the root window, through a connection of its
// own, and runs their actions on the GUI thread. Under Wayland no program may grab keys for the
// whole desktop: registering then gives none and the log says why.
//
// All members are called on the GUI thread. The GUI loop watches eventFileDescriptor() for reading
// and calls dispatchPendingEvents(); a matched key press is handed to `scheduleOnMainThread`, which
// runs the task later on the GUI thread, where it looks the action up (so one unregistered in the
// meantime does not run).
class VornGlobalHotkeyManager {
public:
    using Action = std::function<void()>;
    using MainThreadScheduler = std::function<void(std::function<void()>)>;

    // Opens the connection to the X display named by DISPLAY; a failure shows up when registering.
    explicit VornGlobalHotkeyManager(MainThreadScheduler scheduleOnMainThread);
    // Releases every grab and closes the connection; tasks still queued then do nothing.
    ~VornGlobalHotkeyManager();
    VornGlobalHotkeyManager(const VornGlobalHotkeyManager &) = delete;
    VornGlobalHotkeyManager &operator=(const VornGlobalHotkeyManager &) = delete;

    // `register` is a reserved word in C++. Every call uses up one identifier, also a refused one
    // (a key without X equivalent, a combination held by another program or already
    // registered here, no X display).
    std::optional<std::uint32_t> registerHotkey(const VornHotkeyDescriptor &descriptor, Action action);
    void unregister(std::uint32_t id);
    void unregisterAll();

    int eventFileDescriptor() const; // -1 without a connection
    void dispatchPendingEvents();

    std::uint32_t nextID() const;

    // "VORN": names this kit's hot keys where the platform asks for a signature.
    static constexpr std::uint32_t signature = 0x564F524E;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace vorn
