/*
 * Checks a wrapping row layout at two levels: the static functions that measure and place plain
 * sizes, and the layout driving real widgets. The table gives both functions the same sizes and
 * spacings, so it also pins down where measuring and placing agree and the narrow band where they
 * differ. Only the widget test needs the GUI application, which must exist before the first
 * QWidget.
 */
#include "VornKit/UI/Glass/VornFlowLayout.h"
#include "support/gui/GuiTestApplication.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using vorn::VornFlowLayout;

namespace {

struct FlowCase {
    const char *name;
    std::vector<QSizeF> sizes;
    std::optional<qreal> width; // proposed width, also the width of the placement bounds
    QSizeF size;
    std::vector<QPointF> points; // placements within (0, 0, width, size.height)
};

std::vector<QSizeF> same(int count, QSizeF size)
{
    return std::vector<QSizeF>(static_cast<std::size_t>(count), size);
}

} // namespace

TEST(VornFlowLayout, SizesAndPlacesRowsAsTheTableSays)
{
    // Gap between neighbours in a row; lineSpacing separates rows. Three items of 40 need 40 + 8 +
    // 40 + 8 + 40 = 136, so at width 100 the third wraps to y = 20 + 4 = 24 and the total height
    // is 44.
    constexpr qreal spacing = 8;
    constexpr qreal lineSpacing = 4;
    // clang-format off
    const FlowCase cases[] = {
        {"no items, a width",    {}, 100.0, {100, 0}, {}},
        {"no items, no width",   {}, std::nullopt, {0, 0}, {}},
        {"no width: one row without a trailing spacing",
         {{40, 20}, {30, 10}, {50, 30}}, std::nullopt, {136, 30}, {{0, 0}, {48, 0}, {86, 0}}},
        {"three of 40 in 100: two share a row, the third wraps",
         same(3, {40, 20}), 100.0, {100, 44}, {{0, 0}, {48, 0}, {0, 24}}},
        {"a row exactly filling the width stays one row",
         same(2, {46, 20}), 100.0, {100, 20}, {{0, 0}, {54, 0}}},
        {"too wide, not first: a row of its own, overflowing; the width stays",
         {{40, 20}, {150, 10}, {30, 20}}, 100.0, {100, 58}, {{0, 0}, {0, 24}, {0, 38}}},
        {"too wide and first: never moved",
         {{150, 10}, {40, 20}}, 100.0, {100, 34}, {{0, 0}, {0, 14}}},
        {"the tallest item sets its row's height",
         {{40, 10}, {40, 30}, {40, 5}}, 100.0, {100, 39}, {{0, 0}, {48, 0}, {0, 34}}},
        {"0.5 too wide: measured as wrapped, placed on one line",
         same(2, {40, 20}), 87.5, {87.5, 44}, {{0, 0}, {48, 0}}},
        {"0.6 too wide: wrapped in both",
         same(2, {40, 20}), 87.4, {87.4, 44}, {{0, 0}, {0, 24}}},
    };
    // clang-format on
    for (const auto &c : cases) {
        EXPECT_EQ(VornFlowLayout::sizeThatFits(c.sizes, c.width, spacing, lineSpacing), c.size) << c.name;
        // Without a proposed width the measured one becomes the bounds, so the row must fit its
        // own measurement. Placing allows 0.5 of overflow and measuring none: two items need 88,
        // so 87.5 measures as two rows but places as one.
        const QRectF bounds(0, 0, c.width.value_or(c.size.width()), c.size.height());
        EXPECT_EQ(VornFlowLayout::placements(c.sizes, bounds, spacing, lineSpacing), c.points) << c.name;
    }
}

TEST(VornFlowLayout, PlacesFromTheBoundsOrigin)
{
    // Wrapping depends on the bounds' width, not on the right edge's coordinate: 88 fits in 100,
    // 136 does not. The second item lands at 10 + 48 and the third at 5 + 24.
    const auto points = VornFlowLayout::placements(same(3, {40, 20}), QRectF(10, 5, 100, 50), 8, 4);
    EXPECT_EQ(points, (std::vector<QPointF>{{10, 5}, {58, 5}, {10, 29}}));
}

TEST(VornFlowLayout, LaysOutWidgetsWithHeightForWidth)
{
    vorn::test::guiApplication();
    QWidget host;
    auto *flow = new VornFlowLayout(8, 4, &host);
    std::vector<QWidget *> children;
    for (int i = 0; i < 4; ++i) {
        auto *child = new QWidget;
        child->setFixedSize(40, 20);
        flow->addWidget(child);
        children.push_back(child);
    }
    // The host is never shown, so no child is visible; only this explicit hide sets the last one
    // apart.
    children[3]->hide(); // hidden widgets take no room
    EXPECT_TRUE(flow->hasHeightForWidth());
    EXPECT_EQ(flow->heightForWidth(100), 44);
    EXPECT_EQ(flow->heightForWidth(200), 20);
    // Counting the hidden child would make this 4 * 40 + 3 * 8 = 184.
    EXPECT_EQ(flow->sizeHint(), QSize(136, 20));
    // One item is enough as a minimum, since the others can wrap below it.
    EXPECT_EQ(flow->minimumSize(), QSize(40, 20));

    host.resize(100, 44);
    // Called directly, so the children are placed at once without showing the host or running an
    // event loop.
    flow->setGeometry(QRect(0, 0, 100, 44));
    EXPECT_EQ(children[0]->geometry(), QRect(0, 0, 40, 20));
    EXPECT_EQ(children[1]->geometry(), QRect(48, 0, 40, 20));
    EXPECT_EQ(children[2]->geometry(), QRect(0, 24, 40, 20));
}
