/*
 * Ties a hotkey manager to Qt's event loop: when the manager's descriptor becomes readable the
 * loop calls dispatchPendingEvents(), and the manager's tasks come back as calls queued on the
 * application object.
 */
#include "VornKit/UI/Desktop/VornHotkeyEventPump.h"

#include <QCoreApplication>
#include <QSocketNotifier>

namespace vorn {

VornGlobalHotkeyManager::MainThreadScheduler VornHotkeyEventPump::mainThreadScheduler()
{
    return [](std::function<void()> task) {
        // Without an application there is no GUI thread left to run on.
        if (QCoreApplication *application = QCoreApplication::instance()) {
            // Queued even for a caller on the GUI thread, so a task cannot run inside it.
            QMetaObject::invokeMethod(application, std::move(task), Qt::QueuedConnection);
        }
    };
}

VornHotkeyEventPump::VornHotkeyEventPump(VornGlobalHotkeyManager &manager, QObject *parent)
    : QObject(parent), manager_(manager)
{
    const int descriptor = manager_.eventFileDescriptor();
    // With a negative descriptor notifier_ stays null and the pump does nothing.
    if (descriptor < 0) {
        return;
    }
    notifier_ = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { manager_.dispatchPendingEvents(); });
}

} // namespace vorn
