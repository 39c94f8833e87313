/*
 * Saves four files through a mailbox with one slot per file, shared between the calling thread and
 * a drain job on a strand. The change methods wrap a snapshot in a closure and hand() puts it in
 * its slot, posting a drain if none is posted or running; the drain takes slots in turn until it
 * finds them empty. settle() serves flush and the destructor: it takes waiting writes onto the
 * calling thread, then waits for what is in flight. The lock guards slots and flags but is
 * released during a write, so handing over a snapshot does not wait for the disk.
 */
#include "VornDB/ViewModel/StudioPersistence.h"

#include "VornDBCore/Store/ConnectionStore.h"

#include <QMetaObject>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace vorndb {

// Held by StudioPersistence and by the posted drain together, so a drain that starts only after
// the destructor has finished still finds valid, empty slots and ends without touching the store.
struct StudioPersistence::State {
    using Write = std::function<void(ConnectionStore &)>;
    // Must equal the number of SavedFile enumerators, as their values are the indexes into
    // `waiting`.
    static constexpr std::size_t fileCount = 4;

    State(ConnectionStore &savedTo, vorn::VornAppLogger &loggedTo, QObject *reportedTo, Failed onFailure)
        : store(savedTo), logger(loggedTo), owner(reportedTo), failed(std::move(onFailure))
    {
    }

    ConnectionStore &store;
    vorn::VornAppLogger &logger;
    QObject *owner; // reached only while a write runs, which the owner's end awaits
    Failed failed;

    mutable std::mutex lock;
    mutable std::condition_variable settled;
    std::array<Write, fileCount> waiting; // the newest snapshot of each file not yet being written
    std::optional<SavedFile> writing;
    // Starting at the last index makes the first search begin at (3 + 1) % 4 = 0.
    std::size_t lastWritten = fileCount - 1;
    bool draining = false; // a drain is posted or running

    bool idle() const
    {
        return !writing && std::all_of(waiting.begin(), waiting.end(), [](const Write &write) { return !write; });
    }

    // Round robin, so a file changed over and over never holds back the others. Called with the lock held.
    std::optional<SavedFile> nextWaiting() const
    {
        // After writing index 1 the order is 2, 3, 0, 1: the file just written is looked at last.
        for (std::size_t step = 1; step <= fileCount; ++step) {
            const std::size_t index = (lastWritten + step) % fileCount;
            if (waiting[index]) {
                return static_cast<SavedFile>(index);
            }
        }
        return std::nullopt;
    }

    void drain()
    {
        for (;;) {
            SavedFile file{};
            Write write;
            {
                // Emptying the slot and setting `writing` happen under one lock; otherwise idle()
                // could report everything saved while this snapshot was still on its way.
                std::lock_guard guard(lock);
                const auto next = nextWaiting();
                if (!next) {
                    // Cleared under the same lock that found the slots empty, so a snapshot handed
                    // over right after sees false and posts a new drain instead of being left
                    // behind.
                    draining = false;
                    settled.notify_all();
                    return;
                }
                file = *next;
                lastWritten = static_cast<std::size_t>(file);
                write = std::exchange(waiting[lastWritten], nullptr);
                writing = file;
            }
            run(file, write);
            {
                std::lock_guard guard(lock);
                writing.reset();
            }
            settled.notify_all();
        }
    }

    void run(SavedFile file, const Write &write)
    {
        // An exception must not leave here: it would end the drain with `writing` still set, and
        // the destructor would wait forever.
        try {
            write(store);
        } catch (const std::exception &error) {
            report(file, error.what());
        } catch (...) {
            report(file, "unknown error");
        }
    }

    // The store's failures name the file and the system's reason, never the saved values.
    void report(SavedFile file, const std::string &reason)
    {
        logger.error("Could not save " + path(file).filename().string() + ": " + reason, "persistence");
        // The queued call carries its own copy of the callback, so it does not depend on this
        // State still existing.
        QMetaObject::invokeMethod(
            owner, [failed = failed, file, reason] { failed(file, reason); }, Qt::QueuedConnection);
    }

    const std::filesystem::path &path(SavedFile file) const
    {
        switch (file) {
        case SavedFile::connections: return store.connectionsURL();
        case SavedFile::settings: return store.settingsURL();
        case SavedFile::history: return store.historyURL();
        case SavedFile::snippets: break;
        }
        return store.snippetsURL();
    }
};

StudioPersistence::StudioPersistence(ConnectionStore &store, vorn::VornAppLogger &logger, QObject *owner, Failed failed)
    : state_(std::make_shared<State>(store, logger, owner, std::move(failed)))
{
}

StudioPersistence::~StudioPersistence()
{
    settle(std::chrono::milliseconds::zero(), true);
}

void StudioPersistence::connectionsChanged(std::vector<DatabaseConnectionProfile> connections)
{
    hand(SavedFile::connections,
         [connections = std::move(connections)](ConnectionStore &store) { store.saveConnections(connections); });
}

void StudioPersistence::settingsChanged(VornDBSettings settings)
{
    hand(SavedFile::settings,
         [settings = std::move(settings)](ConnectionStore &store) { store.saveSettings(settings); });
}

void StudioPersistence::historyChanged(std::vector<QueryHistoryEntry> saved)
{
    hand(SavedFile::history,
         [saved = std::move(saved)](ConnectionStore &store) { store.saveHistory(saved, saved.size()); });
}

void StudioPersistence::snippetsChanged(std::vector<SavedSQLSnippet> snippets)
{
    hand(SavedFile::snippets,
         [snippets = std::move(snippets)](ConnectionStore &store) { store.saveSnippets(snippets); });
}

void StudioPersistence::hand(SavedFile file, std::function<void(ConnectionStore &)> write)
{
    bool start = false;
    {
        std::lock_guard guard(state_->lock);
        state_->waiting[static_cast<std::size_t>(file)] = std::move(write);
        // The exchange returns the former value: of three changes made before the drain starts,
        // only the first posts one.
        start = !std::exchange(state_->draining, true);
    }
    if (start) {
        strand_->post([state = state_] { state->drain(); });
    }
}

bool StudioPersistence::waitUntilSaved(std::chrono::milliseconds bound) const
{
    std::unique_lock lock(state_->lock);
    return state_->settled.wait_for(lock, bound, [&] { return state_->idle(); });
}

void StudioPersistence::flush(std::chrono::milliseconds bound)
{
    settle(bound, false);
}

void StudioPersistence::settle(std::chrono::milliseconds bound, bool untilWritten)
{
    std::vector<std::pair<SavedFile, State::Write>> taken;
    {
        std::lock_guard guard(state_->lock);
        for (std::size_t index = 0; index < State::fileCount; ++index) {
            const auto file = static_cast<SavedFile>(index);
            // A newer snapshot of the file in flight is left to the drain; written from here it
            // would race the older write, which could then land last.
            if (state_->waiting[index] && state_->writing != file) {
                taken.emplace_back(file, std::exchange(state_->waiting[index], nullptr));
            }
        }
    }
    for (const auto &[file, write] : taken) {
        state_->run(file, write);
    }
    // What is left follows a write in flight of the same file; the running drain writes it next.
    std::unique_lock lock(state_->lock);
    if (untilWritten) {
        state_->settled.wait(lock, [&] { return state_->idle(); });
    } else if (!state_->settled.wait_for(lock, bound, [&] { return state_->idle(); })) {
        state_->logger.warn("A save was still being written when the wait ended", "persistence");
    }
}

} // namespace vorndb
