/*
 * Gives one process the studio's name on the session bus and carries a later start's files to it.
 * A start asks claim who serves; on taken, urisForArguments and forward turn its arguments into an
 * Activate or Open call on the owner. There the slots check the caller's user and then just emit a
 * signal, so what opening means is left to the connected receiver.
 */
#include "VornDB/App/StudioInstanceService.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QUrl>

#include <unistd.h>

namespace vorndb {

namespace {

constexpr const char *interfaceName = "org.freedesktop.Application";

} // namespace

StudioInstanceService::Claim StudioInstanceService::claim(QDBusConnection connection)
{
    if (!connection.isConnected() || connection.interface() == nullptr) {
        return Claim::alone;
    }
    // Without queueing, a second process is told at once that the name is taken instead of waiting
    // in line to inherit it.
    const auto reply = connection.interface()->registerService(serviceName, QDBusConnectionInterface::DontQueueService,
                                                               QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        return Claim::alone;
    }
    if (reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        return Claim::taken;
    }
    // If the object can't be exported, the name is given back; otherwise later starts would
    // forward to a process that cannot answer.
    if (!connection.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots)) {
        connection.interface()->unregisterService(serviceName);
        return Claim::alone;
    }
    return Claim::primary;
}

StudioInstanceService::Forward StudioInstanceService::forward(QDBusConnection connection, const QStringList &uris)
{
    // The argument order must match the slots: Activate takes just the platform map, Open takes
    // the URIs and then the map.
    QDBusMessage call = uris.isEmpty()
                            ? QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, "Activate")
                            : QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, "Open");
    if (!uris.isEmpty()) {
        call << uris;
    }
    call << QVariantMap();
    // An error reply, such as a refused caller, and a time-out both come back as something other
    // than ReplyMessage and count as failed.
    const QDBusMessage reply = connection.call(call, QDBus::BlockWithGui, forwardTimeoutMilliseconds);
    return reply.type() == QDBusMessage::ReplyMessage ? Forward::delivered : Forward::failed;
}

QStringList StudioInstanceService::urisForArguments(const QStringList &arguments)
{
    QStringList uris;
    for (const QString &argument : arguments) {
        // Only the two schemes the studio opens are read as links; anything else is a file name, so a file
        // called "a:b.db" opens as the file it is.
        const QUrl url(argument, QUrl::StrictMode);
        if (url.isValid() && (url.scheme() == "file" || url.scheme() == "vorndb")) {
            uris.push_back(argument);
        } else {
            uris.push_back(QUrl::fromLocalFile(QFileInfo(argument).absoluteFilePath()).toString(QUrl::FullyEncoded));
        }
    }
    return uris;
}

bool StudioInstanceService::callerIsThisUser()
{
    // A direct call inside the process has no bus message, and so no sender to look up.
    if (!calledFromDBus()) {
        return true;
    }
    // The bus itself is asked for the sender's user id; if it can't tell, the call is refused.
    const auto uid = connection().interface()->serviceUid(message().service());
    if (uid.isValid() && uid.value() == ::getuid()) {
        return true;
    }
    sendErrorReply(QDBusError::AccessDenied, "Only this user's programs may hand the studio files");
    return false;
}

void StudioInstanceService::Activate(const QVariantMap &)
{
    if (callerIsThisUser()) {
        emit activateRequested();
    }
}

void StudioInstanceService::Open(const QStringList &uris, const QVariantMap &)
{
    if (callerIsThisUser()) {
        emit openRequested(uris);
    }
}

void StudioInstanceService::ActivateAction(const QString &, const QVariantList &, const QVariantMap &)
{
    if (callerIsThisUser()) {
        emit activateRequested(); // the studio declares no actions of its own
    }
}

} // namespace vorndb
