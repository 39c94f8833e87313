#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace vorn {

// A titled gauge: the title and a value text on one row, under them a thin bar filled with a tint
// that fades towards its end. Any fraction above zero shows at least a sliver.
class VornMemoryGaugeBar : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal barHeight = 6;
    static constexpr qreal minimumFill = 4;

    explicit VornMemoryGaugeBar(QWidget *parent = nullptr);

    void setGauge(const QString &title, const QString &valueText, double fraction, const QColor &tint);
    const QString &title() const { return title_; }
    const QString &valueText() const { return valueText_; }
    double fraction() const { return fraction_; }
    const QColor &tint() const { return tint_; }

    // The fill's width on a bar `width` wide.
    static qreal fillWidth(double fraction, qreal width);
    qreal fillWidth() const { return fillWidth(fraction_, width()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal rowHeight() const;

    QString title_;
    QString valueText_;
    double fraction_ = 0;
    QColor tint_;
};

} // namespace vorn
