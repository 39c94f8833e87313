#include "VornDB/App/TrayIcons.h"

#include "VornKit/UI/Glass/VornSymbols.h"

#include <QPainter>
#include <QPixmap>

namespace vorndb {

namespace {

// The tunnel tint; the other states are a light grey, since a tray may be light or dark.
const QColor &tunnelTint()
{
    static const QColor tint = QColor::fromRgbF(0.49F, 0.64F, 1.0F);
    return tint;
}

QPixmap symbolOnRim(std::string_view symbol, int size, const QColor &fill)
{
    // The symbol over a dark copy of itself spread by a pixel, so it reads on a light tray too.
    const QSize side(size, size);
    const QPixmap rim = vorn::vornSymbolPixmap(symbol, side, QColor(0, 0, 0, 150));
    const QPixmap shape = vorn::vornSymbolPixmap(symbol, side, fill);
    QPixmap pixmap(side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const qreal spread = std::max(1.0, size / 24.0);
    for (const QPointF offset : {QPointF(-spread, 0), QPointF(spread, 0), QPointF(0, -spread), QPointF(0, spread)}) {
        painter.drawPixmap(offset, rim);
    }
    painter.drawPixmap(0, 0, shape);
    return pixmap;
}

} // namespace

std::string_view traySymbol(TrayState state)
{
    return state == TrayState::idle ? "cylinder.split.1x2" : "cylinder.split.1x2.fill";
}

QColor trayTint(TrayState state)
{
    return state == TrayState::tunnelled ? tunnelTint() : QColor(236, 236, 236);
}

QIcon trayIcon(TrayState state)
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        icon.addPixmap(symbolOnRim(traySymbol(state), size, trayTint(state)));
    }
    return icon;
}

} // namespace vorndb
