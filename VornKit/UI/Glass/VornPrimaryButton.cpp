#include "VornKit/UI/Glass/VornPrimaryButton.h"

#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace vorn {

namespace {

QEasingCurve easeOut()
{
    // The standard ease-out timing curve, (0, 0) (0.58, 1) (1, 1).
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace

VornPrimaryButton::VornPrimaryButton(const QString &text, QWidget *parent)
    : VornButtonBase(text, vornFont(VornTextStyle::headline),
                     {.horizontalPadding = VornGlassMetrics::spacing2xl, .verticalPadding = 7, .cornerRadius = 9},
                     parent),
      animation_(new QVariantAnimation(this))
{
    animation_->setDuration(pressAnimationMilliseconds);
    animation_->setEasingCurve(easeOut());
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        progress_ = value.toReal();
        update();
    });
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
    const qreal cornerRadius = shape().cornerRadius;
    const QPointF centre = QRectF(rect()).center();
    const qreal scale = 1 - (1 - pressedScale) * progress_;
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);

    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    const qreal fill = fillOpacity - (fillOpacity - pressedFillOpacity) * progress_;
    painter.fillPath(outline, QColor::fromRgbF(1, 1, 1, static_cast<float>(fill)));
    paintFocus(painter, VornGlassMetrics::focusRingOnLight());
    paintLabel(painter, QColor::fromRgbF(0, 0, 0, 0.9F));
}

} // namespace vorn
