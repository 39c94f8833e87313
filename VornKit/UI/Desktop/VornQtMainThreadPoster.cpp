/*
 * Installs a poster that queues each job on the application object; the object is looked up at
 * every post, not captured once.
 */
#include "VornKit/UI/Desktop/VornQtMainThreadPoster.h"

#include "VornKit/Platform/MainThreadPoster.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace vorn {

void vornInstallQtMainThreadPoster()
{
    MainThreadPoster::install([](MainThreadPoster::Job job) {
        if (auto *application = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(application, std::move(job), Qt::QueuedConnection);
        }
    });
}

} // namespace vorn
