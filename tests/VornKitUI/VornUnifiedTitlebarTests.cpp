/*
 * Follows the room kept for the window's buttons from its calculation, through the observer that
 * measures a window and reports changes, to the header bars and sidebars that turn it into layout
 * margins. Those widgets start from default clearances of 93 and 37 and drop to 16 once their
 * window has been measured. The tests create OffscreenApp before any widget, since a QWidget needs
 * an application. Mouse tests also need the window shown and exposed.
 */
#include "OffscreenApp.h"

#include "VornKit/UI/Panels/VornTitlebarObserver.h"
#include "VornKit/UI/Panels/VornUnifiedHeaderBar.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <vector>

using vorn::VornTitlebarObserver;
using vorn::VornUnifiedHeaderBar;
using vorn::VornUnifiedTitlebarMetrics;
using vorn::test::OffscreenApp;

TEST(VornUnifiedTitlebarMetrics, CalculateFallsBackAndRoundsUp)
{
    struct Case {
        double maxX, centerY, bottomY;
        bool fullScreen;
        VornUnifiedTitlebarMetrics expected;
    };
    // Zero or negative measurements fall back to {93, 26, 23, 37}. Measured ones get 14 added and
    // are rounded up: 68.5 + 14 = 82.5 gives 83, and 33 + 14 gives 47. In full screen the
    // measurements do not matter and the margin of 16 applies.
    const std::vector<Case> cases = {
        {0, 0, 0, false, {93, 26, 23, 37, false}},      {-5, -1, -1, false, {93, 26, 23, 37, false}},
        {68.5, 20, 33, false, {83, 20, 33, 47, false}}, {68.5, 20, 33, true, {16, 26, 0, 16, true}},
        {0, 0, 0, true, {16, 26, 0, 16, true}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(VornUnifiedTitlebarMetrics::calculate(c.maxX, c.centerY, c.bottomY, c.fullScreen), c.expected)
            << c.maxX << " " << c.bottomY << " " << c.fullScreen;
    }
    // The fifth argument replaces the full-screen margin of 16 in both places where it appears.
    EXPECT_EQ(VornUnifiedTitlebarMetrics::calculate(0, 0, 0, true, 24),
              (VornUnifiedTitlebarMetrics{24, 26, 0, 24, true}));
    // Differs from the fallback above in the third value alone, 33 instead of 23.
    EXPECT_EQ(VornUnifiedTitlebarMetrics::environmentDefault(), (VornUnifiedTitlebarMetrics{93, 26, 33, 37, false}));
}

TEST(VornTitlebarObserver, MeasuresTheFullScreenValuesAndReportsOnlyChanges)
{
    OffscreenApp app;
    QWidget window;
    window.resize(640, 400);
    window.show();
    std::vector<VornUnifiedTitlebarMetrics> reports;
    VornTitlebarObserver observer;
    // Set before attach(), which measures at once; set later, it would miss the first report.
    observer.onMetricsChange = [&](const VornUnifiedTitlebarMetrics &metrics) { reports.push_back(metrics); };
    observer.attach(&window);
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports.front(), (VornUnifiedTitlebarMetrics{16, 26, 0, 16, false}));

    // Neither ten resizes nor attaching the same window again alters the measured values, so the
    // count has to stay at one.
    for (int step = 1; step <= 10; ++step) {
        window.resize(640 + step * 10, 400 + step * 5);
    }
    QCoreApplication::processEvents();
    observer.attach(&window);
    EXPECT_EQ(reports.size(), 1U);

    window.showFullScreen();
    // Going full screen changes nothing but the flag, and that alone is enough for a report. The
    // state may change through later events, hence the polling.
    QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 2U, 5000);
    EXPECT_EQ(reports.back(), (VornUnifiedTitlebarMetrics{16, 26, 0, 16, true}));
    window.showNormal();
    QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 3U, 5000);
    EXPECT_FALSE(reports.back().isFullScreen);
}

TEST(VornTitlebarObserver, DetachingStopsReportsAndTheLastReportSurvivesAReattach)
{
    OffscreenApp app;
    QWidget first;
    QWidget second;
    int reports = 0;
    VornTitlebarObserver observer;
    observer.onMetricsChange = [&](const VornUnifiedTitlebarMetrics &) { ++reports; };
    observer.attach(&first);
    ASSERT_EQ(reports, 1);

    // Attaching null detaches, so the full-screen change that follows on the old window must go
    // unreported.
    observer.attach(nullptr);
    EXPECT_EQ(observer.observedWindow(), nullptr);
    first.showFullScreen();
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, 1);

    observer.attach(&second); // measures the same as the last report
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(observer.observedWindow(), &second);
}

namespace {

// A window with a header bar holding one button, which counts window moves and clicks. The layouts
// hand the header and the button to the window, which deletes them. The handlers capture this, so
// the object has to stay where it was built.
struct HeaderWindow {
    QWidget window;
    VornUnifiedHeaderBar *header = new VornUnifiedHeaderBar(52, 14, 8, QColor(0, 0, 0, 61));
    QPushButton *button = new QPushButton(QStringLiteral("Run"));
    int moves = 0;
    int clicks = 0;

    HeaderWindow()
    {
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(header);
        column->addStretch();
        header->contentLayout()->addWidget(button);
        header->contentLayout()->addStretch();
        // The handler is given the top-level window, not the header itself.
        header->setMoveHandler([this](QWidget *moved) {
            EXPECT_EQ(moved, &window);
            ++moves;
        });
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        window.resize(600, 300);
    }

    // Events go to the native window, so Qt picks the widget under the point as it would for a
    // real mouse. windowHandle() is null until the window has been created natively, so show it
    // first. The short drag lets a release on the button still land inside it.
    void pressAndMove(QPoint at)
    {
        QWindow *handle = window.windowHandle();
        QTest::mousePress(handle, Qt::LeftButton, {}, at);
        QTest::mouseMove(handle, at + QPoint(6, 3));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, at + QPoint(6, 3));
    }
};

} // namespace

TEST(VornUnifiedHeaderBar, ClearsTheButtonsByTheWindowsMeasurement)
{
    OffscreenApp app;
    HeaderWindow shown;
    // The order is left, top, right, bottom: 93 is the default clearance, while 8 and 14 come from
    // the constructor.
    EXPECT_EQ(shown.header->contentLayout()->contentsMargins(), QMargins(93, 8, 14, 8));
    EXPECT_EQ(shown.header->minimumHeight(), 52);
    vorn::vornUnifiedTitlebarWindow(&shown.window);
    EXPECT_EQ(shown.header->contentLayout()->contentsMargins(), QMargins(16, 8, 14, 8));

    // A bar added after the measurement must take it over without another call.
    auto *later = new VornUnifiedHeaderBar(52, 14, 8, Qt::black);
    shown.window.layout()->addWidget(later);
    shown.window.show();
    EXPECT_EQ(later->metrics().leadingClearance, 16);
}

TEST(VornUnifiedHeaderBar, TheEmptyBackgroundMovesTheWindowAndItsButtonKeepsItsClick)
{
    OffscreenApp app;
    HeaderWindow shown;
    shown.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));

    // 30 pixels from the right edge lies in the stretch behind the button, where no child takes
    // the press.
    const QPoint empty = shown.header->mapTo(&shown.window, QPoint(shown.header->width() - 30, 20));
    shown.pressAndMove(empty);
    EXPECT_EQ(shown.moves, 1);

    const QPoint onButton = shown.button->mapTo(&shown.window, shown.button->rect().center());
    // The button takes this press, so the move count stays at one while the click is counted.
    shown.pressAndMove(onButton);
    EXPECT_EQ(shown.moves, 1);
    EXPECT_EQ(shown.clicks, 1);

    // A double click on the background toggles maximizing and must not be counted as a move.
    QTest::mouseDClick(shown.window.windowHandle(), Qt::LeftButton, {}, empty);
    QTRY_VERIFY_WITH_TIMEOUT(shown.window.isMaximized(), 5000);
    QTest::mouseDClick(shown.window.windowHandle(), Qt::LeftButton, {}, empty);
    QTRY_VERIFY_WITH_TIMEOUT(!shown.window.isMaximized(), 5000);
    EXPECT_EQ(shown.moves, 1);
}

TEST(VornUnifiedTitlebar, AWindowKeepsTheModeItWasConfiguredForAndAgainChangesNothing)
{
    OffscreenApp app;
    QWidget window;
    EXPECT_EQ(vorn::vornTitlebarMode(window), vorn::VornUnifiedTitlebarMode::unifiedHeader);
    vorn::vornConfigureUnifiedTitlebar(window, vorn::VornUnifiedTitlebarMode::fullHeightSidebar);
    EXPECT_EQ(vorn::vornTitlebarMode(window), vorn::VornUnifiedTitlebarMode::fullHeightSidebar);
    // Comparing the property names shows that a repeated configuration leaves no additional
    // properties on the window.
    const auto properties = window.dynamicPropertyNames();
    vorn::vornConfigureUnifiedTitlebar(window, vorn::VornUnifiedTitlebarMode::fullHeightSidebar);
    EXPECT_EQ(vorn::vornTitlebarMode(window), vorn::VornUnifiedTitlebarMode::fullHeightSidebar);
    EXPECT_EQ(window.dynamicPropertyNames(), properties);
    vorn::vornUnifiedTitlebarWindow(&window, 16, 14, vorn::VornUnifiedTitlebarMode::unifiedHeader);
    EXPECT_EQ(vorn::vornTitlebarMode(window), vorn::VornUnifiedTitlebarMode::unifiedHeader);
}

TEST(VornUnifiedTitlebar, ASidebarStartsBelowTheButtonsByTheWindowsMeasurementPlusItsExtra)
{
    OffscreenApp app;
    QWidget window;
    auto *sidebar = new QWidget(&window);
    // Distinct margins on the other sides reveal whether the clearance touches anything but the
    // top: 37 plus the extra 10 gives 47, while 3, 5 and 7 stay.
    sidebar->setContentsMargins(3, 0, 5, 7);
    vorn::vornSidebarTitlebarClearance(*sidebar, 10);
    // Before any measurement: the default clearance of 37.
    EXPECT_EQ(sidebar->contentsMargins(), QMargins(3, 47, 5, 7));
    // The sidebar registered earlier is updated by this call: 16 + 10 = 26.
    vorn::vornUnifiedTitlebarWindow(&window, 16, 14, vorn::VornUnifiedTitlebarMode::fullHeightSidebar);
    // The window manager draws the buttons outside: the clearance is the full-screen leading margin.
    EXPECT_EQ(sidebar->contentsMargins(), QMargins(3, 26, 5, 7));

    // Added after the measurement and without an extra, so it starts at 16 right away.
    auto *later = new QWidget(&window);
    vorn::vornSidebarTitlebarClearance(*later);
    EXPECT_EQ(later->contentsMargins().top(), 16);
}
