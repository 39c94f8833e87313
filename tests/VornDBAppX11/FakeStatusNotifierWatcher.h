#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QThread>

#include <mutex>

namespace vorndb::test {

// A fake of what a desktop panel runs: items register with it, and it says a host is there to show them.
class FakeStatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isStatusNotifierHostRegistered)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredStatusNotifierItems)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    bool isStatusNotifierHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registeredStatusNotifierItems() const;

public slots:
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message);
    void RegisterStatusNotifierHost(const QString &service);

signals:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierHostRegistered();

private:
    mutable std::mutex mutex_;
    QStringList items_;
};

// The fake watcher on a bus, served from a thread of its own: a tray asks it with blocking calls, from the
// test's own GUI thread or from a studio process the test waits on.
class FakeWatcherOnBus {
public:
    explicit FakeWatcherOnBus(const QString &address);
    ~FakeWatcherOnBus();
    FakeWatcherOnBus(const FakeWatcherOnBus &) = delete;
    FakeWatcherOnBus &operator=(const FakeWatcherOnBus &) = delete;

    bool isRegistered() const { return registered_; }
    QStringList items() const { return watcher_.registeredStatusNotifierItems(); }

private:
    QDBusConnection connection_;
    QThread thread_;
    FakeStatusNotifierWatcher watcher_;
    bool registered_ = false;
};

} // namespace vorndb::test
