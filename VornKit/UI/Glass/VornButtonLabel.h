#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QRectF>
#include <QString>

class QAbstractButton;
class QPainter;

namespace vorn {

// A button's label: an optional kit symbol, a gap, then one line of text, centred as a whole.
// The symbol is as tall as the font's cap-to-descent height, so it sits with the text.
QSizeF vornButtonLabelSize(const QFontMetricsF &metrics, const QString &text, const QString &symbol);
// Draws the label centred in `rect`; the text is cut with an ellipsis when it does not fit.
void paintVornButtonLabel(QPainter &painter, const QRectF &rect, const QFont &font, const QString &text,
                          const QString &symbol, const QColor &color, qreal devicePixelRatio);

// Sets a button's text that is drawn as it stands: Qt would take the letter after an "&" as an Alt
// shortcut of the window ("Thermals & Fan" would answer Alt+Space).
void setVornButtonText(QAbstractButton &button, const QString &text);

} // namespace vorn
