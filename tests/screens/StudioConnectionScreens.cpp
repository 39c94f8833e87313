// The connection editor, the sidebar and the discovery sheet, over real view models and fixture data.
#include "ScreenRegistry.h"

#include "VornDB/App/DBStudioWindowController.h"
#include "VornDB/App/VornDBAppDelegate.h"
#include "VornDB/ViewModel/ConnectionEditorForm.h"
#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/ConnectionEditorSheetView.h"
#include "VornDB/Views/DBVisualStyle.h"
#include "VornDB/Views/DiscoverySheetView.h"
#include "VornDB/Views/MainDBStudioView.h"
#include "VornDBCore/Store/ConnectionStore.h"
#include "VornKit/Platform/UserDefaults.h"
#include "support/TestSupport.h"
#include "support/gui/StudioFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QVBoxLayout>

#include <functional>
#include <optional>

namespace {

using namespace vorndb;
using vorn::VornLanguage;

void waitFor(const std::function<bool()> &condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// A sheet over a view model and store of its own; the sheet goes before the view model.
class SheetScreen : public QWidget {
public:
    explicit SheetScreen(VornLanguage language) : store_(dir.path() / "store"), model(store_)
    {
        model.setLanguage(language);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    ~SheetScreen() override
    {
        qDeleteAll(findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
        VornLanguage::setCurrent(languageBefore_);
    }
    void place(QWidget *sheet) { layout()->addWidget(sheet); }

private:
    VornLanguage languageBefore_ = VornLanguage::current();

public:
    vorn::test::TempDir dir;

private:
    ConnectionStore store_;

public:
    DBStudioViewModel model;
};

std::unique_ptr<QWidget> editor(VornLanguage language, std::optional<DatabaseConnectionProfile> existing,
                                const std::function<void(ConnectionEditorForm &)> &arrange = {})
{
    auto screen = std::make_unique<SheetScreen>(language);
    auto *sheet = new ConnectionEditorSheetView(
        screen->model, std::move(existing), [] {}, DBVisualStyle::accent());
    screen->place(sheet);
    if (arrange) {
        arrange(sheet->form());
    }
    return screen;
}

DatabaseConnectionProfile stagingOrders()
{
    auto profile = vorn::test::studioFixtureProfiles()[1];
    profile.passwordKeyID = profile.effectiveKeychainAccount();
    return profile;
}

// The studio's own window with the fixture's saved connections and the shop file connected as a staging
// database; its own store, language and folders.
class WindowScreen : public vorn::screens::ScreenHost {
public:
    explicit WindowScreen(VornLanguage language)
    {
        for (const char *sub : {"config", "data", "cache"}) {
            std::filesystem::create_directories(dir / sub);
        }
        config.emplace("XDG_CONFIG_HOME", (dir / "config").string());
        data.emplace("XDG_DATA_HOME", (dir / "data").string());
        cache.emplace("XDG_CACHE_HOME", (dir / "cache").string());
        // The shop file's row reads "~/shop.sqlite" on every run.
        home.emplace("HOME", dir.path().string());
        vorn::UserDefaults::resetStandard();
        vorn::UserDefaults::standard().set(VornLanguage::defaultsKey, std::string(language.rawValue()));
        languageBefore = VornLanguage::current();
        {
            ConnectionStore store;
            VornDBSettings settings = store.loadSettings();
            settings.language = language;
            store.saveSettings(settings);
            store.saveConnections(vorn::test::studioFixtureProfiles());
        }
        delegate = std::make_unique<VornDBAppDelegate>();
        model = &delegate->viewModel();
        controller = std::make_unique<DBStudioWindowController>(
            *model, [] { return false; }, [this](QMainWindow &made) { delegate->furnishWindow(made); });
        window = controller->ensureWindow();

        const auto file = dir / "shop.sqlite";
        vorn::test::createShopDatabase(file);
        DatabaseConnectionProfile profile;
        profile.id = *UUID::fromString("5E1F0C3A-0000-4000-8000-000000000002");
        profile.name = "Shop staging copy";
        profile.engine = DatabaseEngine::sqlite;
        profile.environment = EnvironmentTag::staging;
        profile.filePath = file.string();
        model->connections().saveConnection(profile, std::nullopt, false);
        model->connections().connect(profile);
        waitFor([&] {
            return model->connections().activeConnection().has_value() && !model->connections().isConnecting();
        });
    }
    ~WindowScreen() override
    {
        controller.reset();
        delegate.reset();
        VornLanguage::setCurrent(languageBefore);
        config.reset();
        data.reset();
        cache.reset();
        home.reset();
        vorn::UserDefaults::resetStandard();
    }
    QWidget *subject() const override { return window; }

    vorn::test::TempDir dir;
    std::optional<vorn::test::ScopedEnv> config, data, cache, home;
    VornLanguage languageBefore = VornLanguage::en;
    std::unique_ptr<VornDBAppDelegate> delegate;
    std::unique_ptr<DBStudioWindowController> controller;
    DBStudioViewModel *model = nullptr;
    QMainWindow *window = nullptr;
};

constexpr QSize windowSize{DBStudioWindowController::initialWidth, DBStudioWindowController::initialHeight};
constexpr QSize editorSize{ConnectionEditorSheetView::sheetWidth, ConnectionEditorSheetView::sheetHeight};
constexpr QSize discoverySize{DiscoverySheetView::sheetWidth, DiscoverySheetView::sheetHeight};

// Two web projects whose .env files name their databases, found under a home of the picture's own.
std::unique_ptr<QWidget> discovery()
{
    auto screen = std::make_unique<SheetScreen>(VornLanguage::en);
    const auto home = screen->dir.path() / "home";
    vorn::test::writeFile(home / "develop" / "storefront" / ".env",
                          "DB_CONNECTION=pgsql\nDB_HOST=127.0.0.1\nDB_PORT=5432\nDB_DATABASE=storefront\n"
                          "DB_USERNAME=app\n");
    vorn::test::writeFile(home / "develop" / "blog" / ".env",
                          "DB_CONNECTION=mysql\nDB_HOST=127.0.0.1\nDB_PORT=3306\nDB_DATABASE=blog\n");
    {
        const vorn::test::ScopedEnv homeVariable("HOME", home.string());
        const vorn::test::ScopedEnv dataVariable("XDG_DATA_HOME", (screen->dir.path() / "data").string());
        screen->model.discovery().setDiscoveryPortTable({});
        bool done = false;
        screen->model.discovery().runLocalDiscovery([&] { done = true; });
        waitFor([&] { return done; });
    }
    screen->place(new DiscoverySheetView(
        screen->model, [] {}, DBVisualStyle::accent()));
    return screen;
}

const vorn::screens::ScreenRegistrar registrar{{
    {"studio-editor-new", editorSize, [] { return editor(VornLanguage::en, std::nullopt); }},
    {"studio-editor-edit", editorSize, [] { return editor(VornLanguage::en, stagingOrders()); }},
    {"studio-editor-test-failed", editorSize,
     [] {
         return editor(VornLanguage::en, std::nullopt, [](ConnectionEditorForm &form) {
             form.selectEngine(DatabaseEngine::sqlite);
             form.chooseFile("/srv/data/missing.sqlite");
             form.runConnectionTest();
             waitFor([&] { return !form.isTesting(); });
         });
     }},
    {"studio-editor-tr", editorSize,
     [] {
         return editor(VornLanguage::tr, std::nullopt, [](ConnectionEditorForm &form) {
             form.selectEngine(DatabaseEngine::postgresql);
             form.fields().sshEnabled = true;
             form.fields().sshHost = "bastion.example.com";
             form.fields().sshUser = "deploy";
             emit form.fieldsChanged();
         });
     }},
    {"studio-sidebar-staging", windowSize, [] { return std::make_unique<WindowScreen>(VornLanguage::en); }},
    {"studio-sidebar-filtered", windowSize,
     [] {
         auto screen = std::make_unique<WindowScreen>(VornLanguage::en);
         screen->model->browser().setSchemaSearchQuery("ord");
         return std::unique_ptr<QWidget>(std::move(screen));
     }},
    {"studio-sidebar-tr", windowSize, [] { return std::make_unique<WindowScreen>(VornLanguage::tr); }},
    {"studio-discovery-env", discoverySize, [] { return discovery(); }},
}};

} // namespace
