/*
 * Lets a button take its size from the layout of the labels placed inside it and paints one glass
 * shape beneath them. A caller sets the two colours through setLook(), which schedules a repaint.
 * The size methods pass Qt's questions on to that layout, so a label that wraps can make the
 * button taller.
 */
#include "VornKit/UI/AI/VornAICardShapeButton.h"

#include "VornKit/UI/Glass/VornGlassShape.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"

#include <QLayout>
#include <QPainter>

namespace vorn {

VornAICardShapeButton::VornAICardShapeButton(qreal radius, QWidget *parent) : QAbstractButton(parent), radius_(radius)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void VornAICardShapeButton::setLook(QColor fill, QColor border)
{
    fill_ = std::move(fill);
    border_ = std::move(border);
    update();
}

QSize VornAICardShapeButton::sizeHint() const
{
    return layout() != nullptr ? layout()->totalSizeHint() : QSize();
}

QSize VornAICardShapeButton::minimumSizeHint() const
{
    return layout() != nullptr ? layout()->totalMinimumSize() : QSize();
}

bool VornAICardShapeButton::hasHeightForWidth() const
{
    return layout() != nullptr && layout()->hasHeightForWidth();
}

int VornAICardShapeButton::heightForWidth(int width) const
{
    return layout() != nullptr ? layout()->totalHeightForWidth(width) : -1;
}

void VornAICardShapeButton::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) {
        painter.setOpacity(VornGlassMetrics::pressedOpacity);
    }
    // A negative radius becomes half the current height: at 28 pixels high, -1 gives 14 and fully
    // round ends.
    const qreal radius = radius_ < 0 ? height() / 2.0 : radius_;
    paintVornGlassShape(painter, QRectF(rect()), radius, fill_, border_);
    if (hasFocus()) {
        paintVornFocusRing(painter, QRectF(rect()), radius);
    }
}

} // namespace vorn
