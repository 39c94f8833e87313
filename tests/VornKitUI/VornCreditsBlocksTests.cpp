/*
 * Drives the sign-in, spending and cap-editing blocks as a user would, with clicks and key strokes
 * on widgets found by object name, over one store per test. What the account service answers is
 * changed through the fixture; the store must then refresh, and the widgets follow on a later
 * turn, so such checks poll with a time limit. What a block does by itself, such as changing its
 * language or refusing a cap, is checked at once. The requests and opened pages that the fixture
 * records show what left the program.
 */
#include "VornKit/Localization/VornText.h"
#include "VornKit/UI/Credits/VornAppBudgetEditorBlock.h"
#include "VornKit/UI/Credits/VornAppBudgetSummaryBlock.h"
#include "VornKit/UI/Credits/VornBudgetEditorUIState.h"
#include "VornKit/UI/Credits/VornBudgetUsageRow.h"
#include "VornKit/UI/Credits/VornCompactProgressBar.h"
#include "VornKit/UI/Credits/VornCreditsAuthBlock.h"
#include "VornKit/UI/Credits/VornCreditsAuthUIState.h"
#include "VornKit/UI/Credits/VornCreditsStoreAdapter.h"
#include "VornKit/UI/Credits/VornCreditsWalletPopover.h"
#include "VornKit/UI/Glass/VornCapsuleLabel.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornPrimaryButton.h"

#include "support/gui/CreditsServiceFixture.h"
#include "support/gui/GuiTestApplication.h"
#include "support/gui/GuiTestHelpers.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn {
namespace {

using test::findWidget;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(VornBudgetUsageRowTest, AmountTextsPercentagesAndTints)
{
    struct Row {
        std::optional<double> cap;
        double spent;
        std::optional<double> reported;
        VornLanguage language;
        const char *text;
        double ratio;
        QColor tint;
    };
    const auto success = VornGlassTokens::success();
    const auto warning = VornGlassTokens::warning();
    const auto danger = VornGlassTokens::danger();
    // A reported ratio wins over spent / cap: 1 of 50 would be 2%, but the reported 12 gives
    // 1200%, shown as 999%. The tint turns to warning at 0.8 and is still success at 0.79. A
    // reported NaN is passed on as the ratio, yet reads 0% in the success tint. A cap that is
    // zero, negative or missing counts as no cap, with ratio 0.
    const std::vector<Row> rows = {
        {50, 12.5, std::nullopt, VornLanguage::en, "12.5 / 50 cr (25%)", 0.25, success},
        {50, 12.5, std::nullopt, VornLanguage::tr, "12,5 / 50 kr (25%)", 0.25, success},
        {50, 60, std::nullopt, VornLanguage::en, "60 / 50 cr (120%)", 1.2, danger},
        {50, 1, 12.0, VornLanguage::en, "1 / 50 cr (999%)", 12, danger},
        {50, 40, std::nullopt, VornLanguage::en, "40 / 50 cr (80%)", 0.8, warning},
        {100, 79, std::nullopt, VornLanguage::en, "79 / 100 cr (79%)", 0.79, success},
        {50, 0, nan, VornLanguage::en, "0 / 50 cr (0%)", nan, success},
        {0, 3, std::nullopt, VornLanguage::en, "3 cr · No cap", 0, success},
        {-5, 3, std::nullopt, VornLanguage::en, "3 cr · No cap", 0, success},
        {std::nullopt, 12.5, std::nullopt, VornLanguage::tr, "12,5 kr · Limitsiz", 0, success},
    };
    for (const auto &row : rows) {
        const VornBudgetUsageRow usage{row.cap, row.spent, row.reported};
        SCOPED_TRACE(row.text);
        EXPECT_EQ(usage.amountText(row.language), QString::fromUtf8(row.text));
        // NaN is unequal even to itself, so it needs a check of its own.
        if (std::isnan(row.ratio)) {
            EXPECT_TRUE(std::isnan(usage.ratio()));
        } else {
            EXPECT_DOUBLE_EQ(usage.ratio(), row.ratio);
        }
        EXPECT_EQ(VornBudgetUsageRow::tint(usage.ratio()), row.tint);
    }
}

TEST(VornBudgetUsageRowTest, PercentagesAreHeldBeforeTheyAreRounded)
{
    // The percentage is held to ±999 first and rounded after: 9.995 is 999.5%, which would round
    // to 1000 if the order were turned. Holding first also keeps huge ratios within the integer's
    // range, since -9.3e16 times 100 is below the smallest int64. Halves go away from zero, so
    // 0.125 gives 13 and -0.125 gives -13. NaN and both infinities give 0, not the limit.
    const std::vector<std::pair<double, std::int64_t>> rows = {
        {0.25, 25},  {1.2, 120},   {12, 999},       {9.99, 999}, {9.995, 999}, {0.125, 13}, {-0.125, -13}, {-0.004, 0},
        {-20, -999}, {1e300, 999}, {-9.3e16, -999}, {nan, 0},    {inf, 0},     {-inf, 0},   {0.8, 80},     {0.79, 79},
    };
    for (const auto &[ratio, percent] : rows) {
        EXPECT_EQ(VornBudgetUsageRow::percentage(ratio), percent) << ratio;
    }
    EXPECT_EQ(VornBudgetUsageRow::tint(0.8), VornGlassTokens::warning());
    EXPECT_EQ(VornBudgetUsageRow::tint(0.79), VornGlassTokens::success());
    EXPECT_EQ(VornBudgetUsageRow::tint(1), VornGlassTokens::danger());
}

// The blocks as a container shows them, over a real store and a fake account service.
class CreditsBlocks : public ::testing::Test {
protected:
    // Qt needs its application object before the first widget, so it is made here, ahead of any
    // test body.
    CreditsBlocks() { test::guiApplication(); }

    // Signs in without the interface: the accepted token is stored first, and the refresh then
    // finds it and loads the account. A failed ASSERT leaves only this helper, not the test that
    // called it, so the caller runs on.
    void signIn()
    {
        service.saveAcceptedToken();
        bool done = false;
        service.store().refresh([&] { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
        ASSERT_TRUE(service.store().isSignedIn());
    }
    // Returns once the store reports the refresh done. The blocks may not have redrawn by then,
    // which is why callers still poll the widgets they check.
    void refresh()
    {
        bool done = false;
        service.store().refresh([&] { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    }
    // Takes the widget and hands it back, so the caller stays its owner. It does not wait for the
    // window to be exposed; the checks here ask only whether a widget is hidden within its root.
    template <class Widget> std::unique_ptr<Widget> shown(std::unique_ptr<Widget> widget)
    {
        widget->resize(352, 420);
        widget->show();
        return widget;
    }
    // A missing label gives a text that names it, so a comparison fails with a readable message
    // and not with a null pointer.
    static QString labelText(QWidget *root, const char *name)
    {
        auto *label = findWidget<QLabel>(root, name);
        return label ? label->text() : QStringLiteral("<none: %1>").arg(name);
    }
    // Asks whether the widget would show if the root did, so the state of the window itself plays
    // no part. A widget that does not exist counts as not visible: an EXPECT_FALSE on this passes
    // for a misspelt name too.
    static bool visible(QWidget *root, const char *name)
    {
        auto *widget = findWidget(root, name);
        return widget != nullptr && widget->isVisibleTo(root);
    }

    // Blocks keep to this service's store, so it must outlive them. It does: they are locals of a
    // test or members of a derived fixture, and both are destroyed before the members of this
    // base.
    test::CreditsServiceFixture service;
};

TEST_F(CreditsBlocks, TheAdapterTellsEachFieldAndOneChangePerBurstUntilItGoes)
{
    // Built before the sign-in so that the spies hear the refresh from its very start.
    auto adapter = std::make_unique<VornCreditsStoreAdapter>(service.store());
    QSignalSpy fields(adapter.get(), &VornCreditsStoreAdapter::fieldChanged);
    QSignalSpy changes(adapter.get(), &VornCreditsStoreAdapter::changed);
    signIn();
    QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 2, 5000); // the refresh's start, then its outcome at once
    using Field = VornCreditsAccountStore::Field;
    std::vector<Field> heard;
    for (const auto &arguments : fields) {
        heard.push_back(arguments.at(0).value<Field>());
    }
    // The refreshing flag frames the burst: it is told first when the refresh begins and last when
    // it ends, so whoever hears the end already has the new profile.
    EXPECT_EQ(heard.front(), Field::isRefreshing);
    EXPECT_NE(std::find(heard.begin(), heard.end(), Field::profile), heard.end());
    EXPECT_EQ(heard.back(), Field::isRefreshing);

    adapter.reset(); // its observer goes with it: the next refresh reaches nothing of it
    refresh();
    EXPECT_TRUE(service.store().isSignedIn());
}

TEST_F(CreditsBlocks, APastedCodeTheServiceAcceptsSignsInAndFoldsTheBlock)
{
    auto block =
        shown(std::make_unique<VornCreditsAuthBlock>(service.store(), VornGlassTokens::accentCyan(), VornLanguage::en));
    EXPECT_FALSE(visible(block.get(), "switchAccountDisclosure"));
    EXPECT_FALSE(visible(block.get(), "otherSignInOptions"));
    // The code button sits among the other options and the field behind the code button, so the
    // two clicks must come in this order.
    test::click(findWidget(block.get(), "otherSignInOptionsDisclosure"));
    test::click(findWidget(block.get(), "connectionCodeButton"));
    auto *field = findWidget<QLineEdit>(block.get(), "connectionCodeField");
    auto *save = findWidget<QAbstractButton>(block.get(), "saveConnectionCodeButton");
    ASSERT_TRUE(field && save && field->isVisibleTo(block.get()));
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(field->placeholderText().contains(QStringLiteral("connection code")));

    test::type(field, QStringLiteral("  \t "));
    EXPECT_FALSE(save->isEnabled()) << "white space alone is no code";
    field->clear();
    test::type(field, QStringLiteral("wrong-code"));
    EXPECT_TRUE(save->isEnabled());
    // Return is pressed before the button is clicked so that the request count below can tell them
    // apart: had Return submitted the code as well, the service would have seen two requests and
    // not one.
    QTest::keyClick(field, Qt::Key_Return);
    test::click(save);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.store().lastError().has_value(); }, 10000));
    EXPECT_FALSE(service.store().isSignedIn());
    EXPECT_EQ(field->text(), QStringLiteral("wrong-code")) << "a refused code stays to be corrected";
    EXPECT_TRUE(field->isVisibleTo(block.get()));
    EXPECT_EQ(service.requests("GET", "/v1/me").size(), 1u) << "Return pressed nothing";

    field->clear();
    // The blanks around the code must be trimmed before it is sent and stored: the saved token is
    // compared with the bare code.
    test::type(field, QStringLiteral("  ") + test::CreditsServiceFixture::acceptedCode + QStringLiteral(" "));
    test::click(save);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.store().isSignedIn(); }, 10000));
    EXPECT_EQ(service.manager().savedToken(), test::CreditsServiceFixture::acceptedCode);
    // The store is signed in before the block has heard of it, so the folding is waited for. Once
    // folded, the typed code must be gone from the state as well as from view.
    QTRY_VERIFY_WITH_TIMEOUT(!block->uiState().showManualToken(), 5000);
    EXPECT_TRUE(block->uiState().manualTokenInput().isEmpty());
    EXPECT_FALSE(block->uiState().showOtherOptions());
    QTRY_VERIFY_WITH_TIMEOUT(visible(block.get(), "switchAccountDisclosure"), 5000);
    EXPECT_FALSE(visible(block.get(), "browserSignInButton"));

    test::click(findWidget(block.get(), "switchAccountDisclosure"));
    EXPECT_TRUE(visible(block.get(), "browserSignInButton")) << "another account can be connected";
}

TEST_F(CreditsBlocks, DeviceSignInShowsTheCodeCopiesItAndOpensOnlySafePages)
{
    auto block =
        shown(std::make_unique<VornCreditsAuthBlock>(service.store(), VornGlassTokens::accentCyan(), VornLanguage::en));
    test::click(findWidget(block.get(), "otherSignInOptionsDisclosure"));
    test::click(findWidget(block.get(), "deviceSignInButton"));
    QTRY_VERIFY_WITH_TIMEOUT(visible(block.get(), "deviceCodeRow"), 10000);
    EXPECT_EQ(findWidget<VornCapsuleLabel>(block.get(), "deviceUserCode")->text(), QStringLiteral("WXYZ-2481"));
    EXPECT_EQ(labelText(block.get(), "signInWaitingText"), QStringLiteral("Waiting for device approval in browser…"));
    // While one sign-in waits, neither of the two that use a browser can be started, but pasting a
    // code stays open as another way in.
    EXPECT_FALSE(findWidget(block.get(), "deviceSignInButton")->isEnabled());
    EXPECT_FALSE(findWidget(block.get(), "browserSignInButton")->isEnabled());
    EXPECT_TRUE(findWidget(block.get(), "connectionCodeButton")->isEnabled());
    EXPECT_FALSE(visible(block.get(), "openBrowserButton"));

    auto *copy = findWidget<QAbstractButton>(block.get(), "copyDeviceCodeButton");
    EXPECT_EQ(copy->text(), QStringLiteral("Copy"));
    test::click(copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("WXYZ-2481"));
    EXPECT_EQ(copy->text(), QStringLiteral("Copied"));

    ASSERT_TRUE(visible(block.get(), "openVerificationButton"));
    // Counted before the click, so that the page opened by the store cannot be taken for the one
    // the button opens.
    const auto before = service.opened().size(); // the store itself opens the page once
    test::click(findWidget(block.get(), "openVerificationButton"));
    ASSERT_EQ(service.opened().size(), before + 1);
    EXPECT_EQ(service.opened().back(), "https://account.example.test/device?code=WXYZ-2481");

    test::click(findWidget(block.get(), "cancelSignInButton"));
    // The store drops the sign-in within the click itself, while the block hides its rows on a
    // later turn; only the second needs waiting for.
    EXPECT_FALSE(service.store().isSigningIn());
    QTRY_VERIFY_WITH_TIMEOUT(!visible(block.get(), "deviceCodeRow"), 5000);
    EXPECT_FALSE(visible(block.get(), "signInWaitingRow"));
    EXPECT_EQ(service.store().lastError(), std::nullopt) << "a cancel is no failure";
    EXPECT_EQ(copy->text(), QStringLiteral("Copied")) << "for as long as the block lives";
}

TEST_F(CreditsBlocks, ABrowserSignInWaitsWithItsPageAndCancelsCleanly)
{
    auto block =
        shown(std::make_unique<VornCreditsAuthBlock>(service.store(), VornGlassTokens::accentCyan(), VornLanguage::en));
    auto *browser = findWidget<VornPrimaryButton>(block.get(), "browserSignInButton");
    EXPECT_EQ(browser->symbol(), QStringLiteral("safari"));
    test::click(browser);
    QTRY_VERIFY_WITH_TIMEOUT(visible(block.get(), "openBrowserButton"), 10000);
    EXPECT_FALSE(browser->isEnabled());
    EXPECT_EQ(browser->symbol(), QStringLiteral("rays")) << "busy while the browser sign-in runs";
    EXPECT_EQ(labelText(block.get(), "signInWaitingText"), QStringLiteral("Complete sign-in in your browser…"));
    // At the wallet's width the waiting words are given every line they wrap to, in either language.
    block->resize(VornCreditsWalletPopover::popoverWidth - 2 * VornGlassMetrics::spacing2xl, block->height());
    auto *waiting = findWidget<QLabel>(block.get(), "signInWaitingText");
    // The first test asks for room for all wrapped lines. heightForWidth is -1 for a label whose
    // height does not depend on its width, which any height would satisfy, so the second asks for
    // at least one line of text.
    const auto whole = [&] {
        return waiting->height() >= waiting->heightForWidth(waiting->width()) &&
               waiting->height() >= waiting->fontMetrics().height();
    };
    QTRY_VERIFY_WITH_TIMEOUT(whole(), 5000);
    // The Turkish words can wrap to another number of lines, so the height has to be worked out
    // again at the same width.
    block->setLanguage(VornLanguage::tr);
    EXPECT_EQ(labelText(block.get(), "signInWaitingText"), QStringLiteral("Tarayıcıda oturum açmayı tamamlayın…"));
    QTRY_VERIFY_WITH_TIMEOUT(whole(), 5000);
    block->setLanguage(VornLanguage::en);
    // Read while the sign-in is still waiting, since it is the pending address that the button
    // must open.
    const auto page = service.store().pendingConnectURL();
    ASSERT_TRUE(page.has_value());
    test::click(findWidget(block.get(), "openBrowserButton"));
    EXPECT_EQ(service.opened().back(), *page);
    EXPECT_TRUE(VornCreditsAccountStore::canOpenServiceURL(*page));

    test::click(findWidget(block.get(), "cancelSignInButton"));
    QTRY_VERIFY_WITH_TIMEOUT(!visible(block.get(), "signInWaitingRow"), 5000);
    EXPECT_TRUE(browser->isEnabled());
    EXPECT_EQ(browser->symbol(), QStringLiteral("safari"));
    EXPECT_EQ(service.store().lastError(), std::nullopt);
}

TEST_F(CreditsBlocks, AVerificationAddressTheOpenerRefusesGetsNoButton)
{
    struct Row {
        const char *complete;
        const char *plain;
        std::optional<std::string> opens;
    };
    // The complete address is preferred and the plain one is the fallback. In the first two rows
    // both are refused, the second one's plain address for being http and not https, so no button
    // appears. In the third only the complete one is refused, and the button opens the plain one.
    const std::vector<Row> rows = {
        {"file:///etc/passwd", "file:///etc/passwd", std::nullopt},
        {"javascript:alert(1)", "http://account.example.test/device", std::nullopt},
        {"file:///etc/passwd", "https://account.example.test/device", "https://account.example.test/device"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.complete + std::string(" / ") + row.plain);
        service.changeDeviceStart([&](VornDeviceSignInStart &start) {
            start.verificationURIComplete = row.complete;
            start.verificationURI = row.plain;
        });
        auto block = shown(
            std::make_unique<VornCreditsAuthBlock>(service.store(), VornGlassTokens::accentCyan(), VornLanguage::en));
        // Started on the store and not by a click: the block has to show a sign-in that it did not
        // begin itself.
        service.store().startDeviceSignIn();
        QTRY_VERIFY_WITH_TIMEOUT(visible(block.get(), "deviceCodeRow"), 10000);
        EXPECT_EQ(visible(block.get(), "openVerificationButton"), row.opens.has_value());
        if (row.opens) {
            test::click(findWidget(block.get(), "openVerificationButton"));
            EXPECT_EQ(service.opened().back(), *row.opens);
        }
        // Goes through everything opened so far, not just the last page, because the store opens a
        // page of its own accord when a device sign-in starts.
        for (const auto &url : service.opened()) {
            EXPECT_TRUE(url.rfind("https://", 0) == 0) << url;
        }
        // The rows share one store, so this sign-in must end before the next row starts another
        // with changed addresses.
        service.store().cancelPendingSignIn();
    }
}

TEST_F(CreditsBlocks, TheBlockReadsInTurkish)
{
    auto block =
        shown(std::make_unique<VornCreditsAuthBlock>(service.store(), VornGlassTokens::accentCyan(), VornLanguage::tr));
    EXPECT_EQ(findWidget<QAbstractButton>(block.get(), "browserSignInButton")->text(),
              QStringLiteral("Tarayıcı Üzerinden Giriş Yap ↗"));
    // Changes the words of the widgets in place, with no event loop turn needed before they can be
    // read.
    block->setLanguage(VornLanguage::en);
    EXPECT_EQ(findWidget<QAbstractButton>(block.get(), "browserSignInButton")->text(),
              QStringLiteral("Sign In via Browser ↗"));
}

TEST_F(CreditsBlocks, TheSummaryShowsTheProgramsSpendingBadgesAndWarnings)
{
    auto summary = shown(std::make_unique<VornAppBudgetSummaryBlock>(service.store(), VornLanguage::en));
    signIn();
    const QString app = QString::fromStdString(service.store().currentAppName());
    QTRY_COMPARE_WITH_TIMEOUT(labelText(summary.get(), "noBudgetText"),
                              QStringLiteral("No spending cap configured for ") + app + QStringLiteral(" yet."), 5000);
    EXPECT_FALSE(visible(summary.get(), "todayUsage"));

    // This alters only what the service will answer. The summary shows nothing of it until the
    // refresh below has brought the new profile into the store.
    service.changeProfile([](VornCreditAccountProfile &profile) {
        VornAppBudgetStatus budget{"VornDB"};
        budget.dailyLimitCredits = 50;
        budget.spentTodayCredits = 12.5;
        // A cap of zero is no cap: the month row then gives the bare sum, 30 cr, and has no bar,
        // for there is nothing to measure against.
        budget.monthlyLimitCredits = 0;
        budget.spentMonthCredits = 30;
        // Both flags are set at once to show which of them decides the badge.
        budget.nearLimit = true;
        budget.exceeded = true;
        profile.currentAppBudget = budget;
        // The second warning has an empty severity and names no program; it must get a row all the
        // same.
        profile.budgetWarnings = std::vector<VornBudgetWarning>{{"cap", "CRITICAL", "VornDB", "Daily cap reached."},
                                                                {"balance", "", std::nullopt, "Balance is low."}};
    });
    refresh();
    QTRY_COMPARE_WITH_TIMEOUT(labelText(summary.get(), "appBudgetTitle"), QStringLiteral("VornDB Spending"), 5000);
    EXPECT_EQ(labelText(summary.get(), "todayUsageAmount"), QStringLiteral("12.5 / 50 cr (25%)"));
    EXPECT_EQ(labelText(summary.get(), "monthUsageAmount"), QStringLiteral("30 cr · No cap"));
    EXPECT_TRUE(visible(summary.get(), "todayUsageBar"));
    EXPECT_FALSE(visible(summary.get(), "monthUsageBar"));
    EXPECT_EQ(findWidget<VornCompactProgressBar>(summary.get(), "todayUsageBar")->tint(), VornGlassTokens::success());
    auto *badge = findWidget<VornCapsuleLabel>(summary.get(), "appBudgetBadge");
    EXPECT_EQ(badge->text(), QStringLiteral("Cap Reached")) << "exceeded wins over near";
    EXPECT_EQ(badge->look().textColor, VornGlassTokens::danger());
    // Both rows bear the same object name, so they are collected as a list and each label is then
    // looked up within its own row.
    const auto warnings = summary->findChildren<QWidget *>("budgetWarningRow");
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_EQ(labelText(warnings[0], "budgetWarningMessage"), QStringLiteral("Daily cap reached."));
    EXPECT_FALSE(visible(summary.get(), "noBudgetText"));

    summary->setLanguage(VornLanguage::tr);
    EXPECT_EQ(labelText(summary.get(), "appBudgetTitle"), QStringLiteral("VornDB Harcaması"));
    EXPECT_EQ(labelText(summary.get(), "todayUsageAmount"), QStringLiteral("12,5 / 50 kr (25%)"));
    EXPECT_EQ(badge->text(), QStringLiteral("Limit Doldu"));
}

// Starts each test signed in, with a daily cap of 50 and a monthly cap of 2.5, and with the editor
// already unfolded and its fields filled from them.
class CapEditor : public CreditsBlocks {
protected:
    void SetUp() override
    {
        // The caps must be in the profile before the sign-in loads it, because the fields are
        // filled from the store when the editor is opened.
        service.changeProfile([](VornCreditAccountProfile &profile) {
            VornAppBudgetStatus budget{"VornDB"};
            budget.dailyLimitCredits = 50;
            budget.monthlyLimitCredits = 2.5;
            profile.currentAppBudget = budget;
        });
        signIn();
        editor = shown(std::make_unique<VornAppBudgetEditorBlock>(service.store(), VornLanguage::en));
        test::click(findWidget(editor.get(), "appBudgetEditorDisclosure"));
        daily = findWidget<QLineEdit>(editor.get(), "dailyCapField");
        monthly = findWidget<QLineEdit>(editor.get(), "monthlyCapField");
        save = findWidget<QAbstractButton>(editor.get(), "saveCapsButton");
    }
    // Empties the field by key strokes and then types, so the editor sees the same edits as from a
    // user and not a text set by the program.
    void retype(QLineEdit *field, const QString &text)
    {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        test::type(field, text);
    }

    std::unique_ptr<VornAppBudgetEditorBlock> editor;
    // These three belong to the editor as its children and are good only as long as it lives. They
    // stay null until SetUp has found them.
    QLineEdit *daily = nullptr;
    QLineEdit *monthly = nullptr;
    QAbstractButton *save = nullptr;
};

TEST_F(CapEditor, OpeningFillsTheFieldsFromTheStore)
{
    EXPECT_TRUE(visible(editor.get(), "appBudgetEditorPanel"));
    EXPECT_EQ(daily->text(), QStringLiteral("50"));
    EXPECT_EQ(monthly->text(), QStringLiteral("2.50"));
    EXPECT_EQ(daily->placeholderText(), QStringLiteral("Unlimited"));
    EXPECT_TRUE(visible(editor.get(), "clearCapsButton"));
}

TEST_F(CapEditor, ADecimalCommaReachesTheServiceAsANumber)
{
    retype(daily, QStringLiteral("12,5"));
    retype(monthly, QStringLiteral(" 1 000 "));
    QTest::keyClick(daily, Qt::Key_Return);
    EXPECT_TRUE(service.requests("PUT", "/v1/app-budgets").empty()) << "Return presses no button";
    test::click(save);
    QTRY_COMPARE_WITH_TIMEOUT(labelText(editor.get(), "appBudgetEditorMessage"), QStringLiteral("App limits updated."),
                              10000);
    // Read only after the success message has appeared, so the request has been answered and is on
    // record.
    const auto sent = service.requests("PUT", "/v1/app-budgets");
    ASSERT_EQ(sent.size(), 1u);
    const auto body = nlohmann::json::parse(sent[0].body);
    // Compared as a JSON number: 12,5 has to leave as 12.5, not as the typed text. In the same way
    // the typed 1 000 leaves as 1000.
    EXPECT_EQ(body.at("daily_limit_credits"), 12.5);
    EXPECT_EQ(body.at("monthly_limit_credits"), 1000);
    EXPECT_EQ(service.store().currentAppBudget()->dailyLimitCredits, 12.5);
}

TEST_F(CapEditor, InvalidCapsShowTheRuleAndSendNothing)
{
    for (const char *typed : {"-3", "abc", "1.000,5", "inf", "0x1p3"}) {
        SCOPED_TRACE(typed);
        retype(daily, QString::fromUtf8(typed));
        // The refusal is decided in the block before anything is sent, so the message is there as
        // soon as the click returns and needs no polling.
        test::click(save);
        EXPECT_EQ(labelText(editor.get(), "appBudgetEditorMessage"),
                  QStringLiteral("Enter valid non-negative numbers (or leave blank for unlimited)."));
        EXPECT_EQ(findWidget<QLabel>(editor.get(), "appBudgetEditorMessage")->palette().color(QPalette::WindowText),
                  VornGlassTokens::danger());
    }
    // Asked once after the loop, so a request sent for any of the five texts would show here.
    EXPECT_TRUE(service.requests("PUT", "/v1/app-budgets").empty());
    EXPECT_EQ(daily->text(), QStringLiteral("0x1p3")) << "the field keeps what was typed";
}

TEST_F(CapEditor, ClearRemovesTheCapsAndSaysSo)
{
    test::click(findWidget(editor.get(), "clearCapsButton"));
    QTRY_COMPARE_WITH_TIMEOUT(labelText(editor.get(), "appBudgetEditorMessage"), QStringLiteral("Caps removed."),
                              10000);
    // Clearing both caps takes a single DELETE, not one for each period.
    EXPECT_EQ(service.requests("DELETE", "/v1/app-budgets/").size(), 1u);
    EXPECT_TRUE(daily->text().isEmpty());
    EXPECT_TRUE(monthly->text().isEmpty());
    // With the caps gone there is nothing left to clear, so the button goes too, once the store's
    // new state has reached the editor.
    QTRY_VERIFY_WITH_TIMEOUT(!visible(editor.get(), "clearCapsButton"), 5000);

    // The message is already on screen and must be worded anew, so the editor has to remember
    // which message it shows and not just its text.
    editor->setLanguage(VornLanguage::tr);
    EXPECT_EQ(labelText(editor.get(), "appBudgetEditorMessage"), QStringLiteral("Limitler kaldırıldı."));
    // SetUp's click unfolded the panel; a second one on the same widget folds it.
    test::click(findWidget(editor.get(), "appBudgetEditorDisclosure"));
    EXPECT_FALSE(visible(editor.get(), "appBudgetEditorPanel"));
}

} // namespace
} // namespace vorn
