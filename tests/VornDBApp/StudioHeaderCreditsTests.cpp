// The studio header's credits pill over the real view model, with the account store the AI part hands
// the views pointed at a fake account service.
#include "VornDB/StudioTestSupport.h"
#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/DBVisualStyle.h"
#include "VornDB/Views/MainDBStudioView.h"
#include "VornDBApp/GuiApplication.h"
#include "VornKit/AI/VornAIModelCatalogStore.h"
#include "VornKit/AI/VornAIModelRegistry.h"
#include "VornKit/UI/Credits/VornCreditsHeaderPill.h"
#include "VornKit/UI/Credits/VornCreditsHeaderPillUIState.h"
#include "VornKit/UI/Credits/VornCreditsWalletPopover.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "support/gui/CreditsServiceFixture.h"
#include "support/gui/GuiTestHelpers.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace vorndb::test {
namespace {

using vorn::test::findWidget;

// Sets the real header over a fake account service. Each test builds the view itself through
// showView, so it can save a token first and decide whether the pill finds an account when it
// appears.
class StudioHeaderCredits : public ::testing::Test {
protected:
    // The widgets' application comes first, before the view model asks for one.
    struct GuiFirst {
        GuiFirst() { ensureGuiApplication(); }
    };

    // Done before a view exists, so the header is built on the fake service's store from the
    // start.
    void SetUp() override { fixture.model->ai().useAccountStores(service.store(), catalog); }
    void TearDown() override
    {
        // The popover is reached through the pill, which goes away with the view, so it is hidden
        // first.
        if (auto *popover = pill() ? pill()->popover() : nullptr) {
            popover->hide();
        }
        view.reset();
    }
    void showView()
    {
        view = std::make_unique<MainDBStudioView>(*fixture.model, DBVisualStyle::accent());
        view->resize(1360, 860);
        ASSERT_TRUE(vorn::test::showAndWait(*view));
    }
    vorn::VornCreditsHeaderPill *pill() const
    {
        // Null until showView has run, which lets TearDown ask for the pill even if a test stopped
        // before that.
        return view ? findWidget<vorn::VornCreditsHeaderPill>(view.get(), "creditsHeaderPill") : nullptr;
    }

    // The order of these members matters. The application comes before the fixture's view model,
    // the catalog uses the fixture's folder, and the view comes last so that it would be destroyed
    // before what it reads.
    GuiFirst gui;
    StudioFixture fixture;
    vorn::test::CreditsServiceFixture service;
    vorn::VornAIModelCatalogStore catalog{std::make_shared<vorn::VornAIModelRegistry>(fixture.dir / "ai")};
    std::unique_ptr<MainDBStudioView> view;
};

TEST_F(StudioHeaderCredits, ThePillTakesThePlaceholdersPlaceAndReadsCredits)
{
    showView();
    EXPECT_EQ(findWidget(view.get(), "creditsPillPlaceholder"), nullptr);
    ASSERT_NE(pill(), nullptr);
    EXPECT_TRUE(pill()->isVisible());
    EXPECT_TRUE(findWidget(view.get(), "studioHeaderBar")->isAncestorOf(pill()));
    // No token was saved, so there is no balance to show: the pill has its plain word and a muted
    // dot.
    EXPECT_EQ(pill()->text(), QStringLiteral("Credits"));
    EXPECT_EQ(pill()->dotColor(), vorn::VornGlassTokens::textMuted());
}

TEST_F(StudioHeaderCredits, ComingOnScreenLoadsTheAccountOnceWhileItIsFresh)
{
    service.saveAcceptedToken(); // as another suite program leaves it
    showView();
    QTRY_COMPARE_WITH_TIMEOUT(pill()->text(), QStringLiteral("12,346 cr"), 10000);
    EXPECT_EQ(pill()->toolTip(), QStringLiteral("12,346 cr · ada@example.test"));
    // One request for both the pill's text and its tooltip.
    EXPECT_EQ(service.requests("GET", "/v1/me").size(), 1u);

    // Hiding and showing brings the pill on screen a second time, and the click below gives a
    // third occasion to load.
    view->hide();
    ASSERT_TRUE(vorn::test::showAndWait(*view));
    vorn::test::click(pill()); // the wallet's opening asks too
    ASSERT_NE(pill()->popover(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pill()->popover()));
    // Lets a refresh that was started come to its end, so its request would be in the count below.
    QTRY_VERIFY_WITH_TIMEOUT(!service.store().isRefreshing(), 5000);
    EXPECT_EQ(service.requests("GET", "/v1/me").size(), 1u) << "a fresh account is not loaded again";
}

TEST_F(StudioHeaderCredits, TheStudiosLanguageRelabelsThePillAndTheOpenWallet)
{
    service.saveAcceptedToken();
    showView();
    QTRY_COMPARE_WITH_TIMEOUT(pill()->text(), QStringLiteral("12,346 cr"), 10000);
    vorn::test::click(pill());
    auto *popover = pill()->popover();
    ASSERT_NE(popover, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));

    fixture.model->context().setLanguage(vorn::VornLanguage::tr);
    // The same balance, with the Turkish grouping dot in place of the comma and the Turkish unit.
    QTRY_COMPARE_WITH_TIMEOUT(pill()->text(), QStringLiteral("12.346 kr"), 5000);
    EXPECT_EQ(findWidget<QLabel>(popover, "walletBalance")->text(), QStringLiteral("12.346 kr"));
    EXPECT_EQ(findWidget<QLabel>(popover, "walletTitle")->text(), QStringLiteral("HalvanOn Kredisi"));
    // The pointer was taken before the change, so the wallet is relabelled while open, not closed
    // and built again.
    EXPECT_TRUE(popover->isVisible());
    EXPECT_TRUE(pill()->uiState().isPopoverPresented());
}

} // namespace
} // namespace vorndb::test
