#pragma once

#include <QColor>
#include <QWidget>

namespace vorn {

// A small indeterminate spinner: twelve spokes, the leading one brightest. It turns only while
// shown and animated; a still one stands at its first step (pictures of a screen stay the same).
class VornActivitySpinner : public QWidget {
    Q_OBJECT
public:
    explicit VornActivitySpinner(QColor color, int side = 14, QWidget *parent = nullptr);

    bool isAnimated() const { return animated_; }
    void setAnimated(bool animated);
    QSize sizeHint() const override { return {side_, side_}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    QColor color_;
    int side_;
    bool animated_ = true;
    int timer_ = 0;
    int step_ = 0;
};

} // namespace vorn
