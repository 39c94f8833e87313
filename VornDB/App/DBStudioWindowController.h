#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <functional>
#include <optional>

namespace vorndb {

class DBStudioViewModel;
class MainDBStudioView;

// The studio window, made on first demand and kept for the whole run: closing it hides it while the tray
// can bring it back, and quits otherwise. Its frame is kept between runs and restored onto a screen
// that is still there.
class DBStudioWindowController : public QObject {
    Q_OBJECT

public:
    static constexpr int initialWidth = 1360;
    static constexpr int initialHeight = 860;
    static constexpr int minimumWidth = 1100;
    static constexpr int minimumHeight = 700;
    static constexpr const char *frameKey = "com.halvanon.vorndb.studioWindow";
    // Moves and resizes come as a stream while the user drags: the frame is kept once they settle.
    static constexpr int frameSettleMilliseconds = 500;

    // `hidesOnClose` tells, at each close, whether something (the tray icon) can show the window again;
    // `onWindowMade` furnishes the new window (its menu bar, say).
    DBStudioWindowController(DBStudioViewModel &model, std::function<bool()> hidesOnClose,
                             std::function<void(QMainWindow &)> onWindowMade, QObject *parent = nullptr);
    ~DBStudioWindowController() override;

    // The window, made on the first call; never shown here.
    QMainWindow *ensureWindow();
    QMainWindow *window() const { return window_; }
    // The window's root view, once the window is made.
    MainDBStudioView *view() const;
    // Shows, restores and raises the window.
    void showWindow();
    // Closes the window for good, tray or not: the program is ending.
    void closeForQuit();
    // Puts a window made before the defaults were read where it was in the last run, unless the user
    // has moved or resized it since.
    void restoreSavedFrame();

    // The frame a window of `size` takes on `screen`: clamped to it and centred.
    static QRect centredFrame(const QRect &screen, QSize size);
    // True while a moved or resized frame waits to settle before it is kept.
    bool isFrameSavePending() const { return frameSettle_.isActive(); }

signals:
    // The window was closed with nothing left to bring it back: the program should end.
    void closedForGood();
    // A drag of files the studio opens is over the window, or no longer.
    void fileDragChanged(bool over);

private:
    class Window;
    class DropFilter;
    void frameChanged();
    void saveFrame();
    std::optional<QRect> restorableFrame() const;

    DBStudioViewModel &model_;
    std::function<bool()> hidesOnClose_;
    std::function<void(QMainWindow &)> onWindowMade_;
    QPointer<QMainWindow> window_;
    DropFilter *dropFilter_ = nullptr;
    bool quitting_ = false;
    QTimer frameSettle_;
    std::optional<QRect> keptFrame_; // as the defaults hold it
    QRect madeFrame_;                // where the window was put when it was made
};

} // namespace vorndb
