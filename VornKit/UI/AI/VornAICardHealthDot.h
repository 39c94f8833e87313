#pragma once

#include <QColor>
#include <QWidget>

namespace vorn {

// The filled circle of the credits account's health on the AI card.
class VornAICardHealthDot : public QWidget {
public:
    explicit VornAICardHealthDot(QWidget *parent);
    void setColor(const QColor &color);
    const QColor &color() const { return color_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor color_;
};

} // namespace vorn
