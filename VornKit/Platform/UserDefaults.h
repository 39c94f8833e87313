#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace vorn {

// Per-program preferences: one JSON object in $XDG_CONFIG_HOME/HalvanOn/<Program>/defaults.json,
// read once, kept in memory and written through atomically on every change. Thread safe.
class UserDefaults {
public:
    explicit UserDefaults(std::filesystem::path file);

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

    const std::filesystem::path &file() const { return file_; }

private:
    void loadLocked() const;
    void saveLocked() const;

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    mutable bool loaded_ = false;
    mutable nlohmann::json values_ = nlohmann::json::object();
};

} // namespace vorn
