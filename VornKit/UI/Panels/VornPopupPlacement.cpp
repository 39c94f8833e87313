/*
 * Computes where a popup goes from its anchor. The overload without an area looks up the anchor's
 * screen and passes its free geometry to the other, which is pure arithmetic.
 */
#include "VornKit/UI/Panels/VornPopupPlacement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <climits>

namespace vorn {

namespace {

// Horizontal plus vertical distance, 0 inside. QRect edges are inclusive: for x from 0 to 99, a
// point at 120 is 21 away.
int distance(const QRect &rect, QPoint point)
{
    const int dx = std::max({rect.left() - point.x(), 0, point.x() - rect.right()});
    const int dy = std::max({rect.top() - point.y(), 0, point.y() - rect.bottom()});
    return dx + dy;
}

} // namespace

QScreen *vornScreenFor(const QRect &area)
{
    const QPoint centre = area.center();
    QScreen *nearest = QGuiApplication::primaryScreen();
    int best = INT_MAX;
    for (QScreen *screen : QGuiApplication::screens()) {
        const int away = distance(screen->geometry(), centre);
        // On a tie the screen listed first stays.
        if (away < best) {
            best = away;
            nearest = screen;
        }
    }
    return nearest;
}

QRect vornPopupFrame(const QRect &anchor, QSize size, int gap)
{
    const QScreen *screen = vornScreenFor(anchor);
    return vornPopupFrame(anchor, size, gap, screen != nullptr ? screen->availableGeometry() : QRect(QPoint(), size));
}

QRect vornPopupFrame(const QRect &anchor, QSize size, int gap, const QRect &available)
{
    // Shrinking first keeps each clamp's lower bound from exceeding its upper one, which
    // std::clamp requires.
    size = size.boundedTo(available.size());
    int y = anchor.bottom() + 1 + gap;
    if (y + size.height() - 1 > available.bottom()) { // a panel at the bottom: above the anchor
        // With the area ending at 1039, an anchor from 1040 to 1079, height 300 and gap 8, y =
        // 1088 does not fit and becomes 732.
        y = anchor.top() - gap - size.height();
    }
    const int x = anchor.center().x() - size.width() / 2;
    return QRect(QPoint(std::clamp(x, available.left(), available.right() + 1 - size.width()),
                        std::clamp(y, available.top(), available.bottom() + 1 - size.height())),
                 size);
}

} // namespace vorn
