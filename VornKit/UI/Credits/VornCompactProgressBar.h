#pragma once

#include <QColor>
#include <QWidget>

namespace vorn {

// A thin capsule showing a ratio from 0 to 1 in a tint over the glass track; any ratio is accepted.
class VornCompactProgressBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int barHeight = 5;
    static constexpr qreal minimumFill = 4; // a sliver stays visible

    VornCompactProgressBar(double ratio, QColor tint, QWidget *parent = nullptr);

    void setRatio(double ratio);
    double ratio() const { return ratio_; }
    void setTint(const QColor &tint);
    QColor tint() const { return tint_; }

    static double clampedRatio(double ratio);
    static qreal fillWidth(double ratio, qreal width);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double ratio_;
    QColor tint_;
};

} // namespace vorn
