#pragma once

#include <QAbstractButton>

class QVariantAnimation;

namespace vorn {

// The light, filled button of the glass look. Pressing it shrinks it slightly and dims its fill,
// eased out over a short time. Like the glass button, Return never presses it.
class VornPrimaryButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr qreal pressedScale = 0.98;
    static constexpr qreal fillOpacity = 0.96;
    static constexpr qreal pressedFillOpacity = 0.82;
    static constexpr int pressAnimationMilliseconds = 120;
    static constexpr qreal disabledOpacity = 0.45;

    explicit VornPrimaryButton(const QString &text, QWidget *parent = nullptr);

    // A kit symbol drawn before the text in the text's colour.
    const QString &symbol() const { return symbol_; }
    void setSymbol(const QString &name);

    // 0 released, 1 pressed; in between while the change animates.
    qreal pressProgress() const { return progress_; }
    const QVariantAnimation &pressAnimation() const { return *animation_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void followPressedState();

    QVariantAnimation *animation_;
    QString symbol_;
    qreal progress_ = 0;
    bool shownDown_ = false;
    bool painted_ = false;
};

} // namespace vorn
