#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

#include <atomic>

namespace vorndb::test {

// A session bus of the test's own, so tests that own the studio's name on it can run side by side.
class PrivateSessionBus {
public:
    PrivateSessionBus()
    {
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (daemon_.waitForStarted(5000) && daemon_.waitForReadyRead(5000)) {
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        }
        static std::atomic<int> counter{0};
        name_ = QString("private-bus-%1").arg(++counter);
    }
    ~PrivateSessionBus()
    {
        QDBusConnection::disconnectFromBus(name_);
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    bool isRunning() const { return !address_.isEmpty(); }
    const QString &address() const { return address_; }
    // A connection of this process to the bus; each name is a connection of its own.
    QDBusConnection connect(const QString &suffix = {}) const
    {
        return QDBusConnection::connectToBus(address_, name_ + suffix);
    }

private:
    QProcess daemon_;
    QString address_;
    QString name_;
};

} // namespace vorndb::test
