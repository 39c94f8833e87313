#include "VornKit/Platform/UserDefaults.h"

#include "VornKit/Platform/AtomicFile.h"
#include "VornKit/Platform/ProgramInfo.h"
#include "VornKit/Platform/XdgPaths.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vorn {
namespace {

std::filesystem::path standardFile()
{
    return XdgPaths::suiteConfigDirectory() / ProgramInfo::name() / "defaults.json";
}

std::mutex standardMutex;
std::unique_ptr<UserDefaults> standardInstance;
std::mutex schedulerMutex;
UserDefaults::WriteScheduler installedScheduler;

} // namespace

struct UserDefaults::State {
    explicit State(std::filesystem::path path) : file(std::move(path)) {}

    static nlohmann::json readFile(const std::filesystem::path &file)
    {
        std::string text;
        if (AtomicFile::readAll(file, text) != AtomicFile::ReadOutcome::read) {
            return nlohmann::json::object();
        }
        auto parsed = nlohmann::json::parse(text, nullptr, false);
        return parsed.is_object() ? parsed : nlohmann::json::object();
    }

    // Reads the file on first use, unless a deferred read will.
    void loadLocked()
    {
        if (loaded || deferred) {
            return;
        }
        loaded = true;
        values = readFile(file);
    }

    // A change while a deferred read is pending, to be put over what the file holds.
    void noteChangeLocked(const std::string &key, std::optional<nlohmann::json> value)
    {
        if (deferred) {
            madeWhileDeferred[key] = std::move(value);
        }
    }

    // The deferred read, once, on whichever thread comes first; false when none was pending.
    bool loadDeferred()
    {
        const std::lock_guard turn(loadTurn);
        {
            const std::lock_guard guard(lock);
            if (loaded || !deferred) {
                return false;
            }
        }
        auto held = readFile(file);
        const std::lock_guard guard(lock);
        for (auto &[key, value] : madeWhileDeferred) {
            if (value) {
                held[key] = std::move(*value);
            } else {
                held.erase(key);
            }
        }
        madeWhileDeferred.clear();
        values = std::move(held);
        loaded = true;
        deferred = false;
        return true;
    }

    // The values as they are now, unless a write already holds them. Writers take turns, so the one
    // that snapshots later also writes later.
    void writeOut()
    {
        const std::lock_guard turn(writeLock);
        std::string text;
        std::uint64_t change = 0;
        {
            const std::lock_guard guard(lock);
            writeQueued = false;
            change = changes;
            // Not over a file not read yet: the deferred read writes what waited once it has.
            if (change == written || !loaded) {
                return;
            }
            text = values.dump(2) + "\n";
        }
        try {
            AtomicFile::createDirectories(file.parent_path(), 0700);
            AtomicFile::write(file, text, 0600);
        } catch (const std::exception &error) {
            std::fprintf(stderr, "defaults: %s\n", error.what());
        }
        written = change;
    }

    const std::filesystem::path file;
    std::mutex lock;
    bool loaded = false;
    bool deferred = false;
    std::map<std::string, std::optional<nlohmann::json>> madeWhileDeferred;
    std::mutex loadTurn;
    nlohmann::json values = nlohmann::json::object();
    std::uint64_t changes = 0;
    bool writeQueued = false;
    std::mutex writeLock;
    std::uint64_t written = 0; // under writeLock
};

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)), state_(std::make_shared<State>(file_))
{
}

UserDefaults::~UserDefaults()
{
    // A scheduled write holds the state, not this object; the last changes are not left to it.
    flush();
}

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

void UserDefaults::setWriteScheduler(WriteScheduler scheduler)
{
    const std::lock_guard guard(schedulerMutex);
    installedScheduler = std::move(scheduler);
}

void UserDefaults::flush()
{
    state_->loadDeferred();
    state_->writeOut();
}

void UserDefaults::deferLoad()
{
    const std::lock_guard guard(state_->lock);
    state_->deferred = !state_->loaded;
}

void UserDefaults::load()
{
    if (state_->loadDeferred()) {
        state_->writeOut();
    }
}

bool UserDefaults::isLoaded() const
{
    const std::lock_guard guard(state_->lock);
    return state_->loaded;
}

void UserDefaults::changed()
{
    WriteScheduler scheduler;
    {
        const std::lock_guard guard(schedulerMutex);
        scheduler = installedScheduler;
    }
    if (!scheduler) {
        // In place: the caller returns once the file holds its change.
        state_->writeOut();
        return;
    }
    {
        const std::lock_guard guard(state_->lock);
        if (state_->writeQueued) {
            return; // the waiting write will take this change too
        }
        state_->writeQueued = true;
    }
    scheduler([state = state_] { state->writeOut(); });
}

std::optional<nlohmann::json> UserDefaults::value(const std::string &key) const
{
    std::lock_guard lock(state_->lock);
    state_->loadLocked();
    auto found = state_->values.find(key);
    if (found == state_->values.end()) {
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
    {
        const std::lock_guard lock(state_->lock);
        state_->loadLocked();
        state_->noteChangeLocked(key, value);
        state_->values[key] = std::move(value);
        ++state_->changes;
    }
    changed();
}

void UserDefaults::remove(const std::string &key)
{
    {
        const std::lock_guard lock(state_->lock);
        state_->loadLocked();
        // While the file is unread, the key may be in it.
        if (state_->values.erase(key) == 0 && !state_->deferred) {
            return;
        }
        state_->noteChangeLocked(key, std::nullopt);
        ++state_->changes;
    }
    changed();
}

} // namespace vorn
