#pragma once

#include <QLayout>
#include <QList>

namespace vorn {

// A grid of as many equal columns as fit at `minimumColumnWidth` each (at least one), filled row by
// row. Every item takes its column's width; a row is as tall as its tallest item and shorter items
// sit centred in it. Its height depends on its width.
class VornAdaptiveGridLayout : public QLayout {
    Q_OBJECT
public:
    VornAdaptiveGridLayout(qreal minimumColumnWidth, qreal columnSpacing, qreal rowSpacing, QWidget *parent = nullptr);
    ~VornAdaptiveGridLayout() override;

    // How many columns `width` holds.
    static int columnCount(qreal width, qreal minimumColumnWidth, qreal columnSpacing);
    int columnCount(qreal width) const { return columnCount(width, minimumColumnWidth_, columnSpacing_); }

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Lays the visible items out in `rect`, moving them only when `apply`; returns the height used.
    int arrange(const QRect &rect, bool apply) const;

    qreal minimumColumnWidth_;
    qreal columnSpacing_;
    qreal rowSpacing_;
    QList<QLayoutItem *> items_;
};

} // namespace vorn
