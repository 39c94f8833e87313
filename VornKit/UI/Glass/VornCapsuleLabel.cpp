/*
 * Shows one line of text and an optional symbol on a filled, rounded background. The text and the
 * Look drive everything: changing either asks the layout for a new size and repaints. Sizing and
 * painting both measure with the Look's font and count the insets, symbol and spacing alike, so at
 * its size hint the label has room for its content.
 */
#include "VornKit/UI/Glass/VornCapsuleLabel.h"

#include "VornKit/UI/Glass/VornDisplayText.h"
#include "VornKit/UI/Glass/VornGlassShape.h"
#include "VornKit/UI/Glass/VornSymbols.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vorn {

VornCapsuleLabel::VornCapsuleLabel(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void VornCapsuleLabel::setText(const QString &text)
{
    const QString line = vornOneLine(text);
    // Compared after cleaning, so a text that differs only in characters turned into spaces causes
    // no new layout.
    if (line != text_) {
        text_ = line;
        setAccessibleName(text_);
        updateGeometry();
        update();
    }
}

void VornCapsuleLabel::setLook(Look look)
{
    look_ = std::move(look);
    // Keeps the widget's own font in step, though measuring and painting here read the font from
    // the look.
    setFont(look_.font);
    updateGeometry();
    update();
}

QSize VornCapsuleLabel::sizeHint() const
{
    const QFontMetricsF metrics(look_.font);
    qreal width = text_.isEmpty() ? 0 : metrics.horizontalAdvance(text_);
    qreal height = metrics.height();
    if (!look_.symbol.isEmpty()) {
        // With the default look and a text 30 wide: 10 for the symbol, 4 for spacing, 30 for text
        // and 12 for insets make 56.
        width += look_.symbolSide + (text_.isEmpty() ? 0 : look_.spacing);
        height = std::max(height, look_.symbolSide);
    }
    return {static_cast<int>(std::ceil(width + 2 * look_.horizontalInset)),
            static_cast<int>(std::ceil(height + 2 * look_.verticalInset))};
}

QSize VornCapsuleLabel::minimumSizeHint() const
{
    // The symbol's side is counted even when no symbol is set, so some room for a cut text
    // remains.
    return {static_cast<int>(std::ceil(2 * look_.horizontalInset + look_.symbolSide)), sizeHint().height()};
}

void VornCapsuleLabel::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    // Half the current height makes the ends semicircles at whatever height the widget gets.
    const qreal radius = look_.cornerRadius < 0 ? bounds.height() / 2 : look_.cornerRadius;
    paintVornGlassShape(painter, bounds, radius, look_.fill, look_.border);

    const QFontMetricsF metrics(look_.font);
    const QRectF inner =
        bounds.adjusted(look_.horizontalInset, look_.verticalInset, -look_.horizontalInset, -look_.verticalInset);
    const bool hasSymbol = !look_.symbol.isEmpty();
    const qreal symbolRoom = hasSymbol ? look_.symbolSide + (text_.isEmpty() ? 0 : look_.spacing) : 0;
    // Only the text is shortened; the symbol and its spacing are taken off the room first, and
    // never below zero.
    const QString shown = metrics.elidedText(text_, Qt::ElideRight, std::max<qreal>(0, inner.width() - symbolRoom));
    const qreal contentWidth = symbolRoom + (shown.isEmpty() ? 0 : metrics.horizontalAdvance(shown));
    // When the content is wider than the room, it starts at the left inset and not further left.
    qreal x = inner.left() + std::max<qreal>(0, (inner.width() - contentWidth) / 2);
    if (hasSymbol) {
        const QColor tint = look_.symbolColor.isValid() ? look_.symbolColor : look_.textColor;
        // The pixmap needs a whole size, while the room set aside for it keeps the exact side.
        const int side = static_cast<int>(std::lround(look_.symbolSide));
        const QPixmap pixmap =
            vornSymbolPixmap(look_.symbol.toStdString(), QSize(side, side), tint, devicePixelRatioF());
        painter.drawPixmap(QPointF(x, inner.center().y() - side / 2.0), pixmap);
        x += symbolRoom;
    }
    if (!shown.isEmpty()) {
        painter.setFont(look_.font);
        painter.setPen(look_.textColor);
        painter.drawText(QRectF(x, inner.top(), inner.right() - x, inner.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         shown);
    }
}

} // namespace vorn
