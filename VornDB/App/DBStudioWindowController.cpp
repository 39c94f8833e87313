#include "VornDB/App/DBStudioWindowController.h"

#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/DBVisualStyle.h"
#include "VornDB/Views/MainDBStudioView.h"
#include "VornKit/Platform/UserDefaults.h"
#include "VornKit/UI/Panels/VornUnifiedHeaderBar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QScreen>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <vector>

namespace vorndb {

namespace {

// The local files of a drag whose names the studio opens: no look at the disk, which may be slow to answer.
std::vector<std::filesystem::path> namedOpenableFiles(const QMimeData *data)
{
    std::vector<std::filesystem::path> files;
    if (data == nullptr || !data->hasUrls()) {
        return files;
    }
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile()) {
            continue;
        }
        std::filesystem::path file(url.toLocalFile().toStdString());
        if (StudioDiscovery::hasOpenableExtension(file)) {
            files.push_back(std::move(file));
        }
    }
    return files;
}

} // namespace

class DBStudioWindowController::Window : public QMainWindow {
public:
    explicit Window(DBStudioWindowController &controller) : controller_(controller) {}

protected:
    void closeEvent(QCloseEvent *event) override
    {
        controller_.saveFrame();
        if (!controller_.quitting_ && controller_.hidesOnClose_ && controller_.hidesOnClose_()) {
            event->ignore();
            hide();
            return;
        }
        // Nothing would be left to bring the window back: as Quit, so staged changes are asked about
        // first and the window stays open until the answer lets it go.
        if (!controller_.quitting_ && !controller_.model_.stagedEdits().stagedChanges().isEmpty()) {
            event->ignore();
            controller_.model_.leaveQuestion().askBeforeLeaving(StudioLeaveQuestion::Leaving::quit,
                                                                [this] { emit controller_.closedForGood(); });
            return;
        }
        event->accept();
        if (!controller_.quitting_) {
            emit controller_.closedForGood();
        }
    }
    void moveEvent(QMoveEvent *event) override
    {
        QMainWindow::moveEvent(event);
        controller_.frameChanged();
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QMainWindow::resizeEvent(event);
        controller_.frameChanged();
    }

private:
    DBStudioWindowController &controller_;
};

// Takes file drags anywhere in the window before any child sees them, text fields included. The files a
// drag carries are looked at once, on a worker: the drag is taken while the answer is awaited, and the
// highlight shows once some of them are files to open.
class DBStudioWindowController::DropFilter : public QObject {
public:
    explicit DropFilter(DBStudioWindowController &controller) : QObject(&controller), controller_(controller) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const auto type = event->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::DragLeave &&
            type != QEvent::Drop) {
            return false;
        }
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget == nullptr || controller_.window_ == nullptr || widget->window() != controller_.window_) {
            return false;
        }
        if (type == QEvent::DragLeave) {
            endDrag();
            return false;
        }
        auto *drop = static_cast<QDropEvent *>(event);
        auto named = namedOpenableFiles(drop->mimeData());
        if (named.empty()) {
            return false;
        }
        if (type == QEvent::Drop) {
            endDrag();
            // Looked at anew: the files may have changed while the drag went on.
            controller_.model_.discovery().findOpenableFiles(std::move(named),
                                                             [&discovery = controller_.model_.discovery()](auto files) {
                                                                 for (const auto &file : files) {
                                                                     discovery.openLocalDatabaseOrSQLFile(file);
                                                                 }
                                                             });
        } else {
            dragging_ = true;
            if (named != asked_) {
                ask(std::move(named));
            } else if (found_ && found_->empty()) {
                return false; // none of them is a file to open: a child may take the drag
            }
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        return true;
    }

private:
    void ask(std::vector<std::filesystem::path> named)
    {
        asked_ = named;
        found_.reset();
        controller_.model_.discovery().findOpenableFiles(
            std::move(named), [self = QPointer<DropFilter>(this), asked = asked_](auto files) {
                if (self == nullptr || self->asked_ != asked) {
                    return; // a later drag, or none
                }
                self->found_ = files;
                self->setOver(self->dragging_ && !files.empty());
            });
    }
    void endDrag()
    {
        dragging_ = false;
        asked_.clear();
        found_.reset();
        setOver(false);
    }
    void setOver(bool over)
    {
        if (over != over_) {
            over_ = over;
            emit controller_.fileDragChanged(over);
        }
    }

    DBStudioWindowController &controller_;
    bool over_ = false;
    bool dragging_ = false;
    std::vector<std::filesystem::path> asked_;                // the named files of the drag over the window
    std::optional<std::vector<std::filesystem::path>> found_; // which of them are files, once a worker has looked
};

DBStudioWindowController::DBStudioWindowController(DBStudioViewModel &model, std::function<bool()> hidesOnClose,
                                                   std::function<void(QMainWindow &)> onWindowMade, QObject *parent)
    : QObject(parent), model_(model), hidesOnClose_(std::move(hidesOnClose)), onWindowMade_(std::move(onWindowMade))
{
    frameSettle_.setSingleShot(true);
    frameSettle_.setInterval(frameSettleMilliseconds);
    connect(&frameSettle_, &QTimer::timeout, this, &DBStudioWindowController::saveFrame);
    // A quit during a drag keeps where the window got to.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (frameSettle_.isActive()) {
            saveFrame();
        }
    });
}

DBStudioWindowController::~DBStudioWindowController()
{
    if (dropFilter_ != nullptr) {
        qApp->removeEventFilter(dropFilter_);
    }
    delete window_;
}

QRect DBStudioWindowController::centredFrame(const QRect &screen, QSize size)
{
    size = size.boundedTo(screen.size());
    QRect frame(QPoint(), size);
    frame.moveCenter(screen.center());
    return frame;
}

QMainWindow *DBStudioWindowController::ensureWindow()
{
    if (window_ != nullptr) {
        return window_;
    }
    auto *window = new Window(*this);
    window->setObjectName("studioWindow");
    window->setWindowTitle(QString::fromUtf8("VornDB \u2014 by HalvanOn"));
    auto *view = new MainDBStudioView(model_, DBVisualStyle::accent(), window);
    window->setCentralWidget(view);
    window->setAcceptDrops(true);
    connect(this, &DBStudioWindowController::fileDragChanged, view, &MainDBStudioView::setDropTargeted);
    vorn::vornUnifiedTitlebarWindow(window, 16, 14, vorn::VornUnifiedTitlebarMode::unifiedHeader);

    // A new window opens on the screen the pointer is on, as the desktop's own windows do.
    const QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    window->setMinimumSize(QSize(minimumWidth, minimumHeight).boundedTo(available.size()));
    keptFrame_ = restorableFrame();
    const QRect frame = keptFrame_.value_or(centredFrame(available, {initialWidth, initialHeight}));
    window->setGeometry(frame);
    madeFrame_ = frame;
    window_ = window;
    if (onWindowMade_) {
        onWindowMade_(*window);
    }

    dropFilter_ = new DropFilter(*this);
    qApp->installEventFilter(dropFilter_);
    return window_;
}

MainDBStudioView *DBStudioWindowController::view() const
{
    return window_ != nullptr ? qobject_cast<MainDBStudioView *>(window_->centralWidget()) : nullptr;
}

void DBStudioWindowController::showWindow()
{
    QMainWindow *window = ensureWindow();
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}

void DBStudioWindowController::closeForQuit()
{
    quitting_ = true;
    if (window_ != nullptr && window_->isVisible()) {
        window_->close();
    }
}

void DBStudioWindowController::restoreSavedFrame()
{
    if (window_ == nullptr || keptFrame_ || window_->geometry() != madeFrame_) {
        return;
    }
    keptFrame_ = restorableFrame();
    if (keptFrame_) {
        window_->setGeometry(*keptFrame_);
    }
}

void DBStudioWindowController::frameChanged()
{
    frameSettle_.start();
}

// The defaults keep the frame in memory at once; their file is written off the GUI thread (each write
// flushes to disk, which takes milliseconds).
void DBStudioWindowController::saveFrame()
{
    frameSettle_.stop();
    if (window_ == nullptr || !window_->isVisible() || window_->isMaximized() || window_->isFullScreen()) {
        return;
    }
    const QRect frame = window_->geometry();
    if (frame == keptFrame_) {
        return;
    }
    keptFrame_ = frame;
    vorn::UserDefaults::standard().set(
        frameKey, {{"x", frame.x()}, {"y", frame.y()}, {"width", frame.width()}, {"height", frame.height()}});
}

std::optional<QRect> DBStudioWindowController::restorableFrame() const
{
    const auto saved = vorn::UserDefaults::standard().value(frameKey);
    if (!saved || !saved->is_object()) {
        return std::nullopt;
    }
    const auto number = [&](const char *key) -> std::optional<int> {
        const auto found = saved->find(key);
        if (found == saved->end() || !found->is_number_integer()) {
            return std::nullopt;
        }
        const auto value = found->get<std::int64_t>();
        return value >= -100000 && value <= 100000 ? std::optional(static_cast<int>(value)) : std::nullopt;
    };
    const auto x = number("x");
    const auto y = number("y");
    const auto width = number("width");
    const auto height = number("height");
    if (!x || !y || !width || !height || *width < 1 || *height < 1) {
        return std::nullopt;
    }
    const QRect frame(*x, *y, *width, *height);
    // Only onto a screen that is still there: its title bar must land on one.
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().contains(QPoint(frame.center().x(), frame.top() + 10))) {
            return frame.intersected(screen->availableGeometry()).size() == frame.size()
                       ? frame
                       : centredFrame(screen->availableGeometry(), frame.size());
        }
    }
    return std::nullopt;
}

} // namespace vorndb
