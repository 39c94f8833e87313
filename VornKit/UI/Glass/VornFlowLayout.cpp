/*
 * Places items in rows like words in a paragraph. The two static functions hold the wrapping sums
 * and work on plain sizes: sizeThatFits() answers the size questions and placements() gives the
 * positions that setGeometry() applies. Both take the sizes of the non-empty items in insertion
 * order, and the layout's margins are handled outside them.
 */
#include "VornKit/UI/Glass/VornFlowLayout.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn {

VornFlowLayout::VornFlowLayout(qreal spacing, qreal lineSpacing, QWidget *parent)
    : QLayout(parent), spacing_(spacing), lineSpacing_(lineSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

VornFlowLayout::~VornFlowLayout()
{
    // The layout owns its items, so whatever is still in the list is deleted here; the null from
    // an empty list ends the loop.
    while (auto *item = takeAt(0)) {
        delete item;
    }
}

QSizeF VornFlowLayout::sizeThatFits(std::span<const QSizeF> sizes, std::optional<qreal> proposedWidth, qreal spacing,
                                    qreal lineSpacing)
{
    // Without a proposed width nothing exceeds the infinite room, so all items stay in one row.
    const qreal available = proposedWidth.value_or(std::numeric_limits<qreal>::infinity());
    qreal x = 0;
    qreal finishedHeight = 0;
    qreal rowHeight = 0;
    qreal widest = 0;
    for (const auto &size : sizes) {
        // With a width of 120 and spacing of 8, items 60, 50 and 40 wide break before the third:
        // the second ends at 118, the third would end at 166. With heights of 20 and a line
        // spacing of 8, the total is 20 + 8 + 20 = 48.
        if (x > 0 && x + size.width() > available) {
            finishedHeight += rowHeight + lineSpacing;
            rowHeight = 0;
            x = 0;
        }
        // Taken before the spacing is added, so the gap after a row's last item does not count.
        widest = std::max(widest, x + size.width());
        rowHeight = std::max(rowHeight, size.height());
        x += size.width() + spacing;
    }
    const bool finite = proposedWidth.has_value() && std::isfinite(*proposedWidth);
    // A finite proposal is returned as the width even if the rows are narrower or a single item is
    // wider; otherwise the widest row is.
    return {finite ? *proposedWidth : widest, finishedHeight + rowHeight};
}

std::vector<QPointF> VornFlowLayout::placements(std::span<const QSizeF> sizes, const QRectF &bounds, qreal spacing,
                                                qreal lineSpacing)
{
    std::vector<QPointF> points;
    points.reserve(sizes.size());
    qreal x = bounds.left();
    qreal y = bounds.top();
    qreal rowHeight = 0;
    for (const auto &size : sizes) {
        // The first test keeps an item wider than the bounds at the start of its row, where
        // wrapping would only leave an empty row.
        if (x > bounds.left() && x + size.width() > bounds.right() + 0.5) {
            y += rowHeight + lineSpacing;
            x = bounds.left();
            rowHeight = 0;
        }
        points.emplace_back(x, y);
        rowHeight = std::max(rowHeight, size.height());
        x += size.width() + spacing;
    }
    return points;
}

void VornFlowLayout::addItem(QLayoutItem *item)
{
    items_.append(item);
    // Drops size information cached for the old set of items, so the next layout pass asks again.
    invalidate();
}

int VornFlowLayout::count() const
{
    return static_cast<int>(items_.size());
}

QLayoutItem *VornFlowLayout::itemAt(int index) const
{
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem *VornFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= items_.size()) {
        return nullptr;
    }
    // The caller owns the item from here on.
    auto *item = items_.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations VornFlowLayout::expandingDirections() const
{
    // Extra room is not asked for, since the items keep their size hints and do not stretch.
    return {};
}

bool VornFlowLayout::hasHeightForWidth() const
{
    return true;
}

// Hidden widgets take no room, as if they were not there.
std::vector<QSizeF> VornFlowLayout::visibleSizes() const
{
    std::vector<QSizeF> sizes;
    for (auto *item : items_) {
        if (!item->isEmpty()) {
            sizes.emplace_back(item->sizeHint());
        }
    }
    return sizes;
}

int VornFlowLayout::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // Held at zero when the margins alone are wider than the width; each item then gets a row of
    // its own.
    const qreal inner = std::max(0, width - margins.left() - margins.right());
    const QSizeF size = sizeThatFits(visibleSizes(), inner, spacing_, lineSpacing_);
    return static_cast<int>(std::ceil(size.height())) + margins.top() + margins.bottom();
}

QSize VornFlowLayout::sizeHint() const
{
    // The preferred size is the single unwrapped row; narrower widths go through heightForWidth().
    const QSizeF size = sizeThatFits(visibleSizes(), std::nullopt, spacing_, lineSpacing_);
    return QSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())))
        .grownBy(contentsMargins());
}

QSize VornFlowLayout::minimumSize() const
{
    // The largest item: a narrower layout would cut it, as the first item of a row never wraps.
    QSizeF largest;
    for (const auto &size : visibleSizes()) {
        largest = largest.expandedTo(size);
    }
    return QSize(static_cast<int>(std::ceil(largest.width())), static_cast<int>(std::ceil(largest.height())))
        .grownBy(contentsMargins());
}

void VornFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRectF bounds = QRectF(rect).marginsRemoved(QMarginsF(contentsMargins()));
    std::vector<QLayoutItem *> shown;
    for (auto *item : items_) {
        // Must be the same test as in visibleSizes(): the items, sizes and points are matched by
        // index below, so a different filter would give items each other's places.
        if (!item->isEmpty()) {
            shown.push_back(item);
        }
    }
    const auto sizes = visibleSizes();
    const auto points = placements(sizes, bounds, spacing_, lineSpacing_);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        shown[i]->setGeometry(QRect(points[i].toPoint(), sizes[i].toSize()));
    }
}

} // namespace vorn
