/*
 * Paints the table browser's column header by hand in place of the style. The base class drives
 * the painting and calls paintSection() for the visible columns, and paintEvent() then fills what
 * is left to the right of them. Names and the key flag come from the model's headerData(), the
 * sorted column and its direction from the browser at each paint, so a sort change needs only a
 * repaint. The delete toggle and the chevron appear only when the model is a
 * TableBrowserPageModel.
 */
#include "VornDB/Views/TableBrowserHeader.h"

#include "VornDB/ViewModel/StudioTableBrowser.h"
#include "VornDB/Views/GridPainting.h"
#include "VornDB/Views/TableBrowserGrid.h"
#include "VornDB/Views/TableBrowserPageModel.h"
#include "VornKit/UI/Glass/VornGlassRoles.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornSymbols.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QPainter>

namespace vorndb {

using Tokens = vorn::VornGlassTokens;
using Roles = vorn::VornGlassRoles;
using Metrics = vorn::VornGlassMetrics;

// `browser` is kept by reference and must outlive the header. The three symbols are rendered once
// here, at the widget's current pixel ratio, so painting only copies pixmaps.
TableBrowserHeader::TableBrowserHeader(const StudioTableBrowser &browser, QColor accent, QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent), browser_(browser), accent_(std::move(accent))
{
    setObjectName("tableBrowserHeader");
    setSectionsClickable(true);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Interactive);
    // No column can be dragged narrower than the delete toggle, and the toggle can take its own
    // width without being widened to a larger style minimum.
    setMinimumSectionSize(TableBrowserGrid::toggleWidth);
    setStretchLastSection(false);
    const qreal ratio = devicePixelRatioF();
    key_ = vorn::vornSymbolPixmap("key.fill", {Roles::headerSymbolSide, Roles::headerSymbolSide}, Tokens::warning(),
                                  ratio);
    up_ = vorn::vornSymbolPixmap("chevron.up", {Roles::headerSymbolSide, Roles::headerSymbolSide}, accent_, ratio);
    down_ = vorn::vornSymbolPixmap("chevron.down", {Roles::headerSymbolSide, Roles::headerSymbolSide}, accent_, ratio);
}

QSize TableBrowserHeader::sizeHint() const
{
    const QFontMetrics metrics(GridLook::headerFont());
    // The height follows the font paintSection() draws with, plus equal room above and below; the
    // width stays the base class's.
    return {QHeaderView::sizeHint().width(), metrics.height() + 2 * Metrics::spacingM};
}

void TableBrowserHeader::paintEvent(QPaintEvent *event)
{
    // The base class must finish first: its own painter on the viewport has to be closed before
    // another is opened below.
    QHeaderView::paintEvent(event);
    // The band runs on past the last column, as one header, over the style's empty area.
    const int end =
        count() > 0 ? sectionViewportPosition(logicalIndex(count() - 1)) + sectionSize(logicalIndex(count() - 1)) : 0;
    // `end` is the right edge of the visually last column, found through logicalIndex() because
    // visual and logical order can differ. With `end` at 600 in a viewport 800 wide, the band
    // covers x 600 to 799; without columns it covers the whole width.
    if (end < viewport()->width()) {
        QPainter painter(viewport());
        const QRect rest(end, 0, viewport()->width() - end, viewport()->height());
        painter.fillRect(rest, GridLook::headerFill());
        painter.fillRect(QRect(rest.left(), rest.bottom(), rest.width(), 1), Tokens::borderStrong());
    }
}

void TableBrowserHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    painter->save();
    painter->fillRect(rect, GridLook::headerFill());
    painter->fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), Tokens::borderSubtle());
    // Drawn after the column divider, so the stronger bottom line also takes the corner pixel and
    // runs unbroken into the band of paintEvent().
    painter->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), Tokens::borderStrong());
    const QString name = model()->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString();
    const bool isKey = model()->headerData(logicalIndex, Qt::Horizontal, TableBrowserPageModel::StateRole).toUInt() &
                       TableBrowserPageModel::keyState;
    const auto *page = qobject_cast<const TableBrowserPageModel *>(model());
    const bool toggle = page != nullptr && !page->pageColumn(logicalIndex);
    if (toggle) {
        painter->setFont(vorn::vornMonospacedFont(Roles::smallLabelPoints, QFont::Bold));
        painter->setPen(Tokens::textMuted());
        painter->drawText(rect, Qt::AlignCenter, name);
        painter->restore();
        return;
    }
    // `inner` is the room left for the name: the key takes its share from the left, the chevron
    // from the right, and the text is elided to what remains.
    QRect inner = rect.adjusted(Metrics::spacingL, 0, -Metrics::spacingL, 0);
    const auto drawSymbol = [&](const QPixmap &symbol, int x) {
        painter->drawPixmap(QPoint(x, rect.center().y() - Roles::headerSymbolSide / 2), symbol);
    };
    if (isKey) {
        drawSymbol(key_, inner.left());
        inner.setLeft(inner.left() + Roles::headerSymbolSide + Metrics::spacingXs);
    }
    const auto &sort = browser_.tableSortColumn();
    if (sort && page != nullptr && *sort == page->columnName(logicalIndex)) {
        // QRect::right() is the last pixel inside, hence the + 1: with right at 99 and a side of
        // 12, the symbol starts at 88 and ends on 99.
        drawSymbol(browser_.tableSortAscending() ? up_ : down_, inner.right() - Roles::headerSymbolSide + 1);
        inner.setRight(inner.right() - Roles::headerSymbolSide - Metrics::spacing2xs);
    }
    painter->setFont(GridLook::headerFont());
    painter->setPen(Qt::white);
    painter->drawText(inner, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      painter->fontMetrics().elidedText(name, Qt::ElideRight, inner.width()));
    painter->restore();
}

} // namespace vorndb
