#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <utility>

namespace vorn {

// Where the kit's views put what must not hold the GUI thread (file lookups, /proc, the session bus,
// file writes): one place, so a single change moves all of it to another executor. Quitting waits for
// what runs there.
void vornRunInBackground(std::function<void()> work);

// Runs `work` in the background and hands its value to `done` on the GUI thread, unless `owner` is gone
// by then. `work` must not touch `owner`.
template <typename Work, typename Done> void vornRunInBackground(QObject *owner, Work work, Done done)
{
    vornRunInBackground([guard = QPointer<QObject>(owner), work = std::move(work), done = std::move(done)]() mutable {
        auto value = std::make_shared<decltype(work())>(work());
        auto *application = QCoreApplication::instance();
        if (application == nullptr) {
            return;
        }
        QMetaObject::invokeMethod(
            application,
            [guard, done = std::move(done), value]() mutable {
                if (guard) {
                    done(std::move(*value));
                }
            },
            Qt::QueuedConnection);
    });
}

// The kit's preferences write their file in the background from now on.
void vornWriteDefaultsInBackground();

} // namespace vorn
