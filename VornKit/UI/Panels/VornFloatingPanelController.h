#pragma once

#include "VornKit/UI/Panels/VornDraggableFloatingPanel.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>

namespace vorn {

// One floating panel made on first show and reused: placed on the screen under the pointer or at
// an anchor, dismissed by Escape, by losing the focus (when asked) or on request, each dismissal
// reported to `onDismiss`.
class VornFloatingPanelController : public QObject {
    Q_OBJECT
public:
    VornFloatingPanelController(QSize size, bool dismissOnResignKey, std::function<void()> onDismiss,
                                QObject *parent = nullptr);
    ~VornFloatingPanelController() override;

    bool isVisible() const;
    // The content is made anew on every show.
    void show(bool centeredOnActiveScreen, std::optional<QRect> anchorFrame, const std::function<QWidget *()> &content);
    void toggle(bool centeredOnActiveScreen, std::optional<QRect> anchorFrame,
                const std::function<QWidget *()> &content);
    void hide();

    VornDraggableFloatingPanel *panel() const { return panel_.get(); }

    // Top-left coordinates: centred across, 40 above the middle, but never closer than 24 to the
    // bottom of the available area.
    static QPointF centeredOrigin(const QRectF &available, const QSizeF &size);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    VornDraggableFloatingPanel &ensurePanel();
    void dismiss();

    QSize size_;
    bool dismissOnResignKey_;
    std::function<void()> onDismiss_;
    std::unique_ptr<VornDraggableFloatingPanel> panel_;
    QWidget *content_ = nullptr;
};

} // namespace vorn
