#pragma once

#include "VornKit/UI/Glass/VornGlassTokens.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>

class QPainter;

namespace vorn {

// What the glass and the primary buttons share: a label of an optional kit symbol and one line of
// text inside paddings, a rounded shape that alone takes clicks, fades when pressed or disabled, and
// the keyboard focus ring. Return never presses one (it is never a dialog's default button); Space
// presses the focused one.
class VornButtonBase : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr qreal pressedOpacity = VornGlassMetrics::pressedOpacity;
    static constexpr qreal disabledOpacity = VornGlassMetrics::disabledOpacity;

    // A kit symbol drawn before the text in the text's colour; an empty text leaves the symbol alone.
    const QString &symbol() const { return symbol_; }
    void setSymbol(const QString &name);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    struct Shape {
        qreal horizontalPadding;
        qreal verticalPadding;
        qreal cornerRadius;
    };
    VornButtonBase(const QString &text, const QFont &font, Shape shape, QWidget *parent);

    const Shape &shape() const { return shape_; }
    bool hitButton(const QPoint &pos) const override;
    // The label centred inside the paddings, in `color`.
    void paintLabel(QPainter &painter, const QColor &color) const;
    // The focus ring while the button has the keyboard focus, in `ring`.
    void paintFocus(QPainter &painter, const QColor &ring = VornGlassMetrics::focusRing()) const;

private:
    Shape shape_;
    QString symbol_;
};

} // namespace vorn
