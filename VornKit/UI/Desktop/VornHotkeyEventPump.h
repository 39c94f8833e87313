#pragma once

#include "VornKit/Desktop/VornGlobalHotkeyManager.h"

#include <QObject>

class QSocketNotifier;

namespace vorn {

// Drives a global hotkey manager from the Qt event loop of the GUI thread: the manager's X
// connection is watched there, and its tasks run there as queued calls.
class VornHotkeyEventPump : public QObject {
public:
    // Give this to the manager: each task runs on the GUI thread after the event being handled.
    static VornGlobalHotkeyManager::MainThreadScheduler mainThreadScheduler();

    // Created and destroyed on the GUI thread; must not outlive `manager`.
    explicit VornHotkeyEventPump(VornGlobalHotkeyManager &manager, QObject *parent = nullptr);

private:
    VornGlobalHotkeyManager &manager_;
    QSocketNotifier *notifier_ = nullptr;
};

} // namespace vorn
