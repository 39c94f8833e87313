#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>

namespace vorn {

// Marks a widget that handles its own drags inside a draggable panel.
class VornCustomDragTrackingView {
public:
    virtual ~VornCustomDragTrackingView() = default;
};

// A frameless tool window above ordinary windows that the user moves by dragging anywhere on its
// background. Text fields, sliders, scroll bars and marked widgets keep their drags; a control
// pressed where a drag starts gets its release far away, so it never clicks.
class VornDraggableFloatingPanel : public QWidget {
    Q_OBJECT
public:
    explicit VornDraggableFloatingPanel(QWidget *parent = nullptr);
    ~VornDraggableFloatingPanel() override;

    std::function<void()> onEscapePressed;
    std::function<void(const QRect &frame)> onDragBegan;
    std::function<void(const QRect &frame)> onDragMoved;
    std::function<void(const QPoint &origin)> onDragEnded;
    std::function<void()> onDragCancelled;
    // The pointer in global coordinates; by default QCursor::pos().
    std::function<QPoint()> screenMouseLocationProvider;

    // Abandons a drag in progress, reporting it when asked and when one had started.
    void resetDragState(bool notifyCancelled);
    bool isDragging() const { return didStartDragging_; }

    static constexpr double dragThreshold = 4;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool handlePress(const QMouseEvent &event);
    bool handleMove();
    bool handleRelease(const QMouseEvent &event);
    bool isInteractiveControlThatTracksDrag(QWidget *hit) const;
    void setClosedHandCursor(bool pushed);
    void watchWindowHandle();

    bool trackingPotentialDrag_ = false;
    bool didStartDragging_ = false;
    bool pushedClosedHandCursor_ = false;
    QPoint dragStartScreenPoint_;
    QPoint dragStartWindowOrigin_;
    QObject *watchedHandle_ = nullptr;
};

} // namespace vorn
