/*
 * Measures and paints a button label made of an optional symbol and one line of text. Both
 * functions use the same symbol side and gap, so a button sized by the first has room for what the
 * second draws.
 */
#include "VornKit/UI/Glass/VornButtonLabel.h"

#include "VornKit/UI/Glass/VornSymbols.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QPainter>

#include <cmath>

namespace vorn {

namespace {

constexpr qreal symbolGap = 5;

qreal symbolSide(const QFontMetricsF &metrics)
{
    // Whole units, as the side becomes the integer size of the pixmap.
    return std::round(metrics.ascent());
}

} // namespace

QSizeF vornButtonLabelSize(const QFontMetricsF &metrics, const QString &text, const QString &symbol)
{
    qreal width = text.isEmpty() ? 0 : metrics.horizontalAdvance(text);
    if (!symbol.isEmpty()) {
        // The gap counts only between a symbol and a text; a symbol alone adds just its side.
        width += symbolSide(metrics) + (text.isEmpty() ? 0 : symbolGap);
    }
    return {width, metrics.height()};
}

void paintVornButtonLabel(QPainter &painter, const QRectF &rect, const QFont &font, const QString &text,
                          const QString &symbol, const QColor &color, qreal devicePixelRatio)
{
    const QFontMetricsF metrics(font);
    // Text alone can be centred by Qt itself; with a symbol the two must be placed as one block
    // below.
    if (symbol.isEmpty()) {
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine,
                         metrics.elidedText(text, Qt::ElideRight, rect.width()));
        return;
    }
    const qreal side = symbol.isEmpty() ? 0 : symbolSide(metrics);
    const qreal gap = symbol.isEmpty() || text.isEmpty() ? 0 : symbolGap;
    // The symbol keeps its full size and only the text gives way: in a width of 100 with a side of
    // 12 and a gap of 5, the text gets 83.
    const qreal textRoom = std::max<qreal>(0, rect.width() - side - gap);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, textRoom);
    const qreal width = side + gap + (shown.isEmpty() ? 0 : metrics.horizontalAdvance(shown));
    // Centres the block on a whole coordinate: in a rect from 0 to 100, a block 57 wide starts at
    // 21.5, rounded to 22.
    qreal x = std::round(rect.center().x() - width / 2);
    if (!symbol.isEmpty()) {
        const QPixmap pixmap = vornSymbolPixmap(
            symbol.toStdString(), QSize(static_cast<int>(side), static_cast<int>(side)), color, devicePixelRatio);
        painter.drawPixmap(QPointF(x, std::round(rect.center().y() - side / 2)), pixmap);
        x += side + gap;
    }
    if (!shown.isEmpty()) {
        painter.setFont(font);
        painter.setPen(color);
        // The text may use all the room up to the right edge, so rounding the start does not
        // squeeze it into its exact measured width.
        painter.drawText(QRectF(x, rect.top(), rect.right() - x, rect.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
}

void setVornButtonText(QAbstractButton &button, const QString &text)
{
    button.setText(text);
    // Must come after setText(), which sets the shortcut anew from the text on each call.
    button.setShortcut(QKeySequence());
}

} // namespace vorn
