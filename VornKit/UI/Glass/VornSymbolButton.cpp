/*
 * Draws a tinted symbol centred in a fixed-size square button.
 */
#include "VornKit/UI/Glass/VornSymbolButton.h"

#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornSymbols.h"

#include <QPainter>

#include <cmath>

namespace vorn {

VornSymbolButton::VornSymbolButton(QString symbol, qreal side, QColor color, qreal padding, QWidget *parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), side_(side), color_(std::move(color)), padding_(padding)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QSize VornSymbolButton::sizeHint() const
{
    // Padding counts on both sides and the sum rounds up: side 15.5 with padding 4 gives 23.5,
    // then 24.
    const int side = static_cast<int>(std::ceil(side_ + 2 * padding_));
    return {side, side};
}

void VornSymbolButton::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (hasFocus()) {
        painter.setPen(QPen(VornGlassTokens::accentCyan(), 1.5));
        // The inset is half the 1.5 pen width, so the whole stroke stays inside the widget and
        // isn't clipped.
        painter.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
    }
    // Set after the ring is drawn, so a press dims the symbol but not the ring.
    painter.setOpacity(isDown() ? 0.78 : 1.0);
    const int side = static_cast<int>(std::lround(side_));
    const QPointF origin(QRectF(rect()).center() - QPointF(side / 2.0, side / 2.0));
    painter.drawPixmap(origin, vornSymbolPixmap(symbol_.toStdString(), QSize(side, side), color_, devicePixelRatioF()));
}

} // namespace vorn
