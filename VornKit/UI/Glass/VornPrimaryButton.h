#pragma once

#include "VornKit/UI/Glass/VornButtonBase.h"

class QVariantAnimation;

namespace vorn {

// The light, filled button of the glass look. Pressing it shrinks it slightly and dims its fill,
// eased out over a short time. Like the glass button, Return never presses it.
class VornPrimaryButton : public VornButtonBase {
    Q_OBJECT
public:
    static constexpr qreal pressedScale = 0.98;
    static constexpr qreal fillOpacity = 0.96;
    static constexpr qreal pressedFillOpacity = 0.82;
    static constexpr int pressAnimationMilliseconds = 120;

    explicit VornPrimaryButton(const QString &text, QWidget *parent = nullptr);

    // 0 released, 1 pressed; in between while the change animates.
    qreal pressProgress() const { return progress_; }
    const QVariantAnimation &pressAnimation() const { return *animation_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void followPressedState();

    QVariantAnimation *animation_;
    qreal progress_ = 0;
    bool shownDown_ = false;
    bool painted_ = false;
};

} // namespace vorn
