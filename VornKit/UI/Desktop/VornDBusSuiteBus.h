#pragma once

#include "VornKit/Suite/VornSuiteSessionBus.h"

#include <QDBusConnection>
#include <QObject>

#include <map>
#include <memory>
#include <mutex>

namespace vorn {

// The suite's session-bus form: one signal, path /com/halvanon/Suite, interface com.halvanon.Suite,
// member Notification(s name, s object), seen by every program of the session (this one too). Bus
// names answer whether a program runs; Activate and desktop entries bring one up.
// Create it on the GUI thread: observers are called there.
class VornDBusSuiteBus final : public QObject, public VornSuiteSessionBus {
    Q_OBJECT
public:
    static constexpr const char *objectPath = "/com/halvanon/Suite";
    static constexpr const char *interfaceName = "com.halvanon.Suite";
    static constexpr const char *signalName = "Notification";

    explicit VornDBusSuiteBus(QDBusConnection connection = QDBusConnection::sessionBus());
    ~VornDBusSuiteBus() override;

    // Installs a new one as the shared bus when the session bus can be reached; true when it did.
    static bool installShared();

    bool isConnected() const { return connection_.isConnected(); }

    bool nameHasOwner(const std::string &busName) override;
    bool activate(const std::string &busName) override;
    bool launchDesktopEntry(const std::filesystem::path &entry, bool activate) override;
    void post(const std::string &name, const std::string &object) override;
    Token observe(const std::string &name, Observer observer) override;
    void removeObserver(Token token) override;

private slots:
    void deliver(const QString &name, const QString &object);

private:
    QDBusConnection connection_;
    std::mutex lock_;
    std::map<Token, std::pair<std::string, std::shared_ptr<Observer>>> observers_;
    Token next_ = 1;
};

} // namespace vorn
