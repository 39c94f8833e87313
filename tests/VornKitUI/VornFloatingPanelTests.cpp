/*
 * Exercises a floating panel controller, a draggable panel and a tear-off drag region with real Qt
 * widgets, under an OffscreenApp that each widget test creates first. Two fixtures feed in mouse
 * input and record callbacks as strings in one vector, so a test can check both which callbacks
 * ran and in what order. DragPanel sends events to the window and supplies the screen pointer
 * itself, while TearOff sends events straight to the region at chosen global positions. Expected
 * positions are offsets from the press, so changing a fixture's geometry or starting pointer
 * changes them too.
 */
#include "OffscreenApp.h"

#include "VornKit/UI/Panels/VornFloatingPanelController.h"
#include "VornKit/UI/Panels/VornTearOffDragRegion.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <vector>

using vorn::VornDraggableFloatingPanel;
using vorn::VornFloatingPanelController;
using vorn::test::OffscreenApp;

TEST(VornFloatingPanelController, PlacesAboveTheMiddleButClearOfTheBottom)
{
    const QRectF visible(0, 0, 1440, 875); // a 1440 x 900 screen less a 25 high bar at the bottom
    // Horizontally centred: (1440 - 300) / 2 = 570. The vertical centre would be (875 - 200) / 2 =
    // 337.5, and the panel sits 40 above that.
    EXPECT_EQ(VornFloatingPanelController::centeredOrigin(visible, QSizeF(300, 200)), QPointF(570, 297.5));
    // Taller than the screen: 40 above centre would be -102.5, putting the bottom edge at 897.5,
    // past 875. At -149 the panel ends at 851, 24 clear of the bottom, and its top runs off
    // instead.
    EXPECT_EQ(VornFloatingPanelController::centeredOrigin(visible, QSizeF(300, 1000)), QPointF(570, -149));
    // A screen that does not start at zero adds its own origin: x is 1440 + 300, y is 30 + 50 - 40
    // = 40. The bottom limit, 730 - 24 - 600 = 106, is lower down and does not apply.
    EXPECT_EQ(VornFloatingPanelController::centeredOrigin(QRectF(1440, 30, 1000, 700), QSizeF(400, 600)),
              QPointF(1740, 40));
}

TEST(VornFloatingPanelController, ShowsOneReusedPanelAndReportsEachDismissal)
{
    OffscreenApp app;
    int dismissed = 0;
    VornFloatingPanelController controller(QSize(300, 200), false, [&] { ++dismissed; });
    // Hiding before the first show still reports a dismissal but builds no panel, so the counts
    // below start from one.
    controller.hide();
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(controller.panel(), nullptr);

    // Guarded pointer: it turns null when the label is destroyed, which shows below that replaced
    // content is deleted and not just hidden.
    QPointer<QLabel> first;
    controller.show(true, std::nullopt, [&] { return first = new QLabel(QStringLiteral("first")); });
    VornDraggableFloatingPanel *panel = controller.panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(controller.isVisible());
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(panel->windowType(), Qt::Tool);
    EXPECT_EQ(panel->size(), QSize(300, 200));
    const QRect available = panel->screen()->availableGeometry();
    const QPointF expected = VornFloatingPanelController::centeredOrigin(available, QSizeF(300, 200));
    EXPECT_EQ(panel->pos(), expected.toPoint());

    // A rectangle replaces the centred placement: the panel's top left goes to the rectangle's.
    // The old content must be gone when show returns, as no event loop runs before the check.
    controller.show(true, QRect(40, 50, 10, 10), [] { return new QLabel(QStringLiteral("second")); });
    EXPECT_EQ(controller.panel(), panel);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(panel->pos(), QPoint(40, 50));

    controller.toggle(true, std::nullopt, nullptr);
    EXPECT_FALSE(controller.isVisible());
    EXPECT_EQ(dismissed, 2);
    // Reopening with neither a rectangle nor a content factory keeps the last position instead of
    // centring again. It reports no dismissal either, as the count only moves from 2 to 3 on the
    // Escape below.
    controller.toggle(false, std::nullopt, nullptr);
    EXPECT_TRUE(controller.isVisible());
    EXPECT_EQ(panel->pos(), QPoint(40, 50));
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_FALSE(controller.isVisible());
    EXPECT_EQ(dismissed, 3);
}

namespace {

// A panel whose pointer position the test sets, with a button, a field and an empty background.
struct DragPanel {
    VornDraggableFloatingPanel panel;
    QPushButton *button = new QPushButton(QStringLiteral("Go"));
    QLineEdit *field = new QLineEdit;
    // Stands in for the real cursor. The drag reads it through the provider, so moves must update
    // it as well as send an event.
    QPoint pointer{500, 500};
    std::vector<std::string> events;
    int clicks = 0;

    DragPanel()
    {
        auto *column = new QVBoxLayout(&panel);
        // The 60 at the bottom leaves a strip without child widgets, which background() aims at.
        column->setContentsMargins(20, 20, 20, 60);
        column->addWidget(button);
        column->addWidget(field);
        panel.screenMouseLocationProvider = [this] { return pointer; };
        panel.onDragBegan = [this](const QRect &) { events.push_back("began"); };
        panel.onDragMoved = [this](const QRect &frame) {
            events.push_back("moved " + std::to_string(frame.x()) + "," + std::to_string(frame.y()));
        };
        panel.onDragEnded = [this](const QPoint &origin) {
            events.push_back("ended " + std::to_string(origin.x()) + "," + std::to_string(origin.y()));
        };
        panel.onDragCancelled = [this] { events.push_back("cancelled"); };
        panel.onEscapePressed = [this] { events.push_back("escape"); };
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        panel.setGeometry(100, 100, 240, 200);
        panel.show();
    }

    // For the 240 x 200 panel this is (120, 180), inside the empty strip that starts at y = 140.
    QPoint background() const { return {panel.width() / 2, panel.height() - 20}; }
    QPoint centre(QWidget *child) const { return child->mapTo(&panel, child->rect().center()); }

    // Sent to the window and not to a widget, so Qt picks the child under the point as it would
    // for real input.
    void press(QPoint at) { QTest::mousePress(panel.windowHandle(), Qt::LeftButton, {}, at); }
    // The offset counts from the press, not from the previous move: (4, 0) followed by (10, 6)
    // leaves the pointer at (510, 506). The pointer is set first because the event handler reads
    // it.
    void moveBy(QPoint at, QPoint offset)
    {
        pointer = QPoint(500, 500) + offset;
        QTest::mouseMove(panel.windowHandle(), at + offset);
    }
    void release(QPoint at) { QTest::mouseRelease(panel.windowHandle(), Qt::LeftButton, {}, at); }
};

} // namespace

TEST(VornDraggableFloatingPanel, ADragBeginsAtFourPointsAndMovesThePanel)
{
    OffscreenApp app;
    DragPanel shown;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.panel));
    const QPoint at = shown.background();
    shown.press(at);
    // One short of the threshold, so nothing is reported and the panel stays put.
    shown.moveBy(at, QPoint(3, 0));
    EXPECT_TRUE(shown.events.empty());
    EXPECT_EQ(shown.panel.pos(), QPoint(100, 100));

    // Reaching 4 starts the drag, and the panel takes the full offset at once, moving to 104
    // without subtracting the threshold.
    shown.moveBy(at, QPoint(4, 0));
    shown.moveBy(at, QPoint(10, 6));
    EXPECT_EQ(shown.panel.pos(), QPoint(110, 106));
    shown.release(at + QPoint(10, 6));
    // The test's release may arrive after one more move event to the same spot.
    ASSERT_GE(shown.events.size(), 4U);
    EXPECT_EQ(shown.events[0], "began");
    EXPECT_EQ(shown.events[1], "moved 104,100");
    EXPECT_EQ(shown.events[2], "moved 110,106");
    EXPECT_EQ(shown.events.back(), "ended 110,106");
    EXPECT_EQ(std::count(shown.events.begin(), shown.events.end(), "began"), 1);
}

TEST(VornDraggableFloatingPanel, ADragBegunOnAButtonNeverClicksIt)
{
    OffscreenApp app;
    DragPanel shown;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.panel));
    const QPoint at = shown.centre(shown.button);
    shown.press(at);
    // The button gets the press as usual; only the later movement turns it into a drag.
    EXPECT_TRUE(shown.button->isDown());
    shown.moveBy(at, QPoint(0, 8));
    // Released over the button again in window coordinates, where an ordinary button would click.
    // The drag must have taken the press away from it.
    shown.release(at);
    EXPECT_EQ(shown.clicks, 0);
    EXPECT_FALSE(shown.button->isDown());
    EXPECT_EQ(shown.panel.pos(), QPoint(100, 108));

    // Back to the point moveBy measures from. The plain click then counts, so the abandoned press
    // has not left the button stuck.
    shown.pointer = QPoint(500, 500);
    QTest::mouseClick(shown.panel.windowHandle(), Qt::LeftButton, {}, shown.centre(shown.button));
    EXPECT_EQ(shown.clicks, 1);
}

TEST(VornDraggableFloatingPanel, AFieldKeepsItsOwnDrag)
{
    OffscreenApp app;
    DragPanel shown;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.panel));
    const QPoint at = shown.centre(shown.field);
    shown.press(at);
    // Far beyond the 4 point threshold, yet the panel ignores it: dragging in a line edit selects
    // text.
    shown.moveBy(at, QPoint(30, 0));
    shown.release(at + QPoint(30, 0));
    EXPECT_TRUE(shown.events.empty());
    EXPECT_EQ(shown.panel.pos(), QPoint(100, 100));
}

TEST(VornDraggableFloatingPanel, EscapeCancelsADragBeforeItReportsEscape)
{
    OffscreenApp app;
    DragPanel shown;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.panel));
    // With no drag under way, Escape is reported alone, without a cancellation.
    QTest::keyClick(&shown.panel, Qt::Key_Escape);
    EXPECT_EQ(shown.events, std::vector<std::string>{"escape"});

    shown.events.clear();
    const QPoint at = shown.background();
    shown.press(at);
    shown.moveBy(at, QPoint(5, 0));
    QTest::keyClick(&shown.panel, Qt::Key_Escape);
    // The cancellation comes first and takes the place of an "ended" event. The mouse button is
    // still down here, so the drag state is cleared by the key and not by a release.
    EXPECT_EQ(shown.events, (std::vector<std::string>{"began", "moved 105,100", "cancelled", "escape"}));
    EXPECT_FALSE(shown.panel.isDragging());
}

namespace {

// A tear-off region inside a window, driven with widget events at chosen global positions.
struct TearOff {
    QWidget window;
    // Owned by window through the parent argument. Keep window declared first: members are
    // initialised in declaration order, and the region needs its parent constructed.
    vorn::VornTearOffDragRegion *region;
    std::vector<std::string> events;

    TearOff()
        : region(new vorn::VornTearOffDragRegion(
              [this](bool outside) { events.push_back(outside ? "outside" : "inside"); },
              [this](const QPoint &drop) {
                  events.push_back("dropped " + std::to_string(drop.x()) + "," + std::to_string(drop.y()));
              },
              &window))
    {
        // Covers global x from 100 to 400 and y from 100 to 300, the frame against which the cases
        // below are measured.
        window.setGeometry(100, 100, 300, 200);
        region->setGeometry(10, 10, 100, 40);
    }

    void send(QEvent::Type type, QPoint global, Qt::MouseButtons buttons)
    {
        const QPointF local = region->mapFromGlobal(QPointF(global));
        QMouseEvent event(type, local, QPointF(global), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(region, &event);
    }
};

} // namespace

TEST(VornTearOffDragRegion, ReportsLeavingReturningAndADropOutsideTheWindow)
{
    OffscreenApp app;
    struct Case {
        std::vector<QPoint> path;
        QPoint end;
        std::vector<std::string> events;
    };
    // The press is at (150, 130), so (155, 132) is about 5.4 away and starts nothing, while (402,
    // 130) is only 2 past the right edge. In the last case the release reports "inside" before the
    // drop, so the outside state is always undone before a drop is handled.
    const std::vector<Case> cases = {
        {{QPoint(155, 132)}, QPoint(155, 132), {}},                                      // under 8 points
        {{QPoint(160, 130), QPoint(402, 130)}, QPoint(402, 130), {}},                    // within 4 of the frame
        {{QPoint(600, 130), QPoint(200, 150)}, QPoint(200, 150), {"outside", "inside"}}, // out and back
        {{QPoint(600, 130), QPoint(650, 160)}, QPoint(650, 160), {"outside", "inside", "dropped 650,160"}},
    };
    for (const Case &c : cases) {
        TearOff shown;
        shown.window.show();
        const QPoint origin = shown.window.pos();
        for (const QPoint &point : c.path) {
            shown.send(QEvent::MouseMove, point, Qt::NoButton); // no press yet: nothing is tracked
        }
        EXPECT_TRUE(shown.events.empty());
        shown.send(QEvent::MouseButtonPress, QPoint(150, 130), Qt::LeftButton);
        for (const QPoint &point : c.path) {
            shown.send(QEvent::MouseMove, point, Qt::LeftButton);
        }
        shown.send(QEvent::MouseButtonRelease, c.end, Qt::NoButton);
        EXPECT_EQ(shown.events, c.events) << c.end.x();
        EXPECT_EQ(shown.window.pos(), origin);
        // An override cursor applies to the whole application, so one left behind would outlast
        // this window.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}
