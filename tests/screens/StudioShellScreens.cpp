// The studio window's shell: welcome, header states, the drop highlight and toasts, over a real view model.
#include "StudioWindowScreen.h"

#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/MainDBStudioView.h"
#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornKit/UI/Glass/VornActivitySpinner.h"
#include "support/gui/StudioFixtures.h"

#include <QAction>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

#include <future>
#include <optional>

namespace {

using namespace vorndb;
using vorn::VornLanguage;

// The studio's window; a connection held back stays "connecting" until the screen goes away.
class StudioScreen : public vorn::screens::StudioWindowScreen {
public:
    using StudioWindowScreen::StudioWindowScreen;
    // The promise is fulfilled before the window closes, so an opener still blocked in
    // holdConnecting() can finish first. In screens that held no connection nobody waits on it,
    // and fulfilling it has no effect.
    ~StudioScreen() override
    {
        release.set_value();
        closeWindow();
    }

    // Connects a fresh copy of the shop fixture and waits until the header shows it.
    void connectShop(EnvironmentTag environment, bool readOnly)
    {
        auto profile = DatabaseConnectionProfile{};
        profile.id = *UUID::fromString("5E1F0C3A-0000-4000-8000-000000000001");
        profile.name = "shop";
        profile.environment = environment;
        profile.readOnly = readOnly;
        // The qualifier is needed: this class's connectShop, with its two parameters, hides the
        // base's one that takes a profile.
        StudioWindowScreen::connectShop(profile);
    }
    // Replaces the session opener with one that blocks until the destructor fulfils the promise.
    // Call it at most once for a screen, as a promise hands out its future a single time and a
    // second get_future() throws.
    void holdConnecting()
    {
        // A shared_future can be copied, so the opener carries its own and does not reach back
        // into this object.
        std::shared_future<void> released = release.get_future().share();
        model->context().setSessionOpener(
            [released](const DatabaseConnectionProfile &, const std::optional<std::string> &,
                       const DatabaseSessionFactory::OpenOptions &) -> std::shared_ptr<DatabaseSession> {
                released.wait();
                // Reached only after the release. The opener never returns a session, so the
                // attempt ends as a failed connection.
                throw DatabaseDriverError::invalidConfiguration("the picture is taken");
            });
        auto profile = DatabaseConnectionProfile{};
        profile.name = "analytics";
        profile.engine = DatabaseEngine::postgresql;
        // The opener ignores the profile it is given, so no server has to exist under this host.
        profile.host = "db.internal";
        model->connections().connect(profile);
        // Returns once the model reports the attempt as under way, which is the state the picture
        // is to show.
        vorn::screens::waitFor([&] { return model->connections().isConnecting(); });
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
        // Delivered synchronously, so the mime data and the event on the stack outlive their use.
        // Neither a leave nor a drop event follows, and the window stays as the drag entering left
        // it.
        QCoreApplication::sendEvent(view, &enter);
    }

    // Fulfilled exactly once, in the destructor; setting it anywhere else would make that second
    // set_value() throw.
    std::promise<void> release;
};

constexpr QSize windowSize = vorn::screens::studioWindowSize;

std::unique_ptr<QWidget> welcome(VornLanguage language)
{
    return std::make_unique<StudioScreen>(language);
}

std::unique_ptr<QWidget> feedbackWithoutAddress(VornLanguage language)
{
    auto screen = std::make_unique<StudioScreen>(language);
    if (auto *item = screen->window->findChild<QAction *>("vornMenu.feedback")) {
        // Triggering the action takes the same path as choosing the menu item. If no action has
        // that object name, the plain window is returned.
        item->trigger();
    }
    return screen;
}

const vorn::screens::ScreenRegistrar registrar{{
    {"studio-welcome", windowSize, [] { return welcome(VornLanguage::en); }},
    {"studio-welcome-tr", windowSize, [] { return welcome(VornLanguage::tr); }},
    {"studio-header-readonly", windowSize,
     [] {
         auto screen = std::make_unique<StudioScreen>(VornLanguage::en);
         screen->connectShop(EnvironmentTag::production, true);
         // Switched after connectShop() has returned, so the SQL workspace opens on a connected
         // database.
         screen->model->context().setWorkspaceMode(WorkspaceMode::sql);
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
         screen->model->context().showToast("Snippet 'Top customers' saved", false);
         return std::unique_ptr<QWidget>(std::move(screen));
     }},
    {"studio-toast-error", windowSize,
     [] {
         auto screen = std::make_unique<StudioScreen>(VornLanguage::tr);
         // The flag is what sets this toast apart from the one above: true for an error, false for
         // a plain message. The text is given in both languages, and t() is asked on a window
         // built in Turkish.
         screen->model->context().showToast(
             screen->model->context().t("Connect to a database first", "Önce bir veritabanına bağlanın"), true);
         return std::unique_ptr<QWidget>(std::move(screen));
     }},
    // The menu's feedback item with no feedback address configured: the window says how to set one.
    {"studio-feedback-not-configured", windowSize, [] { return feedbackWithoutAddress(VornLanguage::en); }},
    {"studio-feedback-not-configured-tr", windowSize, [] { return feedbackWithoutAddress(VornLanguage::tr); }},
}};

} // namespace
