#include "VornDB/App/TrayIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vorndb {

namespace {

// A database cylinder split in two, on a square of `size` pixels.
QPixmap cylinder(int size, TrayState state)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Trays differ in colour; a light grey with a dark rim reads on both light and dark ones.
    const QColor tint = state == TrayState::tunnelled ? QColor::fromRgbF(0.49F, 0.64F, 1.0F) : QColor(230, 230, 230);
    const qreal unit = size / 16.0;
    const QRectF body(2.5 * unit, 1.5 * unit, 11 * unit, 13 * unit);
    const qreal cap = 3.5 * unit;

    QPainterPath outline;
    outline.moveTo(body.left(), body.top() + cap / 2);
    outline.lineTo(body.left(), body.bottom() - cap / 2);
    outline.arcTo(QRectF(body.left(), body.bottom() - cap, body.width(), cap), 180, 180);
    outline.lineTo(body.right(), body.top() + cap / 2);
    outline.arcTo(QRectF(body.left(), body.top(), body.width(), cap), 0, 180);
    outline.closeSubpath();

    const QPen rim(state == TrayState::idle ? tint : tint.darker(260), 1.2 * unit);
    painter.setPen(rim);
    painter.setBrush(state == TrayState::idle ? QBrush(Qt::NoBrush) : QBrush(tint));
    painter.drawPath(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(QRectF(body.left(), body.top(), body.width(), cap), 180 * 16, 180 * 16);
    const qreal middle = body.center().y();
    painter.drawArc(QRectF(body.left(), middle - cap / 2, body.width(), cap), 180 * 16, 180 * 16);
    return pixmap;
}

} // namespace

QIcon trayIcon(TrayState state)
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        icon.addPixmap(cylinder(size, state));
    }
    return icon;
}

} // namespace vorndb
