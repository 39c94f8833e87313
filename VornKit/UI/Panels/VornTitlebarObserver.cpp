/*
 * Measures a watched window on attach, resize, show and state change, and calls the handler when
 * the result differs from the last one. attach() and the event filter both end in
 * reportCurrentMetrics(), which does the comparison.
 */
#include "VornKit/UI/Panels/VornTitlebarObserver.h"

#include <QEvent>
#include <QTimer>

namespace vorn {

VornUnifiedTitlebarMetrics vornMeasureTitlebarMetrics(const QWidget &window, double fullscreenLeading, double gap)
{
    // Calculated as if full screen; only the last field below takes the window's real state.
    const VornUnifiedTitlebarMetrics fullScreen =
        VornUnifiedTitlebarMetrics::calculate(0, 0, 0, true, fullscreenLeading, gap);
    return {fullScreen.leadingClearance, fullScreen.trafficLightCenterY, fullScreen.trafficLightBottomY,
            fullScreen.sidebarTopClearance, window.isFullScreen()};
}

VornTitlebarObserver::VornTitlebarObserver(QObject *parent) : QObject(parent)
{
}

VornTitlebarObserver::~VornTitlebarObserver()
{
    detach();
}

void VornTitlebarObserver::attach(QWidget *window)
{
    if (window != nullptr) {
        // Any widget may be passed; its top-level window is the one watched.
        window = window->window();
    }
    if (observed_ != nullptr && window == observed_) {
        reportCurrentMetrics();
        return;
    }
    if (observed_ == nullptr && window == nullptr) {
        return;
    }
    detach();
    if (window == nullptr) {
        return;
    }
    observed_ = window;
    window->installEventFilter(this);
    reportCurrentMetrics();
    // With this as context, the delayed call is dropped if the observer is destroyed first.
    QTimer::singleShot(0, this, &VornTitlebarObserver::reportCurrentMetrics);
}

void VornTitlebarObserver::detach()
{
    // The weak pointer is already null if the window was destroyed.
    if (observed_ != nullptr) {
        observed_->removeEventFilter(this);
    }
    observed_ = nullptr;
}

void VornTitlebarObserver::reportCurrentMetrics()
{
    if (observed_ == nullptr) {
        return;
    }
    const VornUnifiedTitlebarMetrics measured =
        vornMeasureTitlebarMetrics(*observed_, fullscreenLeading, trafficLightGap);
    if (lastReported_ == measured) {
        return;
    }
    // Stored before the handler runs, so a resize caused by the handler finds equal metrics and
    // stops. It also outlives detach(), so a new window with the same metrics causes no report.
    lastReported_ = measured;
    if (onMetricsChange) {
        onMetricsChange(measured);
    }
}

bool VornTitlebarObserver::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == observed_) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::WindowStateChange:
        case QEvent::Show: reportCurrentMetrics(); break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vorn
