// The studio window's shell: welcome, header states, the drop highlight and toasts, over a real view model.
#include "ScreenRegistry.h"

#include "VornDB/App/DBStudioWindowController.h"
#include "VornDB/App/VornDBAppDelegate.h"
#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/MainDBStudioView.h"
#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/Store/ConnectionStore.h"
#include "VornKit/Platform/UserDefaults.h"
#include "VornKit/UI/Glass/VornActivitySpinner.h"
#include "support/TestSupport.h"
#include "support/gui/StudioFixtures.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>

#include <future>
#include <optional>

namespace {

using namespace vorndb;
using vorn::VornLanguage;

// The studio's own window, as the program makes it (menu bar, header and all), over a store, language and
// folders of its own; a picture run reads and writes none of the user's files. A connection held back
// stays "connecting" until the screen goes away.
class StudioScreen : public vorn::screens::ScreenHost {
public:
    explicit StudioScreen(VornLanguage language)
    {
        for (const char *sub : {"config", "data", "cache"}) {
            std::filesystem::create_directories(dir / sub);
        }
        config.emplace("XDG_CONFIG_HOME", (dir / "config").string());
        data.emplace("XDG_DATA_HOME", (dir / "data").string());
        cache.emplace("XDG_CACHE_HOME", (dir / "cache").string());
        home.emplace("HOME", dir.path().string()); // the sidebar shows a file here as "~/shop.sqlite" on every run
        vorn::UserDefaults::resetStandard();
        vorn::UserDefaults::standard().set(VornLanguage::defaultsKey, std::string(language.rawValue()));
        languageBefore = VornLanguage::current();
        {
            // Where the program's own store looks, written before the program reads it.
            ConnectionStore store;
            VornDBSettings settings = store.loadSettings();
            settings.language = language;
            store.saveSettings(settings);
        }
        delegate = std::make_unique<VornDBAppDelegate>();
        model = &delegate->viewModel();
        controller = std::make_unique<DBStudioWindowController>(
            *model, [] { return false; }, [this](QMainWindow &made) { delegate->furnishWindow(made); });
        window = controller->ensureWindow();
        view = controller->view();
    }
    ~StudioScreen() override
    {
        release.set_value();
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

    // Connects a fresh copy of the shop fixture and waits until the header shows it.
    void connectShop(EnvironmentTag environment, bool readOnly)
    {
        const auto file = dir / "shop.sqlite";
        vorn::test::createShopDatabase(file);
        auto profile = DatabaseConnectionProfile{};
        profile.id = *UUID::fromString("5E1F0C3A-0000-4000-8000-000000000001");
        profile.name = "shop";
        profile.engine = DatabaseEngine::sqlite;
        profile.environment = environment;
        profile.filePath = file.string();
        profile.readOnly = readOnly;
        model->connections().saveConnection(profile, std::nullopt, false);
        model->connections().connect(profile);
        waitFor([&] {
            return model->connections().activeConnection().has_value() && !model->connections().isConnecting();
        });
    }
    void holdConnecting()
    {
        std::shared_future<void> released = release.get_future().share();
        model->context().setSessionOpener(
            [released](const DatabaseConnectionProfile &, const std::optional<std::string> &,
                       const DatabaseSessionFactory::OpenOptions &) -> std::shared_ptr<DatabaseSession> {
                released.wait();
                throw DatabaseDriverError::invalidConfiguration("the picture is taken");
            });
        auto profile = DatabaseConnectionProfile{};
        profile.name = "analytics";
        profile.engine = DatabaseEngine::postgresql;
        profile.host = "db.internal";
        model->connections().connect(profile);
        waitFor([&] { return model->connections().isConnecting(); });
        // A still picture: the spinner stands at its first step.
        if (auto *spinner = view->findChild<vorn::VornActivitySpinner *>("connectingSpinner")) {
            spinner->setAnimated(false);
        }
    }
    // A file the studio opens dragged over the window, as the desktop delivers it.
    void dragFileOver()
    {
        const auto file = dir / "shop.sqlite";
        vorn::test::createShopDatabase(file);
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
        QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &enter);
    }
    static void waitFor(const std::function<bool()> &condition)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }

    vorn::test::TempDir dir;
    std::optional<vorn::test::ScopedEnv> config, data, cache, home;
    VornLanguage languageBefore = VornLanguage::en;
    std::unique_ptr<VornDBAppDelegate> delegate;
    std::unique_ptr<DBStudioWindowController> controller;
    DBStudioViewModel *model = nullptr;
    QMainWindow *window = nullptr;
    MainDBStudioView *view = nullptr;
    std::promise<void> release;
};

// The size a new window opens at.
constexpr QSize windowSize{DBStudioWindowController::initialWidth, DBStudioWindowController::initialHeight};

std::unique_ptr<QWidget> welcome(VornLanguage language)
{
    return std::make_unique<StudioScreen>(language);
}

const vorn::screens::ScreenRegistrar registrar{{
    {"studio-welcome", windowSize, [] { return welcome(VornLanguage::en); }},
    {"studio-welcome-tr", windowSize, [] { return welcome(VornLanguage::tr); }},
    {"studio-header-readonly", windowSize,
     [] {
         auto screen = std::make_unique<StudioScreen>(VornLanguage::en);
         screen->connectShop(EnvironmentTag::production, true);
         screen->model->setWorkspaceMode(WorkspaceMode::sql);
         return std::unique_ptr<QWidget>(std::move(screen));
     }},
    {"studio-header-connecting", windowSize,
     [] {
         auto screen = std::make_unique<StudioScreen>(VornLanguage::en);
         screen->holdConnecting();
         return std::unique_ptr<QWidget>(std::move(screen));
     }},
    {"studio-drop-highlight", windowSize,
     [] {
         auto screen = std::make_unique<StudioScreen>(VornLanguage::en);
         screen->dragFileOver();
         return std::unique_ptr<QWidget>(std::move(screen));
     }},
    {"studio-toast", windowSize,
     [] {
         auto screen = std::make_unique<StudioScreen>(VornLanguage::en);
         screen->model->showToast("Snippet 'Top customers' saved", false);
         return std::unique_ptr<QWidget>(std::move(screen));
     }},
    {"studio-toast-error", windowSize,
     [] {
         auto screen = std::make_unique<StudioScreen>(VornLanguage::tr);
         screen->model->showToast(screen->model->t("Connect to a database first", "Önce bir veritabanına bağlanın"),
                                  true);
         return std::unique_ptr<QWidget>(std::move(screen));
     }},
}};

} // namespace
