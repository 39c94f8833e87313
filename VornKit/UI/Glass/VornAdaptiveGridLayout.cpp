/*
 * Arranges items in equal columns whose number follows from the width. Sizing and placing both go
 * through arrange(), which measures the rows and moves the items only when asked, so the height
 * promised for a width comes from the same sums as the final positions. Items are kept in
 * insertion order, and empty ones, such as hidden widgets, take no cell.
 */
#include "VornKit/UI/Glass/VornAdaptiveGridLayout.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vorn {

VornAdaptiveGridLayout::VornAdaptiveGridLayout(qreal minimumColumnWidth, qreal columnSpacing, qreal rowSpacing,
                                               QWidget *parent)
    : QLayout(parent), minimumColumnWidth_(minimumColumnWidth), columnSpacing_(columnSpacing), rowSpacing_(rowSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

VornAdaptiveGridLayout::~VornAdaptiveGridLayout()
{
    // The layout owns its items; takeAt() returns null once the list is empty, which ends the
    // loop.
    while (auto *item = takeAt(0)) {
        delete item;
    }
}

int VornAdaptiveGridLayout::columnCount(qreal width, qreal minimumColumnWidth, qreal columnSpacing)
{
    const qreal step = minimumColumnWidth + columnSpacing;
    // Guards the division below; the negated test also turns away a not-a-number width.
    if (step <= 0 || !(width > 0)) {
        return 1;
    }
    // n columns need n widths but only n - 1 gaps, so one gap is added to the width first: 320
    // with columns of 100 and gaps of 10 gives 330 / 110 = 3.
    return std::max(1, static_cast<int>(std::floor((width + columnSpacing) / step)));
}

void VornAdaptiveGridLayout::addItem(QLayoutItem *item)
{
    items_.append(item);
}

int VornAdaptiveGridLayout::count() const
{
    return static_cast<int>(items_.size());
}

QLayoutItem *VornAdaptiveGridLayout::itemAt(int index) const
{
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem *VornAdaptiveGridLayout::takeAt(int index)
{
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

Qt::Orientations VornAdaptiveGridLayout::expandingDirections() const
{
    return Qt::Horizontal;
}

int VornAdaptiveGridLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize VornAdaptiveGridLayout::sizeHint() const
{
    const int width = static_cast<int>(std::ceil(minimumColumnWidth_));
    return {width, heightForWidth(width)};
}

QSize VornAdaptiveGridLayout::minimumSize() const
{
    // Narrower than one column is allowed: the one column then takes the width there is.
    return {0, 0};
}

void VornAdaptiveGridLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int VornAdaptiveGridLayout::arrange(const QRect &rect, bool apply) const
{
    QList<QLayoutItem *> visible;
    for (auto *item : items_) {
        if (!item->isEmpty()) {
            visible.append(item);
        }
    }
    if (visible.isEmpty()) {
        return 0;
    }
    const int columns = columnCount(rect.width());
    // What the gaps leave is shared equally, so columns grow past their minimum: 350 wide with
    // three columns and gaps of 10 gives 110 each.
    const qreal columnWidth = std::max<qreal>(0, (rect.width() - (columns - 1) * columnSpacing_) / columns);
    const auto itemHeight = [&](QLayoutItem *item) {
        // Rounded down because the pixel width given to an item below is never less than this, so
        // wrapped text is not measured too wide.
        const int width = static_cast<int>(std::floor(columnWidth));
        return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    };
    qreal y = rect.top();
    for (qsizetype first = 0; first < visible.size(); first += columns) {
        const qsizetype last = std::min<qsizetype>(first + columns, visible.size());
        int rowHeight = 0;
        for (qsizetype i = first; i < last; ++i) {
            rowHeight = std::max(rowHeight, itemHeight(visible[i]));
        }
        if (apply) {
            for (qsizetype i = first; i < last; ++i) {
                const qreal left = rect.left() + static_cast<qreal>(i - first) * (columnWidth + columnSpacing_);
                const qreal right = left + columnWidth;
                const int height = itemHeight(visible[i]);
                // Both edges are rounded, not the width, so rounding errors do not add up: 100
                // split in three without gaps gives edges 0, 33, 67 and 100.
                const int x = static_cast<int>(std::lround(left));
                visible[i]->setGeometry(QRect(x, static_cast<int>(std::lround(y + (rowHeight - height) / 2.0)),
                                              static_cast<int>(std::lround(right)) - x, height));
            }
        }
        // The row gap goes only between rows, not after the last one.
        y += rowHeight + (last < visible.size() ? rowSpacing_ : 0);
    }
    return static_cast<int>(std::ceil(y - rect.top()));
}

} // namespace vorn
