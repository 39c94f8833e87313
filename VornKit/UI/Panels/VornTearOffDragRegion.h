#pragma once

#include "VornKit/UI/Panels/VornDraggableFloatingPanel.h"

#include <QPoint>
#include <QWidget>

#include <functional>

namespace vorn {

// An area from which the user drags something out of its window: it reports when the pointer
// leaves or re-enters the window and where it was let go outside. The window never moves.
class VornTearOffDragRegion : public QWidget, public VornCustomDragTrackingView {
    Q_OBJECT
public:
    VornTearOffDragRegion(std::function<void(bool outside)> onTearOffStateChanged,
                          std::function<void(const QPoint &globalDrop)> onTearOffDropped, QWidget *parent = nullptr);
    ~VornTearOffDragRegion() override;

    static constexpr double threshold = 8;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void cleanUp();

    std::function<void(bool)> onTearOffStateChanged_;
    std::function<void(const QPoint &)> onTearOffDropped_;
    bool isTracking_ = false;
    bool isOutsideHost_ = false;
    bool pushedCursor_ = false;
    QPoint startScreenPoint_;
};

} // namespace vorn
