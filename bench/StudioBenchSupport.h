#pragma once

// Shared by the benchmarks that drive the studio's own window offscreen.

#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDBCore/Models/UUID.h"

#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace vorndb::bench {

// Runs the event loop, a slice at a time, until `condition` holds; false when `timeout` passes first.
inline bool waitUntil(const std::function<bool()> &condition, std::chrono::seconds timeout,
                      std::chrono::milliseconds slice)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(slice.count()));
    }
    return true;
}

// Saves a profile of the SQLite file, connects the studio to it and opens the SQL workspace.
inline void connectInSQLWorkspace(DBStudioViewModel &model, const std::filesystem::path &database,
                                  std::chrono::milliseconds slice)
{
    DatabaseConnectionProfile profile;
    profile.id = UUID::random();
    profile.name = "bench";
    profile.engine = DatabaseEngine::sqlite;
    profile.filePath = database.string();
    model.connections().saveConnection(profile, std::nullopt, false);
    bool connected = false;
    model.connections().connect(profile, [&] { connected = true; });
    if (!waitUntil([&] { return connected; }, std::chrono::seconds(30), slice) ||
        model.connections().activeConnectionID() != profile.id) {
        throw std::runtime_error("cannot connect to " + database.string());
    }
    model.context().setWorkspaceMode(WorkspaceMode::sql);
    QCoreApplication::processEvents();
}

} // namespace vorndb::bench
