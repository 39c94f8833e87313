#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

namespace vorn {

// A borderless button that is only a kit symbol, `padding` clear around it; keyboard focus shows as a
// ring around the whole button.
class VornSymbolButton : public QAbstractButton {
public:
    VornSymbolButton(QString symbol, qreal side, QColor color, qreal padding, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString symbol_;
    qreal side_;
    QColor color_;
    qreal padding_;
};

} // namespace vorn
