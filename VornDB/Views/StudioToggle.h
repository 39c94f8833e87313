#pragma once

#include "VornKit/UI/Glass/VornGlassRoles.h"

#include <QCheckBox>
#include <QColor>
#include <QString>

namespace vorndb {

// A check box drawn in the glass look on every desktop theme: a rounded box, filled with the accent and
// ticked while on, then its text in white on one line.
class StudioToggle : public QCheckBox {
public:
    StudioToggle(const char *objectName, QColor accent, QWidget *parent);

    void setLabel(const QString &label);
    const QString &label() const { return label_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    static constexpr int box = vorn::VornGlassRoles::checkBoxSide;
    static constexpr int gap = vorn::VornGlassMetrics::spacingM;
    int rowHeight() const;

    QColor accent_;
    QString label_;
};

} // namespace vorndb
