#pragma once

#include "ScreenRegistry.h"

#include "VornDB/App/DBStudioWindowController.h"
#include "VornDBCore/Models/DatabaseConnectionProfile.h"
#include "VornKit/Localization/VornLanguage.h"
#include "support/TestSupport.h"

#include <QDialog>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMainWindow;

namespace vorn {
class VornAIModelCatalogStore;
class VornCreditsAccountManager;
class VornCreditsAccountStore;
} // namespace vorn

namespace vorndb {
class ConnectionStore;
class DBStudioViewModel;
class MainDBStudioView;
class VornDBAppDelegate;
} // namespace vorndb

namespace vorn::screens {

// The size a new studio window opens at.
constexpr QSize studioWindowSize{vorndb::DBStudioWindowController::initialWidth,
                                 vorndb::DBStudioWindowController::initialHeight};

// Runs the event loop until `condition` holds, for ten seconds at the most: a picture waits for what the
// program does on its workers.
void waitFor(const std::function<bool()> &condition);

// The studio's own window, as the program makes it (menu bar, header and all), over a store, language and
// folders of its own: a picture run reads and writes none of the user's files. HOME is the screen's folder,
// so a file there reads "~/…" on every run.
class StudioWindowScreen : public ScreenHost {
public:
    struct Setup {
        // Fills the program's store before the program reads it.
        std::function<void(vorndb::ConnectionStore &)> seed = {};
        // No desktop program is installed (XDG_DATA_DIRS is the screen's own), as "none found" pictures want.
        bool withoutDesktopPrograms = false;
        // Runs once the screen's folders, language and account stores are in place, before the program
        // is made (to set up the credits account, say).
        std::function<void(StudioWindowScreen &)> beforeProgram = {};
        // The credits account has no service address but the built-in placeholder, as on a machine that
        // configured none.
        bool withoutAccountService = false;
        // The credits account's service (a fake on loopback, say); none: an address nobody answers.
        std::string accountServiceURL = {};
    };

    explicit StudioWindowScreen(VornLanguage language, Setup setup);
    explicit StudioWindowScreen(VornLanguage language) : StudioWindowScreen(language, Setup{}) {}
    ~StudioWindowScreen() override;

    QWidget *subject() const override { return window; }
    QWidget *sheet() const override { return overSheet; }
    bool settled() const override;

    // Saves the profile and connects it, waiting until the connection is up.
    void connectProfile(const vorndb::DatabaseConnectionProfile &profile);
    // A fresh copy of the shop fixture in the screen's folder, saved and connected as a SQLite profile.
    void connectShop(vorndb::DatabaseConnectionProfile profile);
    // Waits until the window shows the named sheet, which is then drawn over the window.
    void showSheet(const char *name);
    // Closes the window and the program's parts first, for a screen whose own parts the connection still uses.
    void closeWindow();

    vorn::test::TempDir dir;
    // The program's credits account and model catalog, in the screen's folder; their services lead
    // nowhere, so a picture run asks nothing of anyone.
    std::shared_ptr<VornCreditsAccountManager> creditsManager;
    std::unique_ptr<VornCreditsAccountStore> credits;
    std::unique_ptr<VornAIModelCatalogStore> catalog;
    vorndb::DBStudioViewModel *model = nullptr;
    QMainWindow *window = nullptr;
    vorndb::MainDBStudioView *view = nullptr;
    QDialog *overSheet = nullptr;

private:
    std::vector<std::unique_ptr<vorn::test::ScopedEnv>> environment_;
    VornLanguage languageBefore_ = VornLanguage::current();
    std::string nameBefore_;
    std::unique_ptr<vorndb::VornDBAppDelegate> delegate_;
    std::unique_ptr<vorndb::DBStudioWindowController> controller_;
};

} // namespace vorn::screens
