#include "VornKit/UI/Glass/VornGlassButton.h"

#include "VornKit/UI/Glass/VornButtonLabel.h"
#include "VornKit/UI/Glass/VornGlassShape.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vorn {

namespace {

constexpr qreal horizontalPadding = 11;
constexpr qreal verticalPadding = 6;
constexpr qreal cornerRadius = 8;

} // namespace

VornGlassButton::VornGlassButton(const QString &text, bool isActive, QWidget *parent)
    : QAbstractButton(parent), isActive_(isActive)
{
    setText(text);
    setFont(vornSystemFont(12.5, QFont::Medium));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void VornGlassButton::setActive(bool isActive)
{
    if (isActive_ != isActive) {
        isActive_ = isActive;
        update();
    }
}

void VornGlassButton::setSymbol(const QString &name)
{
    if (symbol_ != name) {
        symbol_ = name;
        updateGeometry();
        update();
    }
}

QSize VornGlassButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const QSizeF label = vornButtonLabelSize(metrics, text(), symbol_);
    return {static_cast<int>(std::ceil(label.width() + 2 * horizontalPadding)),
            static_cast<int>(std::ceil(label.height() + 2 * verticalPadding))};
}

QSize VornGlassButton::minimumSizeHint() const
{
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(QStringLiteral("…")) + 2 * horizontalPadding)),
            sizeHint().height()};
}

void VornGlassButton::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    painter.setOpacity(!isEnabled() ? disabledOpacity : isDown() ? pressedOpacity : 1.0);
    // Keyboard focus shows in the border, so the focused button is always visible as such.
    const QColor border = hasFocus()  ? VornGlassTokens::accentCyan()
                          : isActive_ ? VornGlassTokens::borderStrong()
                                      : VornGlassTokens::borderSubtle();
    paintVornGlassShape(painter, rect(), cornerRadius,
                        isActive_ ? VornGlassTokens::surface3() : VornGlassTokens::surface2(), border);

    const QRectF label =
        QRectF(rect()).adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    paintVornButtonLabel(painter, label, font(), text(), symbol_, VornGlassTokens::textPrimary(), devicePixelRatioF());
}

bool VornGlassButton::hitButton(const QPoint &pos) const
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    return shape.contains(QPointF(pos) + QPointF(0.5, 0.5));
}

} // namespace vorn
