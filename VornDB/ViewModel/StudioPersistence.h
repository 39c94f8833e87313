#pragma once

#include "VornDB/ViewModel/StudioWorker.h"
#include "VornDBCore/Models/DatabaseConnectionProfile.h"
#include "VornDBCore/Models/QueryHistoryEntry.h"
#include "VornDBCore/Models/SavedSQLSnippet.h"
#include "VornDBCore/Models/VornDBSettings.h"
#include "VornKit/Foundation/VornAppLogger.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorndb {

class ConnectionStore;

// Writes the studio's saved files on one serial worker, off the GUI thread. Each change hands over a
// snapshot of one file; while that file waits for its write a newer snapshot replaces the waiting
// one, so a burst of changes costs each file at most one write more. A failed write is logged and
// handed to `failed` on the owner's thread (dropped once the owner is gone).
class StudioPersistence {
public:
    enum class SavedFile { connections, settings, history, snippets };
    using Failed = std::function<void(SavedFile file, const std::string &reason)>;

    StudioPersistence(ConnectionStore &store, vorn::VornAppLogger &logger, QObject *owner, Failed failed);
    // Writes what still waits; a write in flight is awaited without bound, as it uses the store.
    ~StudioPersistence();
    StudioPersistence(const StudioPersistence &) = delete;
    StudioPersistence &operator=(const StudioPersistence &) = delete;

    void connectionsChanged(std::vector<DatabaseConnectionProfile> connections);
    void settingsChanged(VornDBSettings settings);
    void historyChanged(std::vector<QueryHistoryEntry> saved); // exactly the entries to save
    void snippetsChanged(std::vector<SavedSQLSnippet> snippets);

    // Whether every change handed over so far is written (or failed) within `bound`. Blocks.
    bool waitUntilSaved(std::chrono::milliseconds bound) const;
    // For the end of the process, when client runs may hold every pool thread: what waits is written
    // on the calling thread, after a write in flight of the same file, which gets at most `bound`.
    void flush(std::chrono::milliseconds bound);

private:
    struct State;
    void hand(SavedFile file, std::function<void(ConnectionStore &)> write);
    void settle(std::chrono::milliseconds bound, bool untilWritten);

    std::shared_ptr<State> state_;
    std::shared_ptr<SerialStrand> strand_ = std::make_shared<SerialStrand>();
};

} // namespace vorndb
