// The credits pill in the studio's header (signed out, healthy, warning, critical) and its wallet open
// over the window (signed in and out), from an account made in place: no service is asked.
#include "ScreenRegistry.h"

#include "VornDB/App/DBStudioWindowController.h"
#include "VornDB/App/VornDBAppDelegate.h"
#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDBCore/Store/ConnectionStore.h"
#include "VornKit/AI/VornAIModelCatalogStore.h"
#include "VornKit/AI/VornAIModelRegistry.h"
#include "VornKit/Credits/VornCreditsAccountManager.h"
#include "VornKit/Credits/VornCreditsAccountStore.h"
#include "VornKit/Platform/ProgramInfo.h"
#include "VornKit/Platform/UserDefaults.h"
#include "VornKit/UI/Credits/VornCreditsHeaderPill.h"
#include "VornKit/UI/Credits/VornCreditsWalletPopover.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "support/FakeHttpServer.h"
#include "support/TestSupport.h"
#include "support/gui/GuiTestHelpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <optional>

namespace {

using namespace vorndb;
using vorn::VornLanguage;

enum class Account { signedOut, healthy, warning, critical };

// The studio's own window over folders of its own, its credits pill on an account store whose token
// file is a fixture and whose balance is set in place; the service address leads nowhere, so a picture
// run asks nothing of anyone.
class CreditsStudioScreen : public vorn::screens::ScreenHost {
public:
    CreditsStudioScreen(Account account, VornLanguage language)
    {
        for (const char *sub : {"config", "data", "cache", "account"}) {
            std::filesystem::create_directories(dir / sub);
        }
        config.emplace("XDG_CONFIG_HOME", (dir / "config").string());
        data.emplace("XDG_DATA_HOME", (dir / "data").string());
        cache.emplace("XDG_CACHE_HOME", (dir / "cache").string());
        vorn::UserDefaults::resetStandard();
        vorn::UserDefaults::standard().set(VornLanguage::defaultsKey, std::string(language.rawValue()));
        languageBefore = VornLanguage::current();
        vorn::ProgramInfo::setName("VornDB"); // the program the account's budgets name
        {
            ConnectionStore store;
            VornDBSettings settings = store.loadSettings();
            settings.language = language;
            store.saveSettings(settings);
        }
        manager = std::make_shared<vorn::VornCreditsAccountManager>(
            dir / "account", std::nullopt, "http://127.0.0.1:" + std::to_string(vorn::test::unusedLoopbackPort()));
        credits = std::make_unique<vorn::VornCreditsAccountStore>(manager);
        catalog = std::make_unique<vorn::VornAIModelCatalogStore>(
            std::make_shared<vorn::VornAIModelRegistry>(dir / "data" / "ai"));
        if (account != Account::signedOut) {
            manager->saveToken("fixture-token"); // the token and the state agree: no refresh on showing
            const double dollars = account == Account::healthy ? 12.345678 : account == Account::warning ? 1.5 : 0;
            credits->applyLiveBillingBalance(dollars, std::nullopt);
            waitFor([&] { return credits->isSignedIn(); });
        }

        delegate = std::make_unique<VornDBAppDelegate>();
        model = &delegate->viewModel();
        model->ai().useAccountStores(*credits, *catalog);
        controller = std::make_unique<DBStudioWindowController>(
            *model, [] { return false; }, [this](QMainWindow &made) { delegate->furnishWindow(made); });
        window = controller->ensureWindow();
    }
    ~CreditsStudioScreen() override
    {
        if (auto *popover = pill() ? pill()->popover() : nullptr) {
            popover->hide();
        }
        controller.reset();
        delegate.reset();
        credits.reset();
        VornLanguage::setCurrent(languageBefore);
        vorn::ProgramInfo::setName(nameBefore);
        config.reset();
        data.reset();
        cache.reset();
        vorn::UserDefaults::resetStandard();
    }
    QWidget *subject() const override { return window; }

    vorn::VornCreditsHeaderPill *pill() const
    {
        return window ? window->findChild<vorn::VornCreditsHeaderPill *>("creditsHeaderPill") : nullptr;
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
    std::optional<vorn::test::ScopedEnv> config, data, cache;
    VornLanguage languageBefore = VornLanguage::en;
    std::string nameBefore = vorn::ProgramInfo::name();
    std::shared_ptr<vorn::VornCreditsAccountManager> manager;
    std::unique_ptr<vorn::VornCreditsAccountStore> credits;
    std::unique_ptr<vorn::VornAIModelCatalogStore> catalog;
    std::unique_ptr<VornDBAppDelegate> delegate;
    std::unique_ptr<DBStudioWindowController> controller;
    DBStudioViewModel *model = nullptr;
    QMainWindow *window = nullptr;
};

constexpr QSize windowSize{DBStudioWindowController::initialWidth, DBStudioWindowController::initialHeight};

// The window with its wallet open: the pop-up is a window of its own, so the picture lays it over
// the studio's window where the desktop shows it.
class WalletOverWindow : public vorn::screens::ScreenHost {
public:
    WalletOverWindow(Account account, VornLanguage language) : screen_(account, language), picture_(this)
    {
        QMainWindow *window = screen_.window;
        window->setFixedSize(windowSize);
        if (!vorn::test::showAndWait(*window) || screen_.pill() == nullptr) {
            return;
        }
        vorn::test::click(screen_.pill());
        auto *popover = screen_.pill()->popover();
        if (popover == nullptr || !QTest::qWaitForWindowExposed(popover)) {
            return;
        }
        QCoreApplication::processEvents();
        QImage image = vorn::test::grabImage(window);
        QPainter painter(&image);
        // Where a desktop whose screen holds the window shows it: centred below the pill, kept over the
        // window (the offscreen screen is smaller than the window and would push it aside).
        const QRect pill(screen_.pill()->mapTo(window, QPoint(0, 0)), screen_.pill()->size());
        const int x = std::clamp(pill.center().x() - popover->width() / 2, 0, window->width() - popover->width());
        painter.drawImage(QPoint(x, pill.bottom() + 1 + vorn::VornGlassMetrics::spacingXs),
                          vorn::test::grabImage(popover));
        painter.end();
        picture_.image = image;
    }
    QWidget *subject() const override { return const_cast<Picture *>(&picture_); }

private:
    struct Picture : QWidget {
        explicit Picture(QWidget *parent) : QWidget(parent, Qt::Window) {}
        void paintEvent(QPaintEvent * /*event*/) override
        {
            QPainter painter(this);
            painter.drawImage(QPoint(0, 0), image);
        }
        QImage image;
    };
    CreditsStudioScreen screen_;
    Picture picture_;
};

std::unique_ptr<QWidget> pillScreen(Account account)
{
    return std::make_unique<CreditsStudioScreen>(account, VornLanguage::en);
}

const vorn::screens::ScreenRegistrar registrar{{
    {"credits-pill-signed-out", windowSize, [] { return pillScreen(Account::signedOut); }},
    {"credits-pill-healthy", windowSize, [] { return pillScreen(Account::healthy); }},
    {"credits-pill-warning", windowSize, [] { return pillScreen(Account::warning); }},
    {"credits-pill-critical", windowSize, [] { return pillScreen(Account::critical); }},
    {"credits-popover-signed-in", windowSize,
     [] { return std::unique_ptr<QWidget>(std::make_unique<WalletOverWindow>(Account::healthy, VornLanguage::en)); }},
    {"credits-popover-signed-in-tr", windowSize,
     [] { return std::unique_ptr<QWidget>(std::make_unique<WalletOverWindow>(Account::warning, VornLanguage::tr)); }},
    {"credits-popover-signed-out", windowSize,
     [] { return std::unique_ptr<QWidget>(std::make_unique<WalletOverWindow>(Account::signedOut, VornLanguage::en)); }},
    {"credits-popover-signed-out-tr", windowSize,
     [] { return std::unique_ptr<QWidget>(std::make_unique<WalletOverWindow>(Account::signedOut, VornLanguage::tr)); }},
}};

} // namespace
