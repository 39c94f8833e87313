#pragma once

#include "VornKit/UI/Panels/VornUnifiedTitlebarMetrics.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorn {

// Measures a top-level window for its titlebar metrics. The window manager draws the buttons
// outside the content, so this is calculate's full-screen record, full screen or not as the window is.
VornUnifiedTitlebarMetrics
vornMeasureTitlebarMetrics(const QWidget &window,
                           double fullscreenLeading = VornUnifiedTitlebarMetrics::fullscreenLeadingMargin,
                           double gap = VornUnifiedTitlebarMetrics::trafficLightGap);

// Keeps a window's titlebar metrics current and reports only changes. It watches the window
// through an event filter; the window is held weakly.
class VornTitlebarObserver : public QObject {
    Q_OBJECT
public:
    using OnMetricsChange = std::function<void(const VornUnifiedTitlebarMetrics &)>;

    explicit VornTitlebarObserver(QObject *parent = nullptr);
    ~VornTitlebarObserver() override;

    double fullscreenLeading = VornUnifiedTitlebarMetrics::fullscreenLeadingMargin;
    double trafficLightGap = VornUnifiedTitlebarMetrics::trafficLightGap;
    OnMetricsChange onMetricsChange;

    // The same window only re-measures; none detaches without a report; another window is watched
    // instead, measured now and once more after the events already queued.
    void attach(QWidget *window);
    void reportCurrentMetrics();
    QWidget *observedWindow() const { return observed_; }
    const std::optional<VornUnifiedTitlebarMetrics> &lastReported() const { return lastReported_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void detach();

    QPointer<QWidget> observed_;
    std::optional<VornUnifiedTitlebarMetrics> lastReported_;
};

} // namespace vorn
