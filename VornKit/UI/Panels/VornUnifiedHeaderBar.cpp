/*
 * Pads header bars and sidebars from one set of titlebar metrics per window.
 * vornUnifiedTitlebarWindow gives the window an observer whose handler pushes each report to the
 * widgets below it. Headers also fetch the last report when shown, and sidebars when their
 * clearance is set. The mode and each sidebar's extra top live in dynamic properties on the
 * widgets.
 */
#include "VornKit/UI/Panels/VornUnifiedHeaderBar.h"

#include "VornKit/UI/Panels/VornTitlebarObserver.h"

#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace vorn {

namespace {

constexpr const char *modeProperty = "vornUnifiedTitlebarMode";
constexpr const char *sidebarExtraTopProperty = "vornSidebarExtraTop";

void applySidebarClearance(QWidget &sidebar, const VornUnifiedTitlebarMetrics &metrics)
{
    const QVariant extraTop = sidebar.property(sidebarExtraTopProperty);
    // A widget without the property never asked for a clearance, so its margins stay untouched.
    if (!extraTop.isValid()) {
        return;
    }
    QMargins margins = sidebar.contentsMargins();
    // The sum starts from the stored extra, not the current margin, so repeated reports do not add
    // up: 10 plus a clearance of 13.6 gives 24 each time. The other three margins are kept.
    margins.setTop(static_cast<int>(std::lround(extraTop.toDouble() + metrics.sidebarTopClearance)));
    sidebar.setContentsMargins(margins);
}

} // namespace

VornUnifiedHeaderBar::VornUnifiedHeaderBar(double minHeight, double trailingPadding, double verticalPadding,
                                           QColor background, QWidget *parent)
    : VornWindowDragArea(parent), trailingPadding_(trailingPadding), verticalPadding_(verticalPadding),
      background_(background), layout_(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("vornUnifiedHeaderBar"));
    // Rounded up so the bar is never lower than asked: 51.2 becomes 52.
    setMinimumHeight(static_cast<int>(std::ceil(minHeight)));
    applyPadding();
}

void VornUnifiedHeaderBar::setMetrics(const VornUnifiedTitlebarMetrics &metrics)
{
    // Equal metrics leave the layout alone, so the same report can arrive from the observer and
    // from showEvent() at no cost.
    if (metrics == metrics_) {
        return;
    }
    metrics_ = metrics;
    applyPadding();
}

void VornUnifiedHeaderBar::applyPadding()
{
    const auto points = [](double value) { return static_cast<int>(std::lround(value)); };
    layout_->setContentsMargins(points(metrics_.leadingClearance), points(verticalPadding_), points(trailingPadding_),
                                points(verticalPadding_));
}

void VornUnifiedHeaderBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), background_);
}

// A header shown after the window's last report picks that report up here.
void VornUnifiedHeaderBar::showEvent(QShowEvent *event)
{
    // The observer is created as a direct child of the window, so the search need not go deeper
    // and cannot pick up one that belongs to a nested widget.
    const auto *observer = window()->findChild<VornTitlebarObserver *>(QString(), Qt::FindDirectChildrenOnly);
    if (observer != nullptr && observer->lastReported()) {
        setMetrics(*observer->lastReported());
    }
    VornWindowDragArea::showEvent(event);
}

void vornConfigureUnifiedTitlebar(QWidget &window, VornUnifiedTitlebarMode mode)
{
    const QVariant value(static_cast<int>(mode));
    if (window.property(modeProperty) != value) {
        window.setProperty(modeProperty, value);
    }
}

VornUnifiedTitlebarMode vornTitlebarMode(const QWidget &window)
{
    const QVariant value = window.property(modeProperty);
    return value.isValid() ? static_cast<VornUnifiedTitlebarMode>(value.toInt())
                           : VornUnifiedTitlebarMode::unifiedHeader;
}

// The window must not be null, and should be top-level: headers and sidebars look for the observer
// among the direct children of window(). Each call adds another observer.
VornTitlebarObserver *vornUnifiedTitlebarWindow(QWidget *window, double fullscreenLeading, double gap,
                                                VornUnifiedTitlebarMode mode)
{
    vornConfigureUnifiedTitlebar(*window, mode);
    auto *observer = new VornTitlebarObserver(window);
    observer->fullscreenLeading = fullscreenLeading;
    observer->trafficLightGap = gap;
    // Set before attach(), which measures at once; a handler set later would miss that first
    // report. The captured pointer stays valid because the window owns the observer.
    observer->onMetricsChange = [window](const VornUnifiedTitlebarMetrics &metrics) {
        // Searched anew at each report and at every depth, so widgets added since the last one are
        // included.
        for (auto *header : window->findChildren<VornUnifiedHeaderBar *>()) {
            header->setMetrics(metrics);
        }
        for (auto *widget : window->findChildren<QWidget *>()) {
            applySidebarClearance(*widget, metrics);
        }
    };
    observer->attach(window);
    return observer;
}

void vornSidebarTitlebarClearance(QWidget &sidebar, double extraTop)
{
    // Stored first, because applySidebarClearance() reads it back here and at each later report.
    sidebar.setProperty(sidebarExtraTopProperty, extraTop);
    const auto *observer = sidebar.window()->findChild<VornTitlebarObserver *>(QString(), Qt::FindDirectChildrenOnly);
    applySidebarClearance(sidebar, observer != nullptr && observer->lastReported()
                                       ? *observer->lastReported()
                                       : VornUnifiedTitlebarMetrics::environmentDefault());
}

} // namespace vorn
