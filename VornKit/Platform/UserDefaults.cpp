#include "VornKit/Platform/UserDefaults.h"

#include "VornKit/Platform/AtomicFile.h"
#include "VornKit/Platform/ProgramInfo.h"
#include "VornKit/Platform/XdgPaths.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

namespace vorn {
namespace {

std::filesystem::path standardFile()
{
    return XdgPaths::suiteConfigDirectory() / ProgramInfo::name() / "defaults.json";
}

std::mutex standardMutex;
std::unique_ptr<UserDefaults> standardInstance;

} // namespace

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {}

UserDefaults &UserDefaults::standard()
{
    std::lock_guard lock(standardMutex);
    if (!standardInstance) {
        standardInstance = std::make_unique<UserDefaults>(standardFile());
    }
    return *standardInstance;
}

void UserDefaults::resetStandard()
{
    std::lock_guard lock(standardMutex);
    // The old object may still be referenced by a caller on another thread; tests call this between cases.
    static std::vector<std::unique_ptr<UserDefaults>> retired;
    if (standardInstance) {
        retired.push_back(std::move(standardInstance));
    }
}

void UserDefaults::loadLocked() const
{
    if (loaded_) {
        return;
    }
    loaded_ = true;
    std::ifstream in(file_, std::ios::binary);
    if (!in) {
        return;
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto parsed = nlohmann::json::parse(text.str(), nullptr, false);
    if (parsed.is_object()) {
        values_ = std::move(parsed);
    }
}

void UserDefaults::saveLocked() const
{
    try {
        AtomicFile::createDirectories(file_.parent_path(), 0700);
        AtomicFile::write(file_, values_.dump(2) + "\n", 0600);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "defaults: %s\n", error.what());
    }
}

std::optional<nlohmann::json> UserDefaults::value(const std::string &key) const
{
    std::lock_guard lock(mutex_);
    loadLocked();
    auto found = values_.find(key);
    if (found == values_.end()) {
        return std::nullopt;
    }
    return *found;
}

std::optional<std::string> UserDefaults::string(const std::string &key) const
{
    auto stored = value(key);
    if (!stored) {
        return std::nullopt;
    }
    if (stored->is_string()) {
        return stored->get<std::string>();
    }
    if (stored->is_number() || stored->is_boolean()) {
        return stored->is_boolean() ? std::string(stored->get<bool>() ? "1" : "0") : stored->dump();
    }
    return std::nullopt;
}

bool UserDefaults::boolean(const std::string &key) const
{
    auto stored = value(key);
    if (!stored) {
        return false;
    }
    if (stored->is_boolean()) {
        return stored->get<bool>();
    }
    if (stored->is_number()) {
        return stored->get<double>() != 0;
    }
    if (stored->is_string()) {
        const auto text = stored->get<std::string>();
        return text == "1" || text == "YES" || text == "yes" || text == "true" || text == "TRUE";
    }
    return false;
}

void UserDefaults::set(const std::string &key, nlohmann::json value)
{
    std::lock_guard lock(mutex_);
    loadLocked();
    values_[key] = std::move(value);
    saveLocked();
}

void UserDefaults::remove(const std::string &key)
{
    std::lock_guard lock(mutex_);
    loadLocked();
    if (values_.erase(key) > 0) {
        saveLocked();
    }
}

} // namespace vorn
