#include "VornDB/App/TrayIcons.h"

#include "VornKit/UI/Glass/VornGlassTones.h"
#include "VornKit/UI/Glass/VornSymbols.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vorndb {

namespace {

using Tones = vorn::VornGlassTones;

QPixmap symbolOnRim(std::string_view symbol, int size, const QColor &fill)
{
    // The symbol over a dark copy of itself spread by a pixel, so it reads on a light tray too.
    const QSize side(size, size);
    const QPixmap rim = vorn::vornSymbolPixmap(symbol, side, Tones::symbolRimShadow());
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

// A tray may be light or dark: the states other than a tunnel are a light grey on a dark rim.
QColor trayTint(TrayState state)
{
    return state == TrayState::tunnelled ? Tones::tunnelTint() : Tones::panelInk();
}

QString trayBadgeText(const QString &statusTitle)
{
    const QString title = statusTitle.trimmed();
    const QString tunnels = QString::fromUtf8("SSH\u00b7");
    if (title.startsWith(tunnels)) {
        const int count = title.mid(static_cast<int>(tunnels.size())).toInt();
        return count > 9 ? QStringLiteral("9+") : QString::number(count);
    }
    return title.left(2).toUpper();
}

QColor trayBadgePlate(TrayState state)
{
    return state == TrayState::tunnelled ? Tones::tunnelTint() : Tones::panelPlate();
}

QColor trayBadgeInk(TrayState state)
{
    return state == TrayState::tunnelled ? Tones::inkOnTint() : QColor(Qt::white);
}

QPixmap trayPixmap(TrayState state, const QString &statusTitle, int size)
{
    QPixmap pixmap = symbolOnRim(traySymbol(state), size, trayTint(state));
    const QString badge = trayBadgeText(statusTitle);
    if (badge.isEmpty()) {
        return pixmap;
    }
    // Half the icon's height, as wide as its text needs and at most the icon's width, in the lower right.
    QFont font;
    font.setBold(true);
    font.setPixelSize(std::max(6, size * 7 / 16));
    const QFontMetricsF metrics(font);
    const qreal height = size / 2.0 + 1;
    const qreal width = std::min<qreal>(size, std::max(height, metrics.horizontalAdvance(badge) + size / 8.0 + 2));
    const QRectF plate(size - width, size - height, width, height);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // A rim of the other brightness: dark plate, light rim; on any panel one of them stands out.
    const qreal rim = std::max(1.0, size / 16.0);
    QPainterPath outer;
    outer.addRoundedRect(plate, height / 3, height / 3);
    painter.fillPath(outer, trayBadgePlate(state).lightness() < 128 ? Tones::panelInk() : Tones::panelPlate());
    QPainterPath inner;
    inner.addRoundedRect(plate.adjusted(rim, rim, -rim, -rim), height / 3 - rim, height / 3 - rim);
    painter.fillPath(inner, trayBadgePlate(state));
    painter.setFont(font);
    painter.setPen(trayBadgeInk(state));
    painter.drawText(plate, Qt::AlignCenter, badge);
    return pixmap;
}

QIcon trayIcon(TrayState state, const QString &statusTitle)
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        icon.addPixmap(trayPixmap(state, statusTitle, size));
    }
    return icon;
}

} // namespace vorndb
