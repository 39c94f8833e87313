#pragma once

#include <QAbstractButton>

namespace vorn {

// The translucent button of the glass look, with an active and an inactive fill. It is never a
// dialog's default button: Return does not press it; Space presses it when it has the focus.
class VornGlassButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr qreal pressedOpacity = 0.78;
    static constexpr qreal disabledOpacity = 0.45;

    explicit VornGlassButton(const QString &text, bool isActive = false, QWidget *parent = nullptr);

    bool isActive() const { return isActive_; }
    void setActive(bool isActive);
    // A kit symbol drawn before the text in the text's colour; an empty text leaves the symbol alone.
    const QString &symbol() const { return symbol_; }
    void setSymbol(const QString &name);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    bool isActive_;
    QString symbol_;
};

} // namespace vorn
