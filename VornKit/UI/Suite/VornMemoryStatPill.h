#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace vorn {

// One figure on a quiet rounded tile: a label, the value in the figure's tint (shrunk a little, then
// cut, when short of room) and an optional detail line cut in the middle.
class VornMemoryStatPill : public QWidget {
    Q_OBJECT
public:
    explicit VornMemoryStatPill(QWidget *parent = nullptr);

    void setFigure(const QString &label, const QString &value, const QString &detail, const QColor &tint);
    const QString &label() const { return label_; }
    const QString &value() const { return value_; }
    const QString &detail() const { return detail_; }
    const QColor &tint() const { return tint_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString label_;
    QString value_;
    QString detail_;
    QColor tint_;
};

} // namespace vorn
