#pragma once

#include <QAbstractButton>
#include <QColor>

namespace vorn {

// A button drawn as a glass shape around child labels: the AI card's tiles, chips, disclosure headers and
// spending-limit toggle. Space presses it when focused; Return never does. A negative radius makes a capsule.
class VornAICardShapeButton : public QAbstractButton {
public:
    VornAICardShapeButton(qreal radius, QWidget *parent);
    void setLook(QColor fill, QColor border);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal radius_;
    QColor fill_ = Qt::transparent;
    QColor border_ = Qt::transparent;
};

} // namespace vorn
