/*
 * Lets a frameless panel be dragged by its background and by controls that have no drag of their
 * own. A filter on the native window sees mouse events before the child widgets do: a left press
 * records the start, moves past the threshold shift the panel, and the release ends the drag. The
 * press is still delivered, so a button clicks as usual when no drag follows. Escape, hiding or
 * deactivation cancels a running drag.
 */
#include "VornKit/UI/Panels/VornDraggableFloatingPanel.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWindow>

#include <cmath>

namespace vorn {

VornDraggableFloatingPanel::VornDraggableFloatingPanel(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      screenMouseLocationProvider([] { return QCursor::pos(); })
{
    setObjectName(QStringLiteral("vornDraggableFloatingPanel"));
    setAttribute(Qt::WA_TranslucentBackground);
    watchWindowHandle();
}

VornDraggableFloatingPanel::~VornDraggableFloatingPanel()
{
    setClosedHandCursor(false);
}

// Mouse events reach the window before Qt hands them to the child under the pointer, which is
// where a drag on any background can be told apart from a control's own press.
void VornDraggableFloatingPanel::watchWindowHandle()
{
    QWindow *handle = windowHandle();
    // The handle is null until the native window exists, so the constructor's call may find
    // nothing and event() tries again on show.
    if (handle == nullptr || handle == watchedHandle_) {
        return;
    }
    handle->installEventFilter(this);
    watchedHandle_ = handle;
}

bool VornDraggableFloatingPanel::event(QEvent *event)
{
    if (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show) {
        watchWindowHandle();
    } else if (event->type() == QEvent::WindowDeactivate) {
        resetDragState(true);
    }
    return QWidget::event(event);
}

bool VornDraggableFloatingPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != watchedHandle_) {
        return QWidget::eventFilter(watched, event);
    }
    const auto *mouse = dynamic_cast<const QMouseEvent *>(event);
    if (mouse == nullptr) {
        return false;
    }
    // True keeps the event from the child widgets: that happens for moves once a drag runs and for
    // the release that ends it, not for the press.
    switch (event->type()) {
    case QEvent::MouseButtonPress: return mouse->button() == Qt::LeftButton && handlePress(*mouse);
    case QEvent::MouseMove: return trackingPotentialDrag_ && (mouse->buttons() & Qt::LeftButton) && handleMove();
    case QEvent::MouseButtonRelease: return mouse->button() == Qt::LeftButton && handleRelease(*mouse);
    default: return false;
    }
}

bool VornDraggableFloatingPanel::handlePress(const QMouseEvent &event)
{
    trackingPotentialDrag_ = false;
    didStartDragging_ = false;
    setClosedHandCursor(false);
    QWidget *hit = childAt(event.position().toPoint());
    if (isInteractiveControlThatTracksDrag(hit)) {
        return false;
    }
    trackingPotentialDrag_ = true;
    // Screen coordinates, because the panel moves under the pointer and window coordinates would
    // shift with it.
    dragStartScreenPoint_ = screenMouseLocationProvider();
    dragStartWindowOrigin_ = pos();
    return false;
}

bool VornDraggableFloatingPanel::handleMove()
{
    const QPoint offset = screenMouseLocationProvider() - dragStartScreenPoint_;
    if (!didStartDragging_) {
        // Straight-line distance: an offset of 3 across and 4 down counts as 5. Below the
        // threshold the move goes on to the child.
        if (std::hypot(offset.x(), offset.y()) < dragThreshold) {
            return false;
        }
        didStartDragging_ = true;
        setClosedHandCursor(true);
        move(dragStartWindowOrigin_ + offset);
        if (onDragBegan) {
            onDragBegan(frameGeometry());
        }
    } else {
        move(dragStartWindowOrigin_ + offset);
    }
    if (onDragMoved) {
        onDragMoved(frameGeometry());
    }
    return true;
}

bool VornDraggableFloatingPanel::handleRelease(const QMouseEvent &event)
{
    if (!didStartDragging_) {
        trackingPotentialDrag_ = false;
        return false;
    }
    const QRect frame = frameGeometry();
    // Cleared before the release sent below, which passes through this same filter: with
    // didStartDragging_ false it goes on to the child instead of ending the drag again.
    trackingPotentialDrag_ = false;
    didStartDragging_ = false;
    setClosedHandCursor(false);
    // The control that saw the press ends its tracking outside itself and does not act.
    const QPointF far(-10000, -10000);
    QMouseEvent release(QEvent::MouseButtonRelease, far, mapToGlobal(far), Qt::LeftButton, Qt::NoButton,
                        event.modifiers());
    release.setTimestamp(event.timestamp());
    QCoreApplication::sendEvent(watchedHandle_, &release);
    if (onDragEnded) {
        onDragEnded(frame.topLeft());
    }
    return true;
}

bool VornDraggableFloatingPanel::isInteractiveControlThatTracksDrag(QWidget *hit) const
{
    // Looks at parents too, since a press inside a scroll area lands on its viewport or content. A
    // null hit is bare background and can be dragged.
    for (QWidget *view = hit; view != nullptr && view != this; view = view->parentWidget()) {
        if (qobject_cast<QLineEdit *>(view) != nullptr || qobject_cast<QAbstractSlider *>(view) != nullptr ||
            qobject_cast<QAbstractScrollArea *>(view) != nullptr || qobject_cast<QAbstractSpinBox *>(view) != nullptr ||
            dynamic_cast<VornCustomDragTrackingView *>(view) != nullptr) {
            return true;
        }
    }
    return false;
}

void VornDraggableFloatingPanel::setClosedHandCursor(bool pushed)
{
    // Override cursors form a stack shared by the application; the flag pairs each push with one
    // pop.
    if (pushed == pushedClosedHandCursor_) {
        return;
    }
    pushedClosedHandCursor_ = pushed;
    if (pushed) {
        QGuiApplication::setOverrideCursor(Qt::ClosedHandCursor);
    } else {
        QGuiApplication::restoreOverrideCursor();
    }
}

void VornDraggableFloatingPanel::resetDragState(bool notifyCancelled)
{
    // The flags are cleared before the callback, so one that hides the panel and comes back
    // through hideEvent does not report a second cancel.
    const bool wasDragging = didStartDragging_;
    trackingPotentialDrag_ = false;
    didStartDragging_ = false;
    setClosedHandCursor(false);
    if (notifyCancelled && wasDragging && onDragCancelled) {
        onDragCancelled();
    }
}

void VornDraggableFloatingPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    resetDragState(true);
    if (onEscapePressed) {
        onEscapePressed();
    }
}

void VornDraggableFloatingPanel::hideEvent(QHideEvent *event)
{
    resetDragState(true);
    QWidget::hideEvent(event);
}

} // namespace vorn
