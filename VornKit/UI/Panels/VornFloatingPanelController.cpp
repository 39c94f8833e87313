/*
 * Routes Escape, loss of activation and hide() into one dismissal that hides the panel and then
 * calls the callback. show() creates the panel if there is none, swaps the content, sizes and
 * places the window, then activates it. A dismissed panel keeps its last content until the next
 * show() replaces it.
 */
#include "VornKit/UI/Panels/VornFloatingPanelController.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vorn {

VornFloatingPanelController::VornFloatingPanelController(QSize size, bool dismissOnResignKey,
                                                         std::function<void()> onDismiss, QObject *parent)
    : QObject(parent), size_(size), dismissOnResignKey_(dismissOnResignKey), onDismiss_(std::move(onDismiss))
{
}

VornFloatingPanelController::~VornFloatingPanelController() = default;

// For an available area of 1920 by 1040 at the origin and a 600 by 400 panel, x is 960 - 300 = 660
// and y is min(520 - 200 - 40, 1040 - 400 - 24) = 280. The bottom of a QRectF is top plus height,
// so no extra 1 is needed.
QPointF VornFloatingPanelController::centeredOrigin(const QRectF &available, const QSizeF &size)
{
    const QPointF centre = available.center();
    return {centre.x() - size.width() * 0.5,
            std::min(centre.y() - size.height() * 0.5 - 40, available.bottom() - size.height() - 24)};
}

VornDraggableFloatingPanel &VornFloatingPanelController::ensurePanel()
{
    if (!panel_) {
        panel_ = std::make_unique<VornDraggableFloatingPanel>();
        panel_->setObjectName(QStringLiteral("vornFloatingPanel"));
        auto *layout = new QVBoxLayout(panel_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // Capturing this is sound because the controller owns the panel and nothing else is its
        // parent.
        panel_->onEscapePressed = [this] { dismiss(); };
        panel_->installEventFilter(this);
    }
    return *panel_;
}

bool VornFloatingPanelController::isVisible() const
{
    return panel_ && panel_->isVisible();
}

// An anchor wins over centring; with neither, the panel stays where it last was.
void VornFloatingPanelController::show(bool centeredOnActiveScreen, std::optional<QRect> anchorFrame,
                                       const std::function<QWidget *()> &content)
{
    VornDraggableFloatingPanel &panel = ensurePanel();
    // Destroying the old widget also takes it out of the layout, so old and new content never
    // share the panel.
    delete content_;
    content_ = content ? content() : nullptr;
    if (content_ != nullptr) {
        panel.layout()->addWidget(content_);
    }
    panel.resize(size_);
    if (anchorFrame) {
        panel.move(anchorFrame->topLeft());
    } else if (centeredOnActiveScreen) {
        QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
        // No screen holds the pointer when it lies in a gap between monitors.
        if (screen == nullptr) {
            screen = QGuiApplication::primaryScreen();
        }
        if (screen != nullptr) {
            const QPointF origin = centeredOrigin(screen->availableGeometry(), size_);
            panel.move(static_cast<int>(std::lround(origin.x())), static_cast<int>(std::lround(origin.y())));
        }
    }
    panel.show();
    panel.raise();
    panel.activateWindow();
}

void VornFloatingPanelController::toggle(bool centeredOnActiveScreen, std::optional<QRect> anchorFrame,
                                         const std::function<QWidget *()> &content)
{
    if (isVisible()) {
        hide();
    } else {
        show(centeredOnActiveScreen, anchorFrame, content);
    }
}

void VornFloatingPanelController::hide()
{
    dismiss();
}

void VornFloatingPanelController::dismiss()
{
    if (panel_) {
        panel_->hide();
    }
    // Runs after hiding, and also when there was no panel to hide.
    if (onDismiss_) {
        onDismiss_();
    }
}

bool VornFloatingPanelController::eventFilter(QObject *watched, QEvent *event)
{
    // The visibility test keeps a deactivation that arrives after hiding from reporting a second
    // dismissal. The event still goes on to the panel.
    if (watched == panel_.get() && event->type() == QEvent::WindowDeactivate && dismissOnResignKey_ &&
        panel_->isVisible()) {
        dismiss();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vorn
