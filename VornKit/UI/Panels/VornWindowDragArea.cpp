#include "VornKit/UI/Panels/VornWindowDragArea.h"

#include <QMouseEvent>
#include <QWindow>

namespace vorn {

VornWindowDragArea::VornWindowDragArea(QWidget *parent) : QWidget(parent), moveHandler_(&startSystemMove)
{
}

void VornWindowDragArea::startSystemMove(QWidget *window)
{
    if (window != nullptr && window->windowHandle() != nullptr) {
        window->windowHandle()->startSystemMove();
    }
}

void VornWindowDragArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    pressed_ = true;
}

// The move starts with the first motion, not the press: once the window manager takes the
// pointer, this window sees neither the release nor a second click.
void VornWindowDragArea::mouseMoveEvent(QMouseEvent *event)
{
    if (!pressed_ || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    pressed_ = false;
    if (moveHandler_) {
        moveHandler_(window());
    }
}

void VornWindowDragArea::mouseReleaseEvent(QMouseEvent *event)
{
    pressed_ = false;
    QWidget::mouseReleaseEvent(event);
}

void VornWindowDragArea::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    pressed_ = false;
    QWidget *top = window();
    if (top->isMaximized()) {
        top->showNormal();
    } else {
        top->showMaximized();
    }
}

} // namespace vorn
