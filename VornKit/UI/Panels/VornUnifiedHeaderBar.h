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

// Measures `window`, keeps the measurement current and hands each change to every header bar in
// it. The returned observer is owned by the window.
class VornTitlebarObserver;
VornTitlebarObserver *
vornUnifiedTitlebarWindow(QWidget *window,
                          double fullscreenLeading = VornUnifiedTitlebarMetrics::fullscreenLeadingMargin,
                          double gap = VornUnifiedTitlebarMetrics::trafficLightGap);

} // namespace vorn
