/*
 * Carries named notifications between the programs of a session as D-Bus signals, and asks the bus
 * whether a program runs or to bring one up. A post only sends the signal; observers in this
 * process hear it when the bus hands it back to the slot, which picks them by name. The observer
 * table and token counter are shared under one mutex, which is released before an observer runs.
 */
#include "VornKit/UI/Desktop/VornDBusSuiteBus.h"

#include "VornKit/Platform/IOProbe.h"
#include "VornKit/UI/Desktop/VornDesktopLaunch.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>

#include <vector>

namespace vorn {

VornDBusSuiteBus::VornDBusSuiteBus(QDBusConnection connection) : connection_(std::move(connection))
{
    if (connection_.isConnected()) {
        // The empty service name accepts the signal from every sender. The slot's two strings must
        // match the signal's arguments, or nothing is delivered.
        connection_.connect({}, objectPath, interfaceName, signalName, this, SLOT(deliver(QString, QString)));
    }
}

VornDBusSuiteBus::~VornDBusSuiteBus()
{
    if (connection_.isConnected()) {
        connection_.disconnect({}, objectPath, interfaceName, signalName, this, SLOT(deliver(QString, QString)));
    }
}

bool VornDBusSuiteBus::installShared()
{
    auto bus = std::make_shared<VornDBusSuiteBus>();
    // Tested before sharing, so a failed attempt leaves the current shared bus in place.
    if (!bus->isConnected()) {
        return false;
    }
    setShared(std::move(bus));
    return true;
}

bool VornDBusSuiteBus::nameHasOwner(const std::string &busName)
{
    IOProbe::report(IOProbe::Kind::busCall, "NameHasOwner");
    if (!connection_.isConnected() || connection_.interface() == nullptr) {
        return false;
    }
    const auto reply = connection_.interface()->isServiceRegistered(QString::fromStdString(busName));
    // An error reply counts as "not running".
    return reply.isValid() && reply.value();
}

bool VornDBusSuiteBus::activate(const std::string &busName)
{
    IOProbe::report(IOProbe::Kind::busCall, "Activate");
    if (!connection_.isConnected()) {
        return false;
    }
    const auto name = QString::fromStdString(busName);
    // The object path follows from the bus name: org.example.App gives /org/example/App. replace()
    // edits in place, hence the copy; the name itself is still needed as the destination.
    const QString path = "/" + QString(name).replace('.', '/');
    auto call = QDBusMessage::createMethodCall(name, path, "org.freedesktop.Application", "Activate");
    call << QVariantMap{};
    // Not waited for: the program comes forward in its own time.
    return connection_.send(call);
}

bool VornDBusSuiteBus::launchDesktopEntry(const std::filesystem::path &entry, bool activate)
{
    IOProbe::report(IOProbe::Kind::busCall, "launch");
    return launchDesktopEntryFile(entry, activate);
}

void VornDBusSuiteBus::post(const std::string &name, const std::string &object)
{
    IOProbe::report(IOProbe::Kind::busCall, "Notification");
    if (!connection_.isConnected()) {
        return;
    }
    auto signal = QDBusMessage::createSignal(objectPath, interfaceName, signalName);
    signal << QString::fromStdString(name) << QString::fromStdString(object);
    connection_.send(signal);
}

VornSuiteSessionBus::Token VornDBusSuiteBus::observe(const std::string &name, Observer observer)
{
    std::lock_guard guard(lock_);
    const auto token = next_++;
    // Held by shared pointer so that a delivery under way can keep the observer alive after its
    // entry is erased.
    observers_.emplace(token, std::pair{name, std::make_shared<Observer>(std::move(observer))});
    return token;
}

void VornDBusSuiteBus::removeObserver(Token token)
{
    std::lock_guard guard(lock_);
    observers_.erase(token);
}

void VornDBusSuiteBus::deliver(const QString &name, const QString &object)
{
    const auto key = name.toStdString();
    std::vector<std::pair<Token, std::shared_ptr<Observer>>> receivers;
    {
        // Receivers are gathered under the lock and called without it: the mutex isn't recursive,
        // so an observer that adds or removes observers would otherwise deadlock. One added during
        // a delivery first hears the next signal.
        std::lock_guard guard(lock_);
        for (const auto &[token, entry] : observers_) {
            if (entry.first == key) {
                receivers.emplace_back(token, entry.second);
            }
        }
    }
    const auto text = object.toStdString();
    for (const auto &[token, observer] : receivers) {
        {
            std::lock_guard guard(lock_);
            // Looks again before each call: if observer 1 removes observer 2, then 2 is skipped
            // although it was already gathered.
            if (!observers_.contains(token)) {
                continue;
            }
        }
        (*observer)(text);
    }
}

} // namespace vorn
