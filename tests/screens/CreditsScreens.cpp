// The credits pill in the studio's header (signed out, healthy, warning, critical) and its wallet open
// over the window (signed in and out), from an account made in place: no service is asked.
#include "StudioWindowScreen.h"

#include "VornDB/App/DBStudioWindowController.h"
#include "VornDB/App/VornDBAppDelegate.h"
#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDBCore/Store/ConnectionStore.h"
#include "VornKit/AI/VornAIModelCatalogStore.h"
#include "VornKit/AI/VornAIModelRegistry.h"
#include "VornKit/Credits/VornCreditsAccountManager.h"
#include "VornKit/Credits/VornCreditsAccountStore.h"
#include "VornKit/UI/Credits/VornCreditsHeaderPill.h"
#include "VornKit/UI/Credits/VornCreditsWalletPopover.h"
#include "VornKit/UI/Glass/VornActivitySpinner.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "support/FakeHttpServer.h"
#include "support/TestSupport.h"
#include "support/gui/GuiTestHelpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLayout>
#include <QMainWindow>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <optional>

namespace {

using namespace vorndb;
using vorn::VornLanguage;

enum class Account { signedOut, healthy, warning, critical };

// The studio's window whose credits account has its token file and its balance set in place.
class CreditsStudioScreen : public vorn::screens::StudioWindowScreen {
public:
    CreditsStudioScreen(Account account, VornLanguage language, bool withService = true,
                        std::string serviceURL = std::string())
        : StudioWindowScreen(language,
                             {.beforeProgram = [account](StudioWindowScreen &screen) { signIn(screen, account); },
                              .withoutAccountService = !withService,
                              .accountServiceURL = std::move(serviceURL)})
    {
    }

    vorn::VornCreditsHeaderPill *pill() const
    {
        return window ? window->findChild<vorn::VornCreditsHeaderPill *>("creditsHeaderPill") : nullptr;
    }

private:
    static void signIn(StudioWindowScreen &screen, Account account)
    {
        if (account == Account::signedOut) {
            return;
        }
        screen.creditsManager->saveToken("fixture-token"); // the token and the state agree: no refresh on showing
        const double dollars = account == Account::healthy ? 12.345678 : account == Account::warning ? 1.5 : 0;
        screen.credits->applyLiveBillingBalance(dollars, std::nullopt);
        vorn::screens::waitFor([&] { return screen.credits->isSignedIn(); });
    }
};

constexpr QSize windowSize = vorn::screens::studioWindowSize;

// The window with its wallet open: the pop-up is a window of its own, so the picture lays it over
// the studio's window where the desktop shows it.
class WalletOverWindow : public vorn::screens::ScreenHost {
public:
    enum class Stage { shown, waitingForApproval };
    WalletOverWindow(Account account, VornLanguage language, bool withService = true, Stage stage = Stage::shown)
        : service_(stage == Stage::waitingForApproval ? deviceService() : nullptr),
          screen_(account, language, withService, service_ ? service_->url("") : std::string()), picture_(this)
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
        if (stage == Stage::waitingForApproval) {
            // A device sign-in the service keeps pending: the waiting row and the code to type.
            auto *options = popover->findChild<QWidget *>("otherSignInOptionsDisclosure");
            if (options == nullptr) {
                return;
            }
            vorn::test::click(options);
            auto *device = popover->findChild<QWidget *>("deviceSignInButton");
            if (device == nullptr) {
                return;
            }
            vorn::test::click(device);
            vorn::screens::waitFor([&] {
                auto *code = popover->findChild<QWidget *>("deviceCodeRow");
                return code != nullptr && code->isVisible();
            });
            vorn::screens::waitFor(
                [&] { return popover->height() >= popover->layout()->totalHeightForWidth(popover->width()); });
            // A still picture: the spinners stand at their first step.
            for (auto *spinner : popover->findChildren<vorn::VornActivitySpinner *>()) {
                spinner->setAnimated(false);
            }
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

    ~WalletOverWindow() override { screen_.credits->cancelPendingSignIn(); }

private:
    static std::unique_ptr<vorn::test::FakeHttpServer> deviceService()
    {
        auto service = std::make_unique<vorn::test::FakeHttpServer>();
        service->post("/v1/device/code", [](const httplib::Request &, httplib::Response &response) {
            response.set_content(R"({"device_code":"device-secret-1","user_code":"WXYZ-2481",)"
                                 R"("verification_uri":"https://account.example.test/device",)"
                                 R"("verification_uri_complete":"https://account.example.test/device?code=WXYZ-2481",)"
                                 R"("expires_in":600,"interval":5})",
                                 "application/json");
        });
        service->post("/v1/device/token", [](const httplib::Request &, httplib::Response &response) {
            response.status = 400;
            response.set_content(R"({"error":"authorization_pending"})", "application/json");
        });
        return service;
    }

    struct Picture : QWidget {
        explicit Picture(QWidget *parent) : QWidget(parent, Qt::Window) {}
        void paintEvent(QPaintEvent * /*event*/) override
        {
            QPainter painter(this);
            painter.drawImage(QPoint(0, 0), image);
        }
        QImage image;
    };
    std::unique_ptr<vorn::test::FakeHttpServer> service_;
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
    // A device sign-in under way: the waiting row and the code, whole in either language.
    {"credits-popover-waiting", windowSize,
     [] {
         return std::unique_ptr<QWidget>(std::make_unique<WalletOverWindow>(
             Account::signedOut, VornLanguage::en, true, WalletOverWindow::Stage::waitingForApproval));
     }},
    {"credits-popover-waiting-tr", windowSize,
     [] {
         return std::unique_ptr<QWidget>(std::make_unique<WalletOverWindow>(
             Account::signedOut, VornLanguage::tr, true, WalletOverWindow::Stage::waitingForApproval));
     }},
    // No account service configured: the wallet says how to set its address and offers nothing to open.
    {"credits-popover-not-configured", windowSize,
     [] {
         return std::unique_ptr<QWidget>(
             std::make_unique<WalletOverWindow>(Account::signedOut, VornLanguage::en, false));
     }},
    {"credits-popover-not-configured-tr", windowSize,
     [] {
         return std::unique_ptr<QWidget>(
             std::make_unique<WalletOverWindow>(Account::signedOut, VornLanguage::tr, false));
     }},
}};

} // namespace
