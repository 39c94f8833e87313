#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vorn {

// Per-program preferences: one JSON object in $XDG_CONFIG_HOME/HalvanOn/<Program>/defaults.json,
// read once, kept in memory and written through atomically on every change. Thread safe.
//
// A program with a GUI installs a write scheduler: a change then only updates memory at once, and the
// file write (with its fsync) runs where the scheduler puts it. Changes that come while a write waits
// join it, and a later write never puts older values back.
class UserDefaults {
public:
    using WriteScheduler = std::function<void(std::function<void()> write)>;

    explicit UserDefaults(std::filesystem::path file);
    ~UserDefaults();
    UserDefaults(const UserDefaults &) = delete;
    UserDefaults &operator=(const UserDefaults &) = delete;

    // For every object; none writes on the changing thread again.
    static void setWriteScheduler(WriteScheduler scheduler);

    // The running program's defaults (see ProgramInfo for the program name).
    static UserDefaults &standard();
    // Re-reads the standard defaults from the current environment; for tests that move XDG folders.
    static void resetStandard();

    std::optional<nlohmann::json> value(const std::string &key) const;
    // The text reading of a value: strings as they are, numbers and Booleans as their decimal text.
    std::optional<std::string> string(const std::string &key) const;
    bool boolean(const std::string &key) const;

    // A failed write is reported on standard error and otherwise ignored: preferences are best effort.
    void set(const std::string &key, nlohmann::json value);
    void remove(const std::string &key);

    // Writes what still waits on the calling thread, so the file holds every change made so far (after
    // reading the file here when a deferred read has not run yet).
    void flush();

    // For a GUI that must not read the file on its own thread: until load() has run (on a worker), reads
    // answer from the changes made so far, as over an empty file, and writes wait. load() then puts those
    // changes over what the file held and writes what waited, so a change made meanwhile never replaces
    // a value saved earlier. Nothing once the file has been read.
    void deferLoad();
    void load();
    bool isLoaded() const;

    const std::filesystem::path &file() const { return file_; }

private:
    struct State;
    void changed();

    std::filesystem::path file_;
    std::shared_ptr<State> state_;
};

} // namespace vorn
