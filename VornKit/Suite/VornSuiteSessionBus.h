#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace vorn {

// What the suite needs of the desktop session: bus names, activation, launching, and one session-wide
// notification (a name and an object text). The kit's interface library provides the D-Bus form and
// installs it as `shared`; without it notifications reach this process only, nothing owns a name and
// nothing can be activated or launched.
class VornSuiteSessionBus {
public:
    using Observer = std::function<void(const std::string &object)>;
    using Token = std::uint64_t;

    virtual ~VornSuiteSessionBus() = default;

    virtual bool nameHasOwner(const std::string &busName) = 0;
    // org.freedesktop.Application.Activate on the owner of the name.
    virtual bool activate(const std::string &busName) = 0;
    // Starts the program of a desktop entry; true when the start was requested.
    virtual bool launchDesktopEntry(const std::filesystem::path &entry, bool activate) = 0;

    virtual void post(const std::string &name, const std::string &object) = 0;
    // Observers of the D-Bus form run on the GUI thread; those of the in-process form on the poster's.
    virtual Token observe(const std::string &name, Observer observer) = 0;
    virtual void removeObserver(Token token) = 0;

    static std::shared_ptr<VornSuiteSessionBus> shared();
    // None puts the in-process form back.
    static void setShared(std::shared_ptr<VornSuiteSessionBus> bus);
};

// Notifications within this process only; delivered on the posting thread, outside any lock.
class VornInProcessSuiteBus final : public VornSuiteSessionBus {
public:
    VornInProcessSuiteBus();
    bool nameHasOwner(const std::string &) override { return false; }
    bool activate(const std::string &) override { return false; }
    bool launchDesktopEntry(const std::filesystem::path &, bool) override { return false; }
    void post(const std::string &name, const std::string &object) override;
    Token observe(const std::string &name, Observer observer) override;
    void removeObserver(Token token) override;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace vorn
