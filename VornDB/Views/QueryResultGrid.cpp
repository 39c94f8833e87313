/*
 * Shows a query result as a table without copying it. The model holds a shared pointer to the
 * result and answers each request of the view by reading it in place, and the delegate turns those
 * answers into painted cells. The view owns both and brackets each paint event with begin and end
 * calls on the delegate's cell painter. Clicks and Return meet in one signal, which also moves the
 * inspected mark that the delegate reads back from the view while painting.
 */
#include "VornDB/Views/QueryResultGrid.h"

#include "VornDB/Views/GridPainting.h"
#include "VornDB/Views/ValuePreview.h"

#include "VornKit/UI/Glass/VornGlassRoles.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace vorndb {

using Metrics = vorn::VornGlassMetrics;
using Roles = vorn::VornGlassRoles;

namespace {

// Far more than a 155-point column shows: a cell's text is made from this much of its value, so a 50 MB
// text paints as fast as a short one.
constexpr std::size_t cellCharacters = 256;

// A static object, because callers receive a reference that has to outlive the call.
const DBCellValue &nullCell()
{
    static const DBCellValue null;
    return null;
}

// Keeps the colour's alpha, which a plain `#rrggbb` name drops. Opaque white becomes
// `rgba(255,255,255,1.000)`.
QString cssColor(const QColor &color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'f', 3));
}

} // namespace

QueryResultModel::QueryResultModel(QObject *parent) : QAbstractTableModel(parent)
{
}

void QueryResultModel::setResult(std::shared_ptr<const QueryResult> result)
{
    // Compares pointers, not contents. Handing over the same object again therefore keeps the
    // scroll position and the inspected cell, while a real change resets the model and makes every
    // persistent index into it invalid, the view's inspected one included.
    if (result == result_) {
        return;
    }
    beginResetModel();
    result_ = std::move(result);
    endResetModel();
}

int QueryResultModel::rowCount(const QModelIndex &parent) const
{
    // A table has no child rows, so a valid parent has to report zero.
    return parent.isValid() || !result_ ? 0 : static_cast<int>(result_->rows.size());
}

int QueryResultModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !result_ ? 0 : static_cast<int>(result_->columns.size());
}

// `row` and `column` are positions in the result and must be in range; neither is checked. Only
// the column's own index into the row's values is. A column with index 3 reads the fourth value,
// and gives the null cell if the row has three values or the index is negative.
const DBCellValue &QueryResultModel::cell(const QueryResult &result, int row, int column)
{
    const QueryCells values = result.rows[static_cast<std::size_t>(row)].values;
    const int at = result.columns[static_cast<std::size_t>(column)].index;
    return at >= 0 && static_cast<std::size_t>(at) < values.size() ? values[static_cast<std::size_t>(at)] : nullCell();
}

const DBCellValue &QueryResultModel::cell(int row, int column) const
{
    return cell(*result_, row, column);
}

bool QueryResultModel::opensFullValue(const QModelIndex &index) const
{
    if (!index.isValid() || !result_) {
        return false;
    }
    const DBCellValue &value = cell(index.row(), index.column());
    const auto text = value.textValue();
    // A text of exactly `defaultBytes` does not count as large; one byte more does. A blob
    // qualifies whatever its size.
    return value.kind() == DBCellValue::Kind::blob || (text && text->size() > ValuePreview::defaultBytes);
}

QVariant QueryResultModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !result_) {
        return {};
    }
    const DBCellValue &value = cell(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole: {
        const auto text = value.textValue();
        return text ? ValuePreview::cellLine(*text, cellCharacters) : QString::fromStdString(value.displayString());
    }
    case Qt::TextAlignmentRole:
        // Passed as a plain int, which the delegate reads with `toInt` and turns back into
        // `Qt::Alignment`.
        return static_cast<int>(
            Qt::AlignVCenter |
            (alignsAsNumber(value, result_->columns[static_cast<std::size_t>(index.column())].dataType,
                            result_->valuesAreText)
                 ? Qt::AlignRight
                 : Qt::AlignLeft));
    case nullRole: return value.isNull();
    // Striped by the row's id rather than its position, so a row keeps its shade wherever it
    // stands in the result.
    case stripeRole: return result_->rows[static_cast<std::size_t>(index.row())].id % 2 != 0;
    default: return {};
    }
}

QVariant QueryResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The negative check must come before the cast, which would turn -1 into a huge unsigned
    // number.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || !result_ || section < 0 ||
        static_cast<std::size_t>(section) >= result_->columns.size()) {
        return {};
    }
    return QString::fromStdString(result_->columns[static_cast<std::size_t>(section)].name);
}

std::optional<SelectedCellContext> QueryResultModel::pick(const QModelIndex &index) const
{
    if (!index.isValid() || !result_) {
        return std::nullopt;
    }
    return pick(*result_, index.row(), index.column());
}

SelectedCellContext QueryResultModel::pick(const QueryResult &result, int row, int column)
{
    const QueryRowRef picked = result.rows[static_cast<std::size_t>(row)];
    const QueryColumn &at = result.columns[static_cast<std::size_t>(column)];
    SelectedCellContext cell;
    // The row's id and the column's index are stored, not the positions passed in; the two can
    // differ.
    cell.rowIndex = static_cast<int>(picked.id);
    cell.columnIndex = at.index;
    cell.columnName = at.name;
    // Qualified because the local `cell` hides the function of that name.
    cell.value = QueryResultModel::cell(result, row, column);
    cell.rowColumns = result.columns;
    cell.rowValues = picked.values.copied();
    return cell;
}

// Walks the row's values rather than the columns. A 10-byte text, a 20-byte blob and a value that
// is neither give 30.
std::size_t QueryResultModel::rowBytes(const QueryResult &result, int row)
{
    std::size_t bytes = 0;
    for (const DBCellValue &value : result.rows[static_cast<std::size_t>(row)].values) {
        if (const auto text = value.textValue()) {
            bytes += text->size();
        } else if (const auto blob = value.blobValue()) {
            bytes += blob->size();
        }
    }
    return bytes;
}

QueryResultDelegate::QueryResultDelegate(QObject *parent) : QStyledItemDelegate(parent)
{
}

void QueryResultDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // When the hold is not granted, this cell saves the painter itself. The same flag decides the
    // restore at the end, so the two stay paired.
    const bool held = cells_.hold(painter);
    if (!held) {
        painter->save();
    }
    const QRect rect = option.rect;
    // The cell the inspector shows, so the eye finds where its value came from.
    const auto *view = qobject_cast<const QueryResultView *>(option.widget);
    // `index` is valid here, so an invalid inspected index matches no cell. In a widget of another
    // type nothing is marked.
    const bool inspected = view != nullptr && view->inspected() == index;
    if (inspected) {
        painter->fillRect(rect, vorn::vornOpacity(Metrics::focusRing(), Roles::cellMarkTint));
    } else if (index.data(QueryResultModel::stripeRole).toBool()) {
        GridCellPainter::fillZebra(painter, rect);
    }
    const bool isNull = index.data(QueryResultModel::nullRole).toBool();
    cells_.setText(painter, isNull, false,
                   isNull ? vorn::VornGlassTokens::textMuted() : vorn::VornGlassTokens::textPrimary());
    const QRect text = rect.adjusted(Metrics::spacingL, 0, -Metrics::spacingL - 1, 0);
    const auto alignment = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
    cells_.drawText(painter, text, static_cast<int>(alignment), index.data(Qt::DisplayRole).toString());
    GridCellPainter::drawRowLine(painter, rect);
    GridCellPainter::drawColumnLine(painter, rect, Roles::resultColumnLineOpacity);
    // Drawn last so that the row and column lines do not cross the ring.
    if (inspected) {
        cells_.drawFocusRing(painter, rect);
    }
    if (!held) {
        painter->restore();
    }
}

QSize QueryResultDelegate::sizeHint(const QStyleOptionViewItem & /*option*/, const QModelIndex & /*index*/) const
{
    return {QueryResultView::columnWidth, QueryResultView::rowHeight};
}

QueryResultView::QueryResultView(QWidget *parent)
    : UniformRowTable(rowHeight, parent), model_(new QueryResultModel(this)), delegate_(new QueryResultDelegate(this))
{
    setModel(model_);
    setItemDelegate(delegate_);
    // Without selection there is still a current cell, which is what Return acts on.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QHeaderView *header = horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setDefaultSectionSize(columnWidth);
    header->setMinimumSectionSize(columnWidth);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    header->setFont(GridLook::headerFont());
    // The first `arg` fills `%1` in both places and `%2` together; the next two fill the padding.
    header->setStyleSheet(
        QStringLiteral("QHeaderView { background: %1; border: none; }"
                       "QHeaderView::section { background: %1; color: white; border: none; border-right: 1px solid %2;"
                       " padding: %3px %4px; }")
            .arg(GridLook::headerFill().name(), cssColor(vorn::VornGlassTokens::borderSubtle()))
            .arg(Metrics::spacingS + 1)
            .arg(Metrics::spacingL));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    // Taken here rather than from `activated`, which some desktops send on a single click.
    connect(this, &QAbstractItemView::clicked, this, &QueryResultView::picked);
    // Connected in the constructor, ahead of any outside listener. Qt calls slots in connection
    // order, so with direct connections those listeners already find the new cell in
    // `inspected()`.
    connect(this, &QueryResultView::picked, this, &QueryResultView::markInspected);
}

void QueryResultView::markInspected(const QModelIndex &index)
{
    // The old cell is repainted before its index is overwritten; otherwise its tint and ring would
    // stay on screen.
    if (inspected_.isValid()) {
        viewport()->update(visualRect(inspected_));
    }
    inspected_ = index;
    viewport()->update(visualRect(index));
}

void QueryResultView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && current.isValid()) {
        // Emitted before the full-value request, so the cell is already marked inspected when the
        // viewer is asked for. Accepting and returning keeps the key from the base class.
        emit picked(current);
        if (model_->opensFullValue(current)) {
            emit fullValueRequested(current);
        }
        event->accept();
        return;
    }
    UniformRowTable::keyPressEvent(event);
}

void QueryResultView::mouseDoubleClickEvent(QMouseEvent *event)
{
    UniformRowTable::mouseDoubleClickEvent(event);
    // A double-click beside the cells gives an invalid index, which `opensFullValue` answers with
    // false.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && model_->opensFullValue(index)) {
        emit fullValueRequested(index);
    }
}

void QueryResultView::paintEvent(QPaintEvent *event)
{
    // The delegate's `paint` runs inside the base call, so its cell painter has to be begun before
    // and ended after it.
    delegate_->cells().beginPaint();
    UniformRowTable::paintEvent(event);
    delegate_->cells().endPaint();
}

QPoint QueryResultView::cellCentre(int row, int column) const
{
    // In viewport coordinates, so a cell scrolled out of view gives a point outside the visible
    // area.
    return visualRect(model_->index(row, column)).center();
}

} // namespace vorndb
