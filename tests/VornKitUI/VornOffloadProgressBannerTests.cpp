/*
 * Tests the banner that reports a RAM offload in four steps: badge, step pills, percentage, byte
 * counts, detail text and the cancel and dismiss buttons. A progress value goes in through the
 * constructor or setProgress(), and the tests read the result from child widgets found by object
 * name, from static helpers and from rendered pixels. Completion, running and pressure together
 * decide the colours and which parts are visible. Most tests start from one running sample and
 * change only the fields they are about.
 */
#include "VornKit/UI/Glass/VornCapsuleLabel.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Suite/VornOffloadProgressBanner.h"
#include "VornKit/UI/Glass/VornTextLine.h"
#include "support/gui/GuiTestApplication.h"
#include "support/gui/GuiTestHelpers.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorn {
namespace {

using test::findWidget;
using Banner = VornOffloadProgressBanner;

// The base sample, at step 2 of 4. English and Turkish texts differ, so a test can tell which one
// the banner picked.
VornRAMOffloadLiveProgress running(std::int64_t step = 2, const char *pressure = "normal")
{
    VornRAMOffloadLiveProgress p;
    p.isRunning = true;
    p.stepIndex = step;
    p.totalSteps = 4;
    p.fractionCompleted = 0.42;
    p.phaseTitleEN = "Freezing idle apps";
    p.phaseTitleTR = "Boştaki uygulamalar donduruluyor";
    p.detailEN = "Paused 3 apps";
    p.detailTR = "3 uygulama duraklatıldı";
    p.allocatedBytes = 1'800'000'000;
    p.targetBytes = 4'000'000'000;
    p.livePressure = pressure;
    return p;
}

QString badgeText(Banner &banner)
{
    return findWidget<VornCapsuleLabel>(&banner, "offloadStepBadge")->text();
}

// The badge takes the banner's accent, so its colour stands for the accent in several tests.
QColor badgeColour(Banner &banner)
{
    return findWidget<VornCapsuleLabel>(&banner, "offloadStepBadge")->look().textColor;
}

// Asks whether the child would be visible if the banner were, so it also works on a banner that
// was never shown.
bool shown(Banner &banner, const char *name)
{
    return findWidget(&banner, QString::fromLatin1(name))->isVisibleTo(&banner);
}

TEST(VornOffloadProgressBanner, StepTwoOfFourRunsVioletWithOneStepDoneOneCurrentTwoPending)
{
    test::guiApplication();
    Banner banner(running(), VornLanguage::en);
    EXPECT_EQ(badgeText(banner), "STEP 2/4");
    EXPECT_EQ(badgeColour(banner), VornGlassTokens::accentViolet());
    EXPECT_EQ(findWidget<VornTextLine>(&banner, "offloadPercent")->color(), VornGlassTokens::accentViolet());
    struct Pill {
        Banner::StepState state;
        QString symbol;
        QColor colour;
        double fillOpacity;
        QString title;
    };
    const Pill pills[] = {
        {Banner::StepState::done, "checkmark.circle.fill", VornGlassTokens::success(), 0.14, "1. Measure RAM"},
        {Banner::StepState::current, "bolt.circle.fill", VornGlassTokens::accentViolet(), 0.22, "2. Freeze Idle Apps"},
        {Banner::StepState::pending, "circle", VornGlassTokens::textMuted(), 0.06, "3. Swap Wave"},
        {Banner::StepState::pending, "circle", VornGlassTokens::textMuted(), 0.06, "4. Release & Verify"},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i + 1);
        // Steps count from 1, as stepIndex does, while the array counts from 0.
        EXPECT_EQ(Banner::stepState(banner.progress(), i + 1), pills[i].state);
        const auto *pill = findWidget<VornCapsuleLabel>(&banner, QStringLiteral("offloadStep%1").arg(i + 1));
        EXPECT_EQ(pill->text(), pills[i].title);
        EXPECT_EQ(pill->look().symbol, pills[i].symbol);
        EXPECT_EQ(pill->look().textColor, pills[i].colour);
        // rgb() leaves the alpha out, so this compares the hue only and the opacity is checked on
        // its own next.
        EXPECT_EQ(pill->look().fill.rgb(), pills[i].colour.rgb());
        // The state's opacity applies over the colour's own (the muted text colour is half white).
        EXPECT_NEAR(pill->look().fill.alphaF(), pills[i].colour.alphaF() * pills[i].fillOpacity, 0.005);
        // The done and the current step, the first two here, are set in a heavier weight than the
        // pending ones.
        EXPECT_EQ(pill->look().font.weight(), i < 2 ? QFont::DemiBold : QFont::Normal);
    }
    // The banner itself is tinted violet: its border at 0.4 over the top edge.
    banner.resize(640, banner.sizeHint().height());
    QImage image(banner.size(), QImage::Format_ARGB32);
    // A transparent start makes the alpha read below the banner's own and not that of a backdrop.
    image.fill(Qt::transparent);
    banner.render(&image, {}, {}, QWidget::DrawChildren);
    // The middle of the top edge, well away from the rounded corners.
    const QColor edge = image.pixelColor(320, 0);
    // The border at 0.4 lies over a fill of 0.12: 0.4 + 0.6 * 0.12 = 0.472.
    EXPECT_NEAR(edge.alphaF(), 0.4 + 0.6 * 0.12, 0.02);
    EXPECT_NEAR(edge.redF(), VornGlassTokens::accentViolet().redF(), 0.02);
    EXPECT_NEAR(edge.blueF(), VornGlassTokens::accentViolet().blueF(), 0.02);
}

TEST(VornOffloadProgressBanner, AccentFollowsCompletionThenTheExactPressureWord)
{
    // Completed and critical at once, to show that completion is decided before pressure.
    auto done = running(2, "critical");
    done.isCompletedSummary = true;
    // The pressure word must match exactly: "Critical" with a capital falls back to violet, just
    // as an empty word does.
    const std::pair<VornRAMOffloadLiveProgress, QColor> cases[] = {
        {running(2, "critical"), VornGlassTokens::danger()},
        {running(2, "warning"), VornGlassTokens::warning()},
        {running(2, "Critical"), VornGlassTokens::accentViolet()},
        {running(2, ""), VornGlassTokens::accentViolet()},
        {done, VornGlassTokens::success()},
    };
    for (const auto &[progress, colour] : cases) {
        EXPECT_EQ(Banner::accentColor(progress), colour) << progress.livePressure;
    }
}

TEST(VornOffloadProgressBanner, ACompletedSummaryIsDoneEverywhereAndKeepsTheCurrentStepsStrongerFill)
{
    test::guiApplication();
    auto progress = running(2, "critical");
    progress.isCompletedSummary = true;
    Banner banner(progress, VornLanguage::en);
    EXPECT_EQ(badgeText(banner), "DONE");
    EXPECT_EQ(badgeColour(banner), VornGlassTokens::success());
    // Completion marks steps 3 and 4 as done as well, though the index still says 2. That index
    // survives only in the fill: 0.22 for step 2 and 0.14 for the others.
    for (int i = 1; i <= 4; ++i) {
        const auto *pill = findWidget<VornCapsuleLabel>(&banner, QStringLiteral("offloadStep%1").arg(i));
        EXPECT_EQ(pill->look().symbol, "checkmark.circle.fill") << i;
        EXPECT_EQ(pill->look().textColor, VornGlassTokens::success()) << i;
        EXPECT_NEAR(pill->look().fill.alphaF(), i == 2 ? 0.22 : 0.14, 0.005) << i;
    }
    banner.setLanguage(VornLanguage::tr);
    EXPECT_EQ(badgeText(banner), "TAMAMLANDI");
}

TEST(VornOffloadProgressBanner, PercentageRoundsHalvesAwayAndTheFillShowsAnyProgressAtSixPoints)
{
    test::guiApplication();
    struct Case {
        double fraction;
        QString percent;
        qreal fillOn300;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Text and bar treat the fraction differently. 0.004 reads 0%, yet its 1.2 points are raised
    // to the minimum of 6; 0.125 is 12.5, rounded to 13%. The text is not limited to 0 to 100 but
    // stops at the ends of a 32-bit integer, while the bar stays between 0 and the full track.
    // Not-a-number counts as zero in both.
    const Case cases[] = {
        {0.004, "0%", 6},
        {0.125, "13%", 37.5},
        {0, "0%", 0},
        {1, "100%", 300},
        {nan, "0%", 0},
        {-0.5, "-50%", 0},
        {1.5, "150%", 300},
        {inf, "2147483647%", 300},
        {1e300, "2147483647%", 300},
        {-inf, "-2147483648%", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fraction);
        EXPECT_EQ(Banner::percentText(c.fraction), c.percent);
        EXPECT_DOUBLE_EQ(Banner::fillWidth(c.fraction, 300), c.fillOn300);
        // The real banner draws every one of them: 14 points of padding each side leave a 300-point track.
        auto progress = running();
        progress.fractionCompleted = c.fraction;
        Banner banner(progress, VornLanguage::en);
        banner.setFixedWidth(328);
        // The bar's width depends on the laid-out size, so the banner has to be on screen before
        // progressFillWidth() is read.
        ASSERT_TRUE(test::showAndWait(banner));
        EXPECT_EQ(findWidget<VornTextLine>(&banner, "offloadPercent")->text(), c.percent);
        EXPECT_DOUBLE_EQ(banner.progressFillWidth(), c.fillOn300);
        EXPECT_EQ(test::imageProblem(test::grabImage(&banner)), "");
    }
}

TEST(VornOffloadProgressBanner, OffersCancelWhileRunningAndDismissAfterwardsOnlyWhenTheHostGaveThem)
{
    test::guiApplication();
    int cancels = 0;
    int dismissals = 0;
    // The two callbacks come in the order cancel, dismiss; each one given allows its button to
    // appear.
    Banner banner(
        running(), VornLanguage::en, false, [&] { ++cancels; }, [&] { ++dismissals; });
    ASSERT_TRUE(test::showAndWait(banner));
    EXPECT_TRUE(shown(banner, "offloadCancelButton"));
    EXPECT_FALSE(shown(banner, "offloadDismissButton"));
    EXPECT_TRUE(shown(banner, "offloadSpinner"));
    EXPECT_EQ(findWidget<QAbstractButton>(&banner, "offloadCancelButton")->text(), "Cancel");
    test::click(findWidget<QAbstractButton>(&banner, "offloadCancelButton"));
    EXPECT_EQ(cancels, 1);

    auto stopped = running(3, "warning");
    // Not running and not completed either: the third state, in which the banner shows the stopped
    // symbol in place of the spinner.
    stopped.isRunning = false;
    banner.setProgress(stopped);
    EXPECT_FALSE(shown(banner, "offloadCancelButton"));
    EXPECT_FALSE(shown(banner, "offloadSpinner"));
    EXPECT_TRUE(shown(banner, "offloadStoppedSymbol"));
    EXPECT_FALSE(shown(banner, "offloadBytes"));
    // A stopped banner keeps the colour of its pressure word, since only completion turns it
    // green.
    EXPECT_EQ(badgeColour(banner), VornGlassTokens::warning());
    EXPECT_EQ(Banner::stepState(stopped, 2), Banner::StepState::done);
    // Once stopped, the step it stood at goes back to pending, because only a running offload has
    // a current step. Steps before it remain done.
    EXPECT_EQ(Banner::stepState(stopped, 3), Banner::StepState::pending);
    auto *dismiss = findWidget<QAbstractButton>(&banner, "offloadDismissButton");
    ASSERT_TRUE(shown(banner, "offloadDismissButton"));
    EXPECT_EQ(dismiss->toolTip(), "Dismiss");
    EXPECT_EQ(dismiss->accessibleName(), "Dismiss");
    test::click(dismiss);
    EXPECT_EQ(dismissals, 1);

    // Taking the callback away hides the button at once, without waiting for the next progress.
    banner.setOnDismiss({});
    EXPECT_FALSE(shown(banner, "offloadDismissButton"));
    // Removed while the button is hidden anyway, so the running progress that follows must not
    // bring it back.
    banner.setOnCancel({});
    banner.setProgress(running());
    EXPECT_FALSE(shown(banner, "offloadCancelButton"));
    // Still one: neither the progress updates nor the removal of the callback may call it.
    EXPECT_EQ(cancels, 1);
}

TEST(VornOffloadProgressBanner, BytesShowOnlyWhileRunningTowardsAKnownTarget)
{
    test::guiApplication();
    Banner banner(running(), VornLanguage::en);
    EXPECT_TRUE(shown(banner, "offloadBytes"));
    // Gigabytes are decimal here: 1,800,000,000 bytes divided by 10^9 is 1.80, shown with two
    // decimals.
    EXPECT_EQ(findWidget<VornTextLine>(&banner, "offloadBytes")->text(), "1.80 GB / 4.00 GB");
    auto noTarget = running();
    // A target of zero means unknown, so the whole byte text goes and not only its second half.
    noTarget.targetBytes = 0;
    banner.setProgress(noTarget);
    EXPECT_FALSE(shown(banner, "offloadBytes"));
}

TEST(VornOffloadProgressBanner, InTurkishTheBadgeStepsAndTextsAreTurkish)
{
    test::guiApplication();
    Banner banner(running(), VornLanguage::tr, false, [] {});
    EXPECT_EQ(badgeText(banner), "ADIM 2/4");
    EXPECT_EQ(findWidget<VornTextLine>(&banner, "offloadPhaseTitle")->text(), "Boştaki uygulamalar donduruluyor");
    EXPECT_EQ(findWidget<VornTextLine>(&banner, "offloadDetail")->text(), "3 uygulama duraklatıldı");
    EXPECT_EQ(findWidget<QAbstractButton>(&banner, "offloadCancelButton")->text(), "İptal");
    const QString titles[] = {"1. Bellek Ölçümü", "2. Pasifleri Dondur", "3. Swap Dalgası", "4. İade & Sonuç"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(findWidget<VornCapsuleLabel>(&banner, QStringLiteral("offloadStep%1").arg(i + 1))->text(), titles[i]);
    }
}

TEST(VornOffloadProgressBanner, CompactDropsTheStepsAndLetsTheDetailWrapOnce)
{
    test::guiApplication();
    auto progress = running();
    // The line break in the text checks that breaks are turned into spaces before wrapping: the
    // first line must read on from "one by one" to "while".
    progress.detailEN = "Paused idle apps one by one\nwhile the swap wave moves cold pages out of memory, then "
                        "checks that pressure fell and releases what is left";
    Banner compact(progress, VornLanguage::en, true);
    Banner full(progress, VornLanguage::en, false);
    EXPECT_FALSE(shown(compact, "offloadSteps"));
    EXPECT_TRUE(shown(full, "offloadSteps"));
    auto *detail = findWidget<VornTextLine>(&compact, "offloadDetail");
    EXPECT_EQ(detail->maximumLines(), 2);
    // linesFor() wraps for the width it is given, so the compact banner needs no layout for this.
    EXPECT_EQ(detail->linesFor(200).size(), 2);
    // Text beyond the second line is cut, and the ellipsis marks the cut.
    EXPECT_TRUE(detail->linesFor(200).back().endsWith(QStringLiteral("…")));
    EXPECT_TRUE(detail->linesFor(200).front().startsWith(QStringLiteral("Paused idle apps one by one while")));
    // One unbroken word wraps as well, and no line runs past the width.
    progress.detailEN = std::string(400, 'x');
    compact.setProgress(progress);
    // The label found earlier is used again after setProgress(), which relies on the banner
    // updating its children and not replacing them.
    for (const auto &line : detail->linesFor(200)) {
        EXPECT_LE(QFontMetricsF(detail->font()).horizontalAdvance(line), 200);
    }
    // The full form has the steps below, so its detail stays on one line even for a text that
    // fills two in the compact form.
    EXPECT_EQ(findWidget<VornTextLine>(&full, "offloadDetail")->linesFor(200).size(), 1);

    // Both languages are emptied, so the detail has no text left to show and its row must
    // disappear.
    progress.detailEN.clear();
    progress.detailTR.clear();
    full.setProgress(progress);
    EXPECT_FALSE(shown(full, "offloadDetail"));
}

} // namespace
} // namespace vorn
