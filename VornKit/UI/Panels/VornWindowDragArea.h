#pragma once

#include <QWidget>

#include <functional>

namespace vorn {

// An empty area that acts as a titlebar: pressing and moving moves the window, a double click
// toggles maximized. Children that take their own clicks (buttons, fields) keep them.
class VornWindowDragArea : public QWidget {
    Q_OBJECT
public:
    using MoveHandler = std::function<void(QWidget *window)>;

    explicit VornWindowDragArea(QWidget *parent = nullptr);

    // By default the window manager moves the window (QWindow::startSystemMove).
    void setMoveHandler(MoveHandler handler) { moveHandler_ = std::move(handler); }
    static void startSystemMove(QWidget *window);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    MoveHandler moveHandler_;
    bool pressed_ = false;
};

} // namespace vorn
