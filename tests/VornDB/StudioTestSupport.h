#pragma once

#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornDBCore/Store/ConnectionStore.h"
#include "support/TestSupport.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace vorndb::test {

// The process's QCoreApplication, made on first use (the studio core needs an event loop, no display).
void ensureApplication();

// Runs the event loop until `condition` holds or the time is up; returns whether it held.
bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Starts an asynchronous action with a completion callback and runs the event loop until it completes.
bool runToCompletion(const std::function<void(DBStudioViewModel::Done)> &action,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A SQLite profile for a file (or in-memory without one).
DatabaseConnectionProfile sqliteProfile(const std::string &name, std::optional<std::filesystem::path> file,
                                        EnvironmentTag environment = EnvironmentTag::local, bool readOnly = false);

// A real SQLite database file filled by the given script.
void makeDatabase(const std::filesystem::path &file, const std::string &script);

// A store in a temporary folder and a view model over it.
struct StudioFixture {
    StudioFixture();
    vorn::test::TempDir dir;
    std::unique_ptr<ConnectionStore> store;
    std::unique_ptr<DBStudioViewModel> model;

    // Adds the profile to the saved list (as a saved connection) and connects to it.
    bool addAndConnect(const DatabaseConnectionProfile &profile);
};

} // namespace vorndb::test
