#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace vorndb {

// One studio per user session: the first process owns the studio's name on the session bus and serves the
// desktop's application interface there; a later start hands its files and links to it and ends. Only
// callers running as this user are served.
class StudioInstanceService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    static constexpr const char *serviceName = "com.halvanon.vorndb";
    static constexpr const char *objectPath = "/com/halvanon/vorndb";
    static constexpr int forwardTimeoutMilliseconds = 5000;

    enum class Claim {
        primary, // this process serves: go on starting
        alone,   // no session bus: go on starting, without the service
        taken,   // another process serves
    };
    // Tries to own the name and serve on `connection`.
    Claim claim(QDBusConnection connection);

    enum class Forward { delivered, failed };
    // Hands the URIs (or, without any, an activation) to the process that serves; blocks up to the time-out.
    static Forward forward(QDBusConnection connection, const QStringList &uris);

    // The program's own arguments as the URIs an Open carries: files made absolute, links as given.
    static QStringList urisForArguments(const QStringList &arguments);

public Q_SLOTS:
    Q_SCRIPTABLE void Activate(const QVariantMap &platformData);
    Q_SCRIPTABLE void Open(const QStringList &uris, const QVariantMap &platformData);
    Q_SCRIPTABLE void ActivateAction(const QString &name, const QVariantList &parameters,
                                     const QVariantMap &platformData);

Q_SIGNALS:
    void activateRequested();
    void openRequested(const QStringList &uris);

private:
    bool callerIsThisUser();
};

} // namespace vorndb
