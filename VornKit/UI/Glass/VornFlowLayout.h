#pragma once

#include <QLayout>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <span>
#include <vector>

namespace vorn {

// Lays its items out left to right at their size hints, wrapping to a new row when the next item
// would not fit. Its height depends on its width (height-for-width).
class VornFlowLayout : public QLayout {
    Q_OBJECT
public:
    explicit VornFlowLayout(qreal spacing = 8, qreal lineSpacing = 8, QWidget *parent = nullptr);
    ~VornFlowLayout() override;

    qreal itemSpacing() const { return spacing_; }
    qreal lineSpacing() const { return lineSpacing_; }

    // The size the items need within `proposedWidth` (no width: one row). A row is wrapped as soon
    // as it would exceed the width.
    static QSizeF sizeThatFits(std::span<const QSizeF> sizes, std::optional<qreal> proposedWidth, qreal spacing,
                               qreal lineSpacing);
    // The top-left corner of each item within `bounds`. Placement lets a row overflow by half a
    // point before wrapping, which sizing does not; the first item of a row never wraps.
    static std::vector<QPointF> placements(std::span<const QSizeF> sizes, const QRectF &bounds, qreal spacing,
                                           qreal lineSpacing);

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    std::vector<QSizeF> visibleSizes() const;

    qreal spacing_;
    qreal lineSpacing_;
    QList<QLayoutItem *> items_;
};

} // namespace vorn
