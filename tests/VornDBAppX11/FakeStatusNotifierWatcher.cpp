/*
 * Records the tray items that register over D-Bus and serves them from a worker thread, while a
 * test reads the list from its own thread under the same mutex. The bus wrapper exports the object
 * and claims the service name before moving the object to that thread, and its destructor brings
 * it back before the thread stops.
 */
#include "FakeStatusNotifierWatcher.h"

namespace vorndb::test {

namespace {
constexpr const char *watcherService = "org.kde.StatusNotifierWatcher";
constexpr const char *connectionName = "fake-status-notifier-watcher";
} // namespace

QStringList FakeStatusNotifierWatcher::registeredStatusNotifierItems() const
{
    const std::lock_guard lock(mutex_);
    return items_;
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message)
{
    // Some items send only their object path: the sender's own name goes with it.
    const QString item = service.startsWith('/') ? message.service() + service : service;
    {
        const std::lock_guard lock(mutex_);
        items_ << item;
    }
    // Sent after the lock is released, so a directly connected receiver can read the list without
    // deadlocking on the mutex.
    emit StatusNotifierItemRegistered(item);
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierHost(const QString & /*service*/)
{
}

FakeWatcherOnBus::FakeWatcherOnBus(const QString &address)
    : connection_(QDBusConnection::connectToBus(address, connectionName))
{
    // Registered first: the connection gives the object helpers, which then move along with it.
    registered_ = connection_.registerObject("/StatusNotifierWatcher", &watcher_,
                                             QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                                                 QDBusConnection::ExportAllSignals) &&
                  connection_.registerService(watcherService);
    watcher_.moveToThread(&thread_);
    thread_.start();
}

FakeWatcherOnBus::~FakeWatcherOnBus()
{
    connection_.unregisterService(watcherService);
    connection_.unregisterObject("/StatusNotifierWatcher");
    QThread *home = QThread::currentThread();
    // An object can only be moved away by the thread it lives in, so the move runs there, and the
    // blocking call has it done before the loop quits.
    QMetaObject::invokeMethod(
        &watcher_, [this, home] { watcher_.moveToThread(home); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    // A QThread must not be destroyed while it still runs.
    thread_.wait();
    QDBusConnection::disconnectFromBus(connectionName);
}

} // namespace vorndb::test
