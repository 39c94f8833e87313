/*
 * Follows the header pill and the wallet popover it opens through signing in and out, a language
 * change, account health and errors. The usual path is to show the window, wait until the store is
 * idle, click the pill and work inside the popover. Pill and popover read the same store, so a
 * change made in one has to show in both, on a later turn of the event loop. One test builds its
 * own store to cover an account service with no address.
 */
#include "VornKit/Credits/VornCreditsAccountManager.h"
#include "VornKit/Credits/VornCreditsGateway.h"
#include "VornKit/Platform/UserDefaults.h"
#include "VornKit/UI/Credits/VornCreditsAuthBlock.h"
#include "VornKit/UI/Credits/VornCreditsHeaderPill.h"
#include "VornKit/UI/Credits/VornCreditsHeaderPillUIState.h"
#include "VornKit/UI/Credits/VornCreditsWalletPopover.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornTextLine.h"

#include "OffscreenApp.h"
#include "support/TestSupport.h"
#include "support/gui/CreditsServiceFixture.h"
#include "support/gui/GuiTestApplication.h"
#include "support/gui/GuiTestHelpers.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::findWidget;

// The pill in a small header window of its own, over a real store and a fake account service.
class CreditsPill : public ::testing::Test {
protected:
    // The window is the pill's parent and deletes it. The stretch takes up the spare width, so the
    // pill keeps its own size in the 600-pixel row. With no language given, the pill follows the
    // current one.
    CreditsPill()
    {
        auto *row = new QHBoxLayout(&window);
        pill = new VornCreditsHeaderPill(service.store(), VornGlassTokens::accentCyan(), std::nullopt, &window);
        row->addWidget(pill);
        row->addStretch(1);
        window.resize(600, 60);
    }
    // Closes an open popover while the window, the store and the application still stand; the
    // members are destroyed only after this body.
    ~CreditsPill() override
    {
        if (pill->popover() != nullptr) {
            pill->popover()->hide();
        }
    }

    // Coming on screen can start a refresh by itself. Waiting for the store to be idle keeps that
    // one from running into what the test does next.
    void show()
    {
        ASSERT_TRUE(test::showAndWait(window));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !service.store().isRefreshing(); }, 10000));
    }
    // Clicks only when the popover is closed, so helpers can call this at any point without
    // disturbing one that is open. The result is null if the click brought up nothing.
    VornCreditsWalletPopover *open()
    {
        if (!pill->uiState().isPopoverPresented()) {
            test::click(pill);
        }
        return pill->popover();
    }
    // Goes through the popover as a user would and leaves it open, which later checks rely on. The
    // code field exists for typing only after the two disclosing clicks.
    void signInByPastedCode()
    {
        auto *popover = open();
        ASSERT_NE(popover, nullptr);
        test::click(findWidget(popover, "otherSignInOptionsDisclosure"));
        test::click(findWidget(popover, "connectionCodeButton"));
        test::type(findWidget<QLineEdit>(popover, "connectionCodeField"),
                   QString::fromLatin1(test::CreditsServiceFixture::acceptedCode));
        test::click(findWidget(popover, "saveConnectionCodeButton"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return service.store().isSignedIn(); }, 10000));
        QTest::qWait(0); // the views hear of it on the next turn
    }
    void refresh()
    {
        bool done = false;
        service.store().refresh([&] { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
        QTest::qWait(0); // the views hear of it on the next turn
    }
    // A text may be held by either kind of widget, so both are tried before the name is reported
    // as missing.
    static QString text(QWidget *root, const char *name)
    {
        if (auto *label = findWidget<QLabel>(root, name)) {
            return label->text();
        }
        if (auto *line = findWidget<VornTextLine>(root, name)) {
            return line->text();
        }
        return QStringLiteral("<none: %1>").arg(name);
    }
    static bool visible(QWidget *root, const char *name)
    {
        auto *widget = findWidget(root, name);
        return widget != nullptr && widget->isVisibleTo(root);
    }

    // The order of these members matters. The application comes first because the window is a
    // widget, and the language is set before the pill reads it. Destruction runs backwards, so the
    // window takes the pill with it while the service and its store still exist.
    test::OffscreenApp app;
    test::ScopedLanguageEnvironment language{std::string("en")};
    test::CreditsServiceFixture service;
    QWidget window;
    VornCreditsHeaderPill *pill = nullptr;
};

TEST_F(CreditsPill, SignedOutItReadsCreditsWithTheMutedDot)
{
    show();
    EXPECT_EQ(pill->text(), QStringLiteral("Credits"));
    EXPECT_EQ(pill->dotColor(), VornGlassTokens::textMuted());
    // The portal's address is only the built-in placeholder: it is never named.
    EXPECT_EQ(pill->toolTip(), QStringLiteral("Connect your shared credits wallet"));
    EXPECT_FALSE(VornCreditsHeaderPill::showsAlert(service.store()));

    auto *popover = open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    EXPECT_TRUE(pill->uiState().isPopoverPresented());
    EXPECT_EQ(popover->width(), VornCreditsWalletPopover::popoverWidth);
    // The popover is a window of its own, so the pill's lower edge is turned into screen
    // coordinates before the two are compared.
    EXPECT_GE(popover->geometry().top(), pill->mapToGlobal(QPoint(0, pill->height())).y()) << "below the pill";
    EXPECT_FALSE(visible(popover, "walletSignedIn"));
    EXPECT_TRUE(text(popover, "walletConnectText").startsWith(QStringLiteral("Connect your HalvanOn account once")));
    EXPECT_FALSE(text(popover, "walletConnectText").contains(QStringLiteral(".invalid")));
    EXPECT_TRUE(visible(popover, "creditsAuthBlock"));
    EXPECT_FALSE(visible(popover, "signedOutTopUpButton")) << "no portal to top up in";
    EXPECT_FALSE(visible(popover, "signedOutManagePortalButton"));
    // Called on the store directly, since the wallet offers no button for it here: the store
    // itself has to refuse the placeholder.
    service.store().openBudgetsPage(VornLanguage::en);
    EXPECT_TRUE(service.opened().empty()) << "a placeholder address is never opened";
}

// What opens inside the wallet gets its room: the popover is never shorter than its content.
TEST_F(CreditsPill, TheWalletGrowsWithADeviceSignInAndItsOptions)
{
    show();
    auto *popover = open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    // Asks the layout what its content needs at the present width, as wrapped text gets taller
    // when it has less room.
    const auto fits = [&] {
        QLayout *content = popover->layout();
        return popover->height() >= content->totalHeightForWidth(popover->width());
    };
    test::click(findWidget(popover, "otherSignInOptionsDisclosure"));
    QTRY_VERIFY_WITH_TIMEOUT(fits(), 1000); // on the next turns, not on a later refresh of the store
    // Kept as the measure for both directions: the device code must make the popover taller than
    // this, and cancelling must bring it back to exactly this height.
    const int withOptions = popover->height();
    test::click(findWidget(popover, "deviceSignInButton"));
    QTRY_VERIFY_WITH_TIMEOUT(visible(popover, "deviceCodeRow"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(fits(), 1000); // on the next turns, not on a later refresh of the store
    EXPECT_GT(popover->height(), withOptions);
    auto *cancel = findWidget(popover, "cancelSignInButton");
    ASSERT_NE(cancel, nullptr);
    EXPECT_GE(cancel->height(), cancel->sizeHint().height()) << "the Cancel button is not squeezed";
    test::click(cancel);
    QTRY_VERIFY_WITH_TIMEOUT(!visible(popover, "deviceCodeRow"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(popover->height(), withOptions, 1000);
}

// A store whose account service has no address but the built-in placeholder.
TEST(CreditsWithoutAService, TheWalletSaysSoInBothLanguagesAndOffersNothingToOpen)
{
    test::OffscreenApp app;
    test::ScopedLanguageEnvironment language{std::string("en")};
    test::ScopedEnv gateway{VornCreditsGateway::gatewayURLEnvironmentVariable, std::nullopt};
    test::TempDir folder;
    test::ScopedEnv config{"XDG_CONFIG_HOME", (folder.path() / "config").string()}; // no saved address either
    // Has to come after the configuration folder is changed: defaults already loaded from another
    // folder could still supply an address.
    UserDefaults::resetStandard();
    // Declared before the store because the opener below refers to it, so it must be the last of
    // the two to go. Recording the address here also keeps the test from starting a real browser.
    std::vector<std::string> opened;
    auto environment = VornCreditsAccountStore::Environment::system();
    environment.openURL = [&](const std::string &url) {
        opened.push_back(url);
        return true;
    };
    VornCreditsAccountStore store(std::make_shared<VornCreditsAccountManager>(folder.path() / "account"), environment);
    // The rest means nothing if an address was found after all, so the test stops here in that
    // case.
    ASSERT_FALSE(store.isServiceConfigured());

    QWidget window;
    auto *row = new QHBoxLayout(&window);
    auto *pill = new VornCreditsHeaderPill(store, VornGlassTokens::accentCyan(), std::nullopt, &window);
    row->addWidget(pill);
    window.resize(600, 60);
    ASSERT_TRUE(test::showAndWait(window));
    EXPECT_EQ(pill->toolTip(), QStringLiteral("The credits account has no service address configured"));
    test::click(pill);
    auto *popover = pill->popover();
    ASSERT_NE(popover, nullptr);
    // Looks the widget up at each call and takes whichever kind bears the name, so it also gives
    // the new words after the language change.
    const auto connectText = [&] {
        return findWidget<VornTextLine>(popover, "walletConnectText") != nullptr
                   ? findWidget<VornTextLine>(popover, "walletConnectText")->text()
                   : findWidget<QLabel>(popover, "walletConnectText")->text();
    };
    EXPECT_TRUE(connectText().startsWith(QStringLiteral("No address is configured for the HalvanOn credits account.")));
    EXPECT_TRUE(connectText().contains(QStringLiteral("HALVANON_API_URL")));
    EXPECT_FALSE(connectText().contains(QStringLiteral(".invalid")));
    // A button may be left out or merely hidden; either way there is nothing for the user to
    // press.
    for (const char *name : {"signedOutTopUpButton", "signedOutManagePortalButton", "browserSignInButton"}) {
        auto *widget = findWidget(popover, name);
        EXPECT_TRUE(widget == nullptr || !widget->isVisibleTo(popover)) << name;
    }
    store.openTopUpPage(VornLanguage::en);
    EXPECT_TRUE(opened.empty());

    pill->setLanguage(VornLanguage::tr);
    EXPECT_TRUE(connectText().startsWith(QStringLiteral("HalvanOn kredi hesabı için bir adres ayarlanmamış.")));
    EXPECT_TRUE(connectText().contains(QStringLiteral("HALVANON_API_URL")));
    popover->hide();
    // Drops the defaults that were read from the temporary folder, so that later tests do not
    // inherit them.
    UserDefaults::resetStandard();
}

TEST_F(CreditsPill, APastedCodeShowsTheBalanceAndTurkishFollowsWhileOpen)
{
    show();
    signInByPastedCode();
    // The pill and the wallet give the balance in whole credits, while the dollar line below has
    // cents. Both come from one amount, so they have to agree.
    EXPECT_EQ(pill->text(), QStringLiteral("12,346 cr"));
    EXPECT_EQ(pill->dotColor(), VornGlassTokens::success());
    EXPECT_EQ(pill->toolTip(), QStringLiteral("12,346 cr · ada@example.test"));
    EXPECT_FALSE(VornCreditsHeaderPill::showsAlert(service.store()));
    auto *popover = pill->popover();
    ASSERT_TRUE(popover->isVisible()) << "the sign-in happened inside it";
    QTRY_VERIFY_WITH_TIMEOUT(visible(popover, "walletSignedIn"), 5000);
    EXPECT_EQ(text(popover, "walletBalance"), QStringLiteral("12,346 cr"));
    EXPECT_EQ(text(popover, "walletDollars"), QStringLiteral("≈ $12.35"));
    EXPECT_EQ(text(popover, "walletEmail"), QStringLiteral("ada@example.test"));
    EXPECT_FALSE(visible(popover, "walletHeld"));
    EXPECT_FALSE(visible(popover, "walletConnectText"));
    EXPECT_TRUE(visible(popover, "switchAccountDisclosure"));

    // No one calls setLanguage here. The pill has no language of its own, so it must hear of the
    // change to the current one, and so must the open popover. Both hear of it later, hence the
    // waits.
    VornLanguage::setCurrent(VornLanguage::tr);
    QTRY_COMPARE_WITH_TIMEOUT(pill->text(), QStringLiteral("12.346 kr"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(text(popover, "walletBalance"), QStringLiteral("12.346 kr"), 5000);
    EXPECT_EQ(text(popover, "walletTitle"), QStringLiteral("HalvanOn Kredisi"));
    EXPECT_EQ(findWidget<QAbstractButton>(popover, "signOutButton")->text(), QStringLiteral("Çıkış"));
    EXPECT_TRUE(popover->isVisible());
    test::click(findWidget(popover, "topUpButton"));
    EXPECT_EQ(service.opened().back(), "https://account.example.test/kredi") << "the portal page in Turkish";
}

TEST_F(CreditsPill, SignOutAsksNothingAndBringsBackCredits)
{
    show();
    signInByPastedCode();
    test::click(findWidget(pill->popover(), "signOutButton"));
    // Signing out ends with a request to the service, so the pill is given time. The popover stays
    // open and turns back to its connecting text.
    QTRY_COMPARE_WITH_TIMEOUT(pill->text(), QStringLiteral("Credits"), 10000);
    EXPECT_EQ(service.manager().savedToken(), std::nullopt);
    EXPECT_EQ(service.requests("POST", "/v1/logout").size(), 1u);
    EXPECT_EQ(pill->dotColor(), VornGlassTokens::textMuted());
    EXPECT_TRUE(visible(pill->popover(), "walletConnectText"));
}

TEST_F(CreditsPill, AnOutsideClickOrEscapeClosesThePopoverAndClearsTheFlag)
{
    show();
    auto *popover = open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    // Qt hands a press anywhere else to the open pop-up, outside its rectangle.
    QTest::mouseClick(popover, Qt::LeftButton, {}, QPoint(-20, -20));
    QTRY_VERIFY_WITH_TIMEOUT(!popover->isVisible(), 5000);
    EXPECT_FALSE(pill->uiState().isPopoverPresented());

    // The same popover is shown again, so the pointer taken at the first opening still serves.
    open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    // A press on the pill itself closes the pop-up and is not handed on to reopen it.
    const QPoint onPill = popover->mapFromGlobal(pill->mapToGlobal(pill->rect().center()));
    QTest::mousePress(popover, Qt::LeftButton, {}, onPill);
    QTRY_VERIFY_WITH_TIMEOUT(!popover->isVisible(), 5000);
    EXPECT_TRUE(popover->testAttribute(Qt::WA_NoMouseReplay));
    EXPECT_FALSE(pill->uiState().isPopoverPresented());

    open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    QTest::keyClick(popover, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!popover->isVisible(), 5000);
    EXPECT_FALSE(pill->uiState().isPopoverPresented());

    // Keys go to the widget with the focus, and the popover had it until it was closed.
    pill->setFocus();
    QTest::keyClick(pill, Qt::Key_Space);
    EXPECT_TRUE(pill->uiState().isPopoverPresented()) << "the keyboard opens it too";
    QTest::keyClick(pill, Qt::Key_Return);
    EXPECT_TRUE(pill->uiState().isPopoverPresented()) << "Return presses nothing";
}

TEST_F(CreditsPill, HealthColoursTheDotTheBorderAndTheAlertMark)
{
    // Stored before the pill is shown, because showing it is what makes the store look for an
    // account.
    service.saveAcceptedToken();
    show(); // coming on screen loads the account another program connected
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.store().isSignedIn(); }, 10000));
    QTRY_COMPARE_WITH_TIMEOUT(pill->text(), QStringLiteral("12,346 cr"), 5000);

    struct Row {
        const char *name;
        std::function<void(VornCreditAccountProfile &)> change;
        QColor dot;
        bool alert;
        QString tooltip;
    };
    // The rows build on one another: each changes the profile that the row before it left, so the
    // order must be kept and each row undoes what it no longer wants. The tooltip has the e-mail
    // after the balance if there is one; without it, the first of the warnings takes its place.
    // The last row's 12,345,678 micros read as 12,346 credits, which is 1,000 micros to the
    // credit.
    const std::vector<Row> rows = {
        {"near a cap",
         [](VornCreditAccountProfile &profile) {
             // 8 of 10 is 0.8, just enough for the warning colour. Neither the nearLimit nor the
             // exceeded flag is set.
             VornAppBudgetStatus budget{"VornDB"};
             budget.dailyLimitCredits = 10;
             budget.spentTodayCredits = 8;
             profile.currentAppBudget = budget;
         },
         VornGlassTokens::warning(), true, QStringLiteral("12,346 cr · ada@example.test")},
        {"two warnings, no e-mail",
         [](VornCreditAccountProfile &profile) {
             // The budget goes, so the warning colour can come only from the two warnings.
             profile.currentAppBudget.reset();
             profile.email.reset();
             profile.budgetWarnings =
                 std::vector<VornBudgetWarning>{{"a", "info", std::nullopt, "First."}, {"b", "info", {}, "Second."}};
         },
         VornGlassTokens::warning(), true, QStringLiteral("12,346 cr — First.")},
        {"nothing left",
         [](VornCreditAccountProfile &profile) {
             // The warnings go and the e-mail returns, which leaves the empty balance as the only
             // cause for the danger colour.
             profile.budgetWarnings.reset();
             profile.email = "ada@example.test";
             profile.availableMicros = 0;
         },
         VornGlassTokens::danger(), true, QStringLiteral("0 cr · ada@example.test")},
        {"healthy again", [](VornCreditAccountProfile &profile) { profile.availableMicros = 12'345'678; },
         VornGlassTokens::success(), false, QStringLiteral("12,346 cr · ada@example.test")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        service.changeProfile(row.change);
        // The changed profile reaches the pill only by way of the store, and this also gives it
        // the turn it needs to redraw.
        refresh();
        EXPECT_EQ(pill->dotColor(), row.dot);
        EXPECT_EQ(VornCreditsHeaderPill::showsAlert(service.store()), row.alert);
        EXPECT_EQ(pill->toolTip(), row.tooltip);
    }
}

TEST_F(CreditsPill, TheWalletShowsHeldCreditsAndTheStoresError)
{
    // Set before the window is shown, so the first profile loaded already has these sums. With a
    // unit of 1, micros and credits are the same number: 1500 held reads 1,500. The dollars do not
    // depend on the unit, since 2,500,000 millionths are $2.50.
    service.changeProfile([](VornCreditAccountProfile &profile) {
        profile.heldMicros = 1500;
        profile.creditUnitMicros = 1; // a unit below 2 divides by 1
        profile.availableMicros = 2'500'000;
    });
    show();
    signInByPastedCode();
    auto *popover = pill->popover();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pill->text() == QStringLiteral("2,500,000 cr"); }, 10000));
    EXPECT_EQ(text(popover, "walletDollars"), QStringLiteral("≈ $2.50"));
    EXPECT_TRUE(visible(popover, "walletHeld"));
    EXPECT_EQ(text(popover, "walletHeld"), QStringLiteral("· Held: 1,500"));
    EXPECT_FALSE(visible(popover, "walletErrorBanner"));

    // Replaces the token behind the store's back, so nothing happens until the refresh button
    // makes the store use it. The service then refuses it, and the banner must repeat the store's
    // error word for word.
    service.manager().saveToken("a-token-the-service-refuses");
    test::click(findWidget(popover, "walletRefreshButton"));
    QTRY_VERIFY_WITH_TIMEOUT(visible(popover, "walletErrorBanner"), 10000);
    EXPECT_EQ(text(popover, "walletErrorText"), QString::fromStdString(*service.store().lastError()));
}

} // namespace
} // namespace vorn
