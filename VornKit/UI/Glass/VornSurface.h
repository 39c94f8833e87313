#pragma once

#include <QColor>
#include <QWidget>

namespace vorn {

// A surface behind a widget's children: the glass shape in one fill, with a border only when given one.
// A radius of 0 gives a plain rectangle.
class VornSurface : public QWidget {
public:
    explicit VornSurface(QColor fill, qreal radius = 0, QWidget *parent = nullptr);

    const QColor &fill() const { return fill_; }
    void setFill(const QColor &fill);
    // A transparent border (the default) draws none.
    void setBorder(const QColor &border);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor fill_;
    QColor border_ = Qt::transparent;
    qreal radius_;
};

} // namespace vorn
