#pragma once

#include "VornKit/UI/Glass/VornButtonBase.h"

#include <QColor>

namespace vorn {

// The translucent button of the glass look, with an active and an inactive fill. It is never a
// dialog's default button: Return does not press it; Space presses it when it has the focus.
class VornGlassButton : public VornButtonBase {
    Q_OBJECT
public:
    explicit VornGlassButton(const QString &text, bool isActive = false, QWidget *parent = nullptr);

    bool isActive() const { return isActive_; }
    void setActive(bool isActive);
    // A colour the active fill and outline take, for a choice whose pick must stand out; none by default.
    void setActiveTint(const QColor &tint);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool isActive_;
    QColor activeTint_;
};

} // namespace vorn
