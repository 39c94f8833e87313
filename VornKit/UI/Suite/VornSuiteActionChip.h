#pragma once

#include <QAbstractButton>
#include <QColor>

namespace vorn {

// A small capsule button of one tint: a kit symbol and a one-line title in the tint on a faint fill
// of it, or in white on a stronger fill when emphasized. Never a dialog's default button: Return
// does not press it; Space does when it has the focus.
class VornSuiteActionChip : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr qreal pressedOpacity = 0.78;

    VornSuiteActionChip(const QString &title, const QString &symbol, const QColor &tint, bool emphasized, bool compact,
                        QWidget *parent = nullptr);

    const QString &symbol() const { return symbol_; }
    const QColor &tint() const { return tint_; }
    bool isEmphasized() const { return emphasized_; }
    bool isCompact() const { return compact_; }
    // The colour of the symbol and the title.
    QColor contentColor() const;

    void setLook(const QString &title, const QString &symbol, const QColor &tint, bool emphasized, bool compact);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    qreal symbolSide() const;

    QString symbol_;
    QColor tint_;
    bool emphasized_ = false;
    bool compact_ = false;
};

} // namespace vorn
