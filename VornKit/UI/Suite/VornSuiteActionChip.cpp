/*
 * Draws a capsule button with a symbol and a title, whose look is set as a whole. The constructor
 * goes through setLook as well, so a new chip and a changed one follow the same path. Size and
 * painting both start from metricsFor and symbolSide, which keeps the drawn content inside the
 * hinted box. Clicks are limited to the drawn capsule, while the widget itself stays rectangular.
 */
#include "VornKit/UI/Suite/VornSuiteActionChip.h"

#include "VornKit/UI/Glass/VornButtonLabel.h"
#include "VornKit/UI/Glass/VornGlassShape.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornSymbols.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vorn {

namespace {

constexpr qreal labelSpacing = 5;

struct Metrics {
    qreal symbolPoints;
    qreal titlePoints;
    qreal horizontalPadding;
    qreal verticalPadding;
};

Metrics metricsFor(bool compact)
{
    // Order: symbol size, title size, horizontal padding, vertical padding.
    return compact ? Metrics{9.5, 10, 8, 4} : Metrics{10.5, 11, 10, 5};
}

} // namespace

VornSuiteActionChip::VornSuiteActionChip(const QString &title, const QString &symbol, const QColor &tint,
                                         bool emphasized, bool compact, QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setLook(title, symbol, tint, emphasized, compact);
}

void VornSuiteActionChip::setLook(const QString &title, const QString &symbol, const QColor &tint, bool emphasized,
                                  bool compact)
{
    // Compared before the members are overwritten, or no change would be seen. Tint and emphasis
    // are left out because they alter colours only, so changing them costs a repaint and no new
    // layout.
    const bool resized = title != text() || symbol != symbol_ || compact != compact_;
    setVornButtonText(*this, title);
    setAccessibleName(title);
    symbol_ = symbol;
    tint_ = tint;
    emphasized_ = emphasized;
    compact_ = compact;
    setFont(vornSystemFont(metricsFor(compact).titlePoints, QFont::DemiBold));
    if (resized) {
        updateGeometry();
    }
    update();
}

QColor VornSuiteActionChip::contentColor() const
{
    // Emphasis fills the capsule more strongly with the tint, so the content turns white to stand
    // out from it.
    return emphasized_ ? QColor(Qt::white) : tint_;
}

qreal VornSuiteActionChip::symbolSide() const
{
    // Whole sides keep the pixmap size exact: 9.5 becomes 10 and 10.5 becomes 11. Hint and
    // painting must both use this rounded value.
    return std::round(metricsFor(compact_).symbolPoints);
}

QSize VornSuiteActionChip::sizeHint() const
{
    const auto metrics = metricsFor(compact_);
    const QFontMetricsF font(this->font());
    // A compact chip is its title plus 31: symbol 10, spacing 5 and padding 2 * 8. The regular one
    // adds 11 + 5 + 20 = 36.
    const qreal width = symbolSide() + labelSpacing + font.horizontalAdvance(text());
    const qreal height = std::max(symbolSide(), font.height());
    return {static_cast<int>(std::ceil(width + 2 * metrics.horizontalPadding)),
            static_cast<int>(std::ceil(height + 2 * metrics.verticalPadding))};
}

void VornSuiteActionChip::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    // Applies to everything painted after it, so a pressed chip dims as a whole.
    painter.setOpacity(isDown() ? pressedOpacity : 1.0);
    const QRectF capsule(rect());
    // Keyboard focus shows in the outline, in a colour none of the tints has.
    const QColor border = hasFocus() ? VornGlassTokens::textPrimary() : vornOpacity(tint_, emphasized_ ? 0.65 : 0.32);
    paintVornGlassShape(painter, capsule, capsule.height() / 2, vornOpacity(tint_, emphasized_ ? 0.30 : 0.14), border);

    const auto metrics = metricsFor(compact_);
    const qreal side = symbolSide();
    const QColor content = contentColor();
    qreal x = metrics.horizontalPadding;
    // Passing the device pixel ratio lets the symbol be rendered for the screen's density.
    const QPixmap symbol = vornSymbolPixmap(
        symbol_.toStdString(), QSize(static_cast<int>(side), static_cast<int>(side)), content, devicePixelRatioF());
    painter.drawPixmap(QPointF(x, std::round((height() - side) / 2)), symbol);
    x += side + labelSpacing;
    painter.setFont(this->font());
    painter.setPen(content);
    // The box runs on to the widget's edge, past the trailing padding, so small rounding
    // differences do not clip the title. The text is not elided.
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     text());
}

// A press in the corners outside the rounded outline does not count as a click. The half-pixel
// shift tests the middle of the pixel instead of its top left corner.
bool VornSuiteActionChip::hitButton(const QPoint &pos) const
{
    const QRectF capsule(rect());
    QPainterPath shape;
    shape.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    return shape.contains(QPointF(pos) + QPointF(0.5, 0.5));
}

} // namespace vorn
