#include "VornKit/UI/Glass/VornPrimaryButton.h"

#include "VornKit/UI/Glass/VornButtonLabel.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace vorn {

namespace {

constexpr qreal horizontalPadding = 14;
constexpr qreal verticalPadding = 7;
constexpr qreal cornerRadius = 9;

QEasingCurve easeOut()
{
    // The standard ease-out timing curve, (0, 0) (0.58, 1) (1, 1).
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace

VornPrimaryButton::VornPrimaryButton(const QString &text, QWidget *parent)
    : QAbstractButton(parent), animation_(new QVariantAnimation(this))
{
    setText(text);
    setFont(vornSystemFont(13, QFont::DemiBold));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    animation_->setDuration(pressAnimationMilliseconds);
    animation_->setEasingCurve(easeOut());
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        progress_ = value.toReal();
        update();
    });
}

void VornPrimaryButton::setSymbol(const QString &name)
{
    if (symbol_ != name) {
        symbol_ = name;
        updateGeometry();
        update();
    }
}

QSize VornPrimaryButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const QSizeF label = vornButtonLabelSize(metrics, text(), symbol_);
    return {static_cast<int>(std::ceil(label.width() + 2 * horizontalPadding)),
            static_cast<int>(std::ceil(label.height() + 2 * verticalPadding))};
}

QSize VornPrimaryButton::minimumSizeHint() const
{
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(QStringLiteral("…")) + 2 * horizontalPadding)),
            sizeHint().height()};
}

// QAbstractButton has no signal for every change of its down state (dragging out of a pressed
// button has none), so each repaint, which every change causes, compares it.
void VornPrimaryButton::followPressedState()
{
    const bool down = isDown();
    if (!painted_) {
        // The state a button first appears in is shown as it is, not animated into.
        painted_ = true;
        shownDown_ = down;
        progress_ = down ? 1 : 0;
        return;
    }
    if (down == shownDown_) {
        return;
    }
    shownDown_ = down;
    animation_->stop();
    animation_->setStartValue(progress_);
    animation_->setEndValue(down ? 1.0 : 0.0);
    animation_->start();
}

void VornPrimaryButton::paintEvent(QPaintEvent * /*event*/)
{
    followPressedState();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(disabledOpacity);
    }
    const QPointF centre = QRectF(rect()).center();
    const qreal scale = 1 - (1 - pressedScale) * progress_;
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);

    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    const qreal fill = fillOpacity - (fillOpacity - pressedFillOpacity) * progress_;
    painter.fillPath(shape, QColor::fromRgbF(1, 1, 1, static_cast<float>(fill)));
    if (hasFocus()) {
        // Keyboard focus: a ring inside the edge, in the text colour.
        painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.35F), 1.5));
        const qreal inset = 1.5;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), cornerRadius - inset,
                                cornerRadius - inset);
    }

    const QRectF label = QRectF(rect()).adjusted(horizontalPadding, 0, -horizontalPadding, 0);
    paintVornButtonLabel(painter, label, font(), text(), symbol_, QColor::fromRgbF(0, 0, 0, 0.9F),
                         devicePixelRatioF());
}

bool VornPrimaryButton::hitButton(const QPoint &pos) const
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    return shape.contains(QPointF(pos) + QPointF(0.5, 0.5));
}

} // namespace vorn
