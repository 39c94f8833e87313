#pragma once

#include "VornKit/UI/Panels/VornUnifiedTitlebarMetrics.h"
#include "VornKit/UI/Panels/VornWindowDragArea.h"

#include <QColor>

class QHBoxLayout;

namespace vorn {

// A window's top header: content in a row padded to clear the window buttons, over a background
// whose empty parts move the window.
class VornUnifiedHeaderBar : public VornWindowDragArea {
    Q_OBJECT
public:
    VornUnifiedHeaderBar(double minHeight, double trailingPadding, double verticalPadding, QColor background,
                         QWidget *parent = nullptr);

    QHBoxLayout *contentLayout() const { return layout_; }
    // Until the window's first measurement arrives, the defaults leave 93 at the leading edge.
    void setMetrics(const VornUnifiedTitlebarMetrics &metrics);
    const VornUnifiedTitlebarMetrics &metrics() const { return metrics_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyPadding();

    double trailingPadding_;
    double verticalPadding_;
    QColor background_;
    VornUnifiedTitlebarMetrics metrics_;
    QHBoxLayout *layout_;
};

// How a window's top is laid out: a header bar across it, or a sidebar running its full height.
enum class VornUnifiedTitlebarMode {
    unifiedHeader,
    fullHeightSidebar,
};

// Prepares a top-level window for a mode. The window manager keeps its decorations and draws the window
// buttons outside the content, so there is no titlebar to make transparent and no toolbar to add or remove:
// the mode is recorded on the window, where vornTitlebarMode reads it. Configuring twice changes nothing.
void vornConfigureUnifiedTitlebar(QWidget &window, VornUnifiedTitlebarMode mode);
// The mode a window was configured for; unifiedHeader for one never configured.
VornUnifiedTitlebarMode vornTitlebarMode(const QWidget &window);

// Configures `window` for `mode`, measures it, keeps the measurement current and hands each change to
// every header bar and every sidebar with a titlebar clearance in it. The returned observer is owned by
// the window.
class VornTitlebarObserver;
VornTitlebarObserver *
vornUnifiedTitlebarWindow(QWidget *window,
                          double fullscreenLeading = VornUnifiedTitlebarMetrics::fullscreenLeadingMargin,
                          double gap = VornUnifiedTitlebarMetrics::trafficLightGap,
                          VornUnifiedTitlebarMode mode = VornUnifiedTitlebarMode::unifiedHeader);

// Starts a sidebar's content below the window buttons: its top contents margin becomes `extraTop` plus the
// window's sidebar top clearance, from the window's last measurement (the default before one) and then
// from each change. Under window-manager decorations that clearance is the full-screen leading margin.
void vornSidebarTitlebarClearance(QWidget &sidebar, double extraTop = 0);

} // namespace vorn
