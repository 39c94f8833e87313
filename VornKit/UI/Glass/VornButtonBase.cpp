/*
 * Supplies the sizing, hit testing and drawing helpers for rounded push buttons. The shape given
 * at construction feeds all of them, so the size hint, the label's place, the clickable outline
 * and the focus ring agree. Subclasses do the painting itself and call the label and focus helpers
 * from it.
 */
#include "VornKit/UI/Glass/VornButtonBase.h"

#include "VornKit/UI/Glass/VornButtonLabel.h"
#include "VornKit/UI/Glass/VornGlassShape.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vorn {

VornButtonBase::VornButtonBase(const QString &text, const QFont &font, Shape shape, QWidget *parent)
    : QAbstractButton(parent), shape_(shape)
{
    setText(text);
    setFont(font);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void VornButtonBase::setSymbol(const QString &name)
{
    if (symbol_ != name) {
        symbol_ = name;
        // The symbol is part of the size hint, so the parent layout has to ask again before the
        // repaint is right.
        updateGeometry();
        update();
    }
}

QSize VornButtonBase::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const QSizeF label = vornButtonLabelSize(metrics, text(), symbol_);
    return {static_cast<int>(std::ceil(label.width() + 2 * shape_.horizontalPadding)),
            static_cast<int>(std::ceil(label.height() + 2 * shape_.verticalPadding))};
}

QSize VornButtonBase::minimumSizeHint() const
{
    const QFontMetricsF metrics(font());
    // Room for an ellipsis between the paddings, since the label can be cut that far; the height
    // stays that of the full label.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(QStringLiteral("…")) + 2 * shape_.horizontalPadding)),
            sizeHint().height()};
}

bool VornButtonBase::hitButton(const QPoint &pos) const
{
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), shape_.cornerRadius, shape_.cornerRadius);
    // Tests the pixel's centre, not its corner. With a radius of 8, pixel (0, 0) lies about 10.6
    // from the corner's centre and so does not count as a hit.
    return outline.contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void VornButtonBase::paintLabel(QPainter &painter, const QColor &color) const
{
    const QRectF label = QRectF(rect()).adjusted(shape_.horizontalPadding, shape_.verticalPadding,
                                                 -shape_.horizontalPadding, -shape_.verticalPadding);
    paintVornButtonLabel(painter, label, font(), text(), symbol_, color, devicePixelRatioF());
}

void VornButtonBase::paintFocus(QPainter &painter, const QColor &ring) const
{
    if (hasFocus()) {
        paintVornFocusRing(painter, QRectF(rect()), shape_.cornerRadius, ring);
    }
}

} // namespace vorn
