/*
 * Builds a working studio window inside a temporary folder and takes it down again without leaving
 * process-wide changes behind. The constructor redirects the environment first, then writes
 * settings and seed data to disk, then makes the account and catalog stores, and makes the
 * delegate, view model and window last, because each stage reads what the earlier ones set up.
 * Callers then connect a database or raise a sheet, pumping the event loop through one shared
 * wait. Teardown runs from the window back to the environment.
 */
#include "StudioWindowScreen.h"

#include "VornDB/App/VornDBAppDelegate.h"
#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/MainDBStudioView.h"
#include "VornDBCore/Store/ConnectionStore.h"
#include "VornKit/AI/VornAIModelCatalogStore.h"
#include "VornKit/AI/VornAIModelRegistry.h"
#include "VornKit/Credits/VornCreditsAccountManager.h"
#include "VornKit/Credits/VornCreditsAccountStore.h"
#include "VornKit/Platform/ProgramInfo.h"
#include "VornKit/Platform/UserDefaults.h"
#include "VornKit/UI/AI/VornAIUnifiedSettingsCard.h"
#include "VornKit/UI/Feedback/VornVersionAndLogsView.h"
#include "support/FakeHttpServer.h"
#include "support/gui/StudioFixtures.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMainWindow>

namespace vorn::screens {

using namespace vorndb;

void waitFor(const std::function<bool()> &condition)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds returns without handling
    // an event. Running out of time is not reported: a caller that must know has to test the
    // condition again.
    while (!condition() && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

StudioWindowScreen::StudioWindowScreen(VornLanguage language, Setup setup) : nameBefore_(vorn::ProgramInfo::name())
{
    // Creates the directory as well as naming it, so a variable never points at a folder that does
    // not exist yet.
    const auto folder = [this](const char *name) {
        std::filesystem::create_directories(dir / name);
        return (dir / name).string();
    };
    const auto set = [this](const char *name, const std::string &value) {
        environment_.push_back(std::make_unique<vorn::test::ScopedEnv>(name, value));
    };
    set("XDG_CONFIG_HOME", folder("config"));
    set("XDG_DATA_HOME", folder("data"));
    set("XDG_CACHE_HOME", folder("cache"));
    set("HOME", dir.path().string());
    if (setup.withoutDesktopPrograms) {
        set("XDG_DATA_DIRS", folder("data"));
    }
    vorn::ProgramInfo::setName("VornDB"); // as the program names itself, for the account's budgets
    // The reset stands between redirecting the folders and writing the language, so the language
    // goes into the defaults as they are after the move.
    vorn::UserDefaults::resetStandard();
    vorn::UserDefaults::standard().set(VornLanguage::defaultsKey, std::string(language.rawValue()));
    {
        // Where the program's own store looks, written before the program reads it.
        ConnectionStore store;
        // Loaded, changed and saved back, so only the language differs from what the store would
        // give by itself.
        VornDBSettings settings = store.loadSettings();
        settings.language = language;
        store.saveSettings(settings);
        if (setup.seed) {
            setup.seed(store);
        }
    }
    const std::string nowhere = "http://127.0.0.1:" + std::to_string(vorn::test::unusedLoopbackPort());
    // withoutAccountService wins over a given accountServiceURL; the unanswered address is used
    // only when neither is set.
    creditsManager = std::make_shared<VornCreditsAccountManager>(
        folder("account"), std::nullopt,
        setup.withoutAccountService
            ? std::optional<std::string>(VornCreditsAccountManager::defaultGatewayURL)
            : std::optional<std::string>(setup.accountServiceURL.empty() ? nowhere : setup.accountServiceURL));
    // A screen never opens a browser: a sign-in it starts only waits.
    auto accountEnvironment = VornCreditsAccountStore::Environment::system();
    accountEnvironment.openURL = [](const std::string & /*url*/) { return true; };
    credits = std::make_unique<VornCreditsAccountStore>(creditsManager, std::move(accountEnvironment));
    catalog = std::make_unique<VornAIModelCatalogStore>(
        std::make_shared<VornAIModelRegistry>(dir / "data" / "ai", nowhere + "/models.json"),
        VornAIModelCatalogStore::LocalServers{nowhere, nowhere + "/v1"});
    // The hook may use dir, creditsManager, credits and catalog, but model, window and view are
    // still null here.
    if (setup.beforeProgram) {
        setup.beforeProgram(*this);
    }
    delegate_ = std::make_unique<VornDBAppDelegate>();
    model = &delegate_->viewModel();
    model->ai().useAccountStores(*credits, *catalog);
    // The controller refers to the delegate's view model, and its furnishing callback reaches
    // through delegate_, so it is made after the delegate and must be destroyed before it.
    controller_ = std::make_unique<DBStudioWindowController>(
        *model, [] { return false; }, [this](QMainWindow &made) { delegate_->furnishWindow(made); });
    window = controller_->ensureWindow();
    view = controller_->view();
}

StudioWindowScreen::~StudioWindowScreen()
{
    // The window and view model go first, since the view model was handed the credits and catalog
    // stores that are destroyed next.
    closeWindow();
    credits->cancelPendingSignIn();
    credits.reset();
    catalog.reset();
    vorn::ProgramInfo::setName(nameBefore_);
    VornLanguage::setCurrent(languageBefore_);
    // Variables are put back in the reverse of the order they were set, and before the defaults
    // are reset, so that reset happens under the restored environment.
    while (!environment_.empty()) {
        environment_.pop_back();
    }
    vorn::UserDefaults::resetStandard();
}

void StudioWindowScreen::closeWindow()
{
    overSheet = nullptr;
    controller_.reset();
    delegate_.reset();
    model = nullptr;
    window = nullptr;
    view = nullptr;
}

bool StudioWindowScreen::settled() const
{
    // After closeWindow there is nothing left to wait for.
    if (window == nullptr) {
        return true;
    }
    for (const auto *card : window->findChildren<VornAIUnifiedSettingsCard *>()) {
        if (card->isRefreshingOnAppearance()) {
            return false;
        }
    }
    for (const auto *panel : window->findChildren<vorn::VornVersionAndLogsView *>()) {
        if (panel->isBusy()) {
            return false;
        }
    }
    return !credits->isRefreshing() && !catalog->isSyncing();
}

void StudioWindowScreen::connectProfile(const DatabaseConnectionProfile &profile)
{
    model->connections().saveConnection(profile, std::nullopt, false);
    model->connections().connect(profile);
    // Both halves are needed: a connection must be active and no attempt may still be running. An
    // attempt that fails uses up the whole wait.
    waitFor(
        [&] { return model->connections().activeConnection().has_value() && !model->connections().isConnecting(); });
}

// Only the engine and file path are overwritten; the caller's id, name and environment are kept.
void StudioWindowScreen::connectShop(DatabaseConnectionProfile profile)
{
    const auto file = dir / "shop.sqlite";
    vorn::test::createShopDatabase(file);
    profile.engine = DatabaseEngine::sqlite;
    profile.filePath = file.string();
    connectProfile(profile);
}

void StudioWindowScreen::showSheet(const char *name)
{
    QDialog *shown = nullptr;
    // Hidden dialogs of the same name are passed over and the first visible one is kept. If none
    // appears in time, overSheet becomes null.
    waitFor([&] {
        for (auto *dialog : window->findChildren<QDialog *>(name)) {
            if (shown == nullptr && dialog->isVisible()) {
                shown = dialog;
            }
        }
        return shown != nullptr;
    });
    overSheet = shown;
    // A still picture: a toast under the sheet stands where it ends.
    view->finishAnimations();
}

} // namespace vorn::screens
