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
#include <optional>
#include <string>
#include <vector>

namespace vorndb::test {

// The process's QCoreApplication, made on first use (the studio core needs an event loop, no display).
void ensureApplication();

// Runs the event loop until `condition` holds or the time is up; returns whether it held.
bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Starts an asynchronous action with a completion callback and runs the event loop until it completes.
bool runToCompletion(const std::function<void(DBStudioViewModel::Done)> &action,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Saves the profile with its password (none or empty removes it) and waits until the keyring has it.
bool saveWithPassword(DBStudioViewModel &model, const DatabaseConnectionProfile &profile,
                      const std::optional<std::string> &password);

// Waits for the saves the view model handed to its worker and for the log, so the files can be read back.
bool waitForSaves(const DBStudioViewModel &model, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A SQLite profile for a file (or in-memory without one).
DatabaseConnectionProfile sqliteProfile(const std::string &name, std::optional<std::filesystem::path> file,
                                        EnvironmentTag environment = EnvironmentTag::local, bool readOnly = false);

// A real SQLite database file filled by the given script.
void makeDatabase(const std::filesystem::path &file, const std::string &script);

// Panels answered from a script (through the event loop), the clipboard and opened URLs recorded: the desktop without a
// display.
struct ScriptedPlatform : StudioPlatform {
    std::vector<std::optional<std::filesystem::path>> openAnswers; // taken front first; none left = cancel
    std::vector<std::optional<std::filesystem::path>> saveAnswers;
    std::vector<OpenPanel> openPanels; // every panel shown, in order
    std::vector<SavePanel> savePanels;
    std::vector<std::string> clipboard; // every text copied, in order
    std::vector<std::string> openedURLs;

    void openPanel(const OpenPanel &panel, Chosen chosen) override;
    void savePanel(const SavePanel &panel, Chosen chosen) override;
    void copyToClipboard(const std::string &text) override { clipboard.push_back(text); }
    void copyToClipboard(std::string &&text) override { clipboard.push_back(std::move(text)); }
    bool openURL(const std::string &url) override
    {
        openedURLs.push_back(url);
        return browserOpens;
    }
    bool browserOpens = true; // false: as a desktop without a browser
};

// A store in a temporary folder and a view model over it.
struct StudioFixture {
    StudioFixture();
    // Gives the kit back the interface language it had, so no later test runs in another language.
    ~StudioFixture();
    StudioFixture(const StudioFixture &) = delete;
    StudioFixture &operator=(const StudioFixture &) = delete;
    vorn::VornLanguage languageBefore = vorn::VornLanguage::current();
    vorn::test::TempDir dir;
    std::unique_ptr<ConnectionStore> store;
    std::unique_ptr<DBStudioViewModel> model;
    std::shared_ptr<ScriptedPlatform> platform = std::make_shared<ScriptedPlatform>(); // set on the model

    // Adds the profile to the saved list (as a saved connection) and connects to it.
    bool addAndConnect(const DatabaseConnectionProfile &profile);
};

} // namespace vorndb::test
