/*
 * Draws a ring of twelve fading spokes and turns it with a widget timer. The timer runs only while
 * the widget is visible and animated; each tick moves the step that painting turns into spoke
 * brightness.
 */
#include "VornKit/UI/Glass/VornActivitySpinner.h"

#include <QPainter>

#include <algorithm>

namespace vorn {

VornActivitySpinner::VornActivitySpinner(QColor color, int side, QWidget *parent)
    : QWidget(parent), color_(std::move(color)), side_(side)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void VornActivitySpinner::setAnimated(bool animated)
{
    animated_ = animated;
    if (!animated_ && timer_ != 0) {
        killTimer(timer_);
        timer_ = 0;
        step_ = 0;
        update();
    } else if (animated_ && timer_ == 0 && isVisible()) {
        timer_ = startTimer(80);
    }
}

void VornActivitySpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Applying the stored flag again starts the timer that could not start while hidden; a running
    // one is left alone, so there are never two.
    setAnimated(animated_);
}

void VornActivitySpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (timer_ != 0) {
        killTimer(timer_);
        // The step and the animated flag stay, so the next show resumes from the same position.
        timer_ = 0;
    }
}

void VornActivitySpinner::timerEvent(QTimerEvent * /*event*/)
{
    step_ = (step_ + 1) % 12;
    update();
}

void VornActivitySpinner::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal outer = std::min(width(), height()) / 2.0 - 0.5;
    painter.translate(QRectF(rect()).center());
    for (int spoke = 0; spoke < 12; ++spoke) {
        QColor tone = color_;
        // At step 0 spoke 0 has 0.2 of the colour's alpha and spoke 11 all of it; at step 1 spoke
        // 0 is the full one.
        tone.setAlphaF(static_cast<float>(color_.alphaF() * (0.2 + 0.8 * ((spoke - step_ + 12) % 12) / 11.0)));
        painter.setPen(QPen(tone, 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -outer * 0.45), QPointF(0, -outer));
        painter.rotate(30);
    }
}

} // namespace vorn
