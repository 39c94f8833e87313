/*
 * Follows a left-button drag from press to release and reports crossings of the window's edge. Qt
 * keeps sending moves to the pressed widget while the button is held, so the pointer can be
 * followed outside the window. Release resets the state before it reports a drop.
 */
#include "VornKit/UI/Panels/VornTearOffDragRegion.h"

#include <QGuiApplication>
#include <QMouseEvent>

#include <cmath>

namespace vorn {

VornTearOffDragRegion::VornTearOffDragRegion(std::function<void(bool)> onTearOffStateChanged,
                                             std::function<void(const QPoint &)> onTearOffDropped, QWidget *parent)
    : QWidget(parent), onTearOffStateChanged_(std::move(onTearOffStateChanged)),
      onTearOffDropped_(std::move(onTearOffDropped))
{
    setObjectName(QStringLiteral("vornTearOffDragRegion"));
    setCursor(Qt::OpenHandCursor);
}

VornTearOffDragRegion::~VornTearOffDragRegion()
{
    // The override cursor belongs to the whole application, so a region destroyed during a drag
    // must take its own off.
    if (pushedCursor_) {
        QGuiApplication::restoreOverrideCursor();
    }
}

void VornTearOffDragRegion::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Accepted here, so neither the window nor a draggable panel around it moves.
    event->accept();
    isTracking_ = true;
    isOutsideHost_ = false;
    startScreenPoint_ = event->globalPosition().toPoint();
}

void VornTearOffDragRegion::mouseMoveEvent(QMouseEvent *event)
{
    if (!isTracking_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    const QPoint pointer = event->globalPosition().toPoint();
    const QPoint offset = pointer - startScreenPoint_;
    // An offset of (5, 6) is about 7.8 long and still counts as a click; (6, 6) is about 8.5 and
    // starts the drag.
    if (std::hypot(offset.x(), offset.y()) < threshold) {
        return;
    }
    // Pushed once per drag, since override cursors stack and cleanUp() pops just one.
    if (!pushedCursor_) {
        pushedCursor_ = true;
        QGuiApplication::setOverrideCursor(Qt::ClosedHandCursor);
    }
    // The 4-pixel margin absorbs jitter at the edge: with the frame's left side at 100, x = 97 is
    // still inside and 95 is outside.
    const bool outside = !window()->frameGeometry().adjusted(-4, -4, 4, 4).contains(pointer);
    if (outside != isOutsideHost_) {
        isOutsideHost_ = outside;
        if (onTearOffStateChanged_) {
            onTearOffStateChanged_(outside);
        }
    }
}

void VornTearOffDragRegion::mouseReleaseEvent(QMouseEvent *event)
{
    if (!isTracking_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // Saved now because cleanUp() clears the flag.
    const bool wasOutside = isOutsideHost_;
    const QPoint drop = event->globalPosition().toPoint();
    cleanUp();
    if (wasOutside && onTearOffDropped_) {
        onTearOffDropped_(drop);
    }
}

// Leaving the tracking state reports "inside" first, so a drop outside reads false, then the drop.
void VornTearOffDragRegion::cleanUp()
{
    isTracking_ = false;
    if (isOutsideHost_) {
        // Cleared before the callback, so a nested call cannot report the same change again.
        isOutsideHost_ = false;
        if (onTearOffStateChanged_) {
            onTearOffStateChanged_(false);
        }
    }
    if (pushedCursor_) {
        pushedCursor_ = false;
        QGuiApplication::restoreOverrideCursor();
    }
}

} // namespace vorn
