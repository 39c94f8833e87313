#include "VornDB/Views/TableBrowserGrid.h"

#include "VornDB/ViewModel/StudioContext.h"
#include "VornDB/ViewModel/StudioStagedEdits.h"
#include "VornDB/ViewModel/StudioTableBrowser.h"
#include "VornDB/Views/GridPainting.h"
#include "VornDB/Views/StudioViewParts.h"
#include "VornDB/Views/ValuePreview.h"
#include "VornKit/UI/Glass/VornGlassRoles.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornSymbols.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace vorndb {

using Tokens = vorn::VornGlassTokens;
using Roles = vorn::VornGlassRoles;
using Metrics = vorn::VornGlassMetrics;

namespace {

QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

} // namespace

// ---- the model ----

TableBrowserPageModel::TableBrowserPageModel(const StudioContext &context, const StudioTableBrowser &browser,
                                             StudioStagedEdits &stagedEdits, QObject *parent)
    : QAbstractTableModel(parent), context_(context), browser_(browser), stagedEdits_(stagedEdits)
{
    followPage();
}

const QueryResult *TableBrowserPageModel::page() const
{
    return hasPage_ && browser_.tableDataResult() ? &*browser_.tableDataResult() : nullptr;
}

void TableBrowserPageModel::followPage()
{
    const StudioTableBrowser &browser = browser_;
    const auto &result = browser.tableDataResult();
    // Editing needs the selected table's own page, a writable connection and a key that picks out one row.
    const bool keyed = result && !stagedEdits_.primaryKeyColumnNames(*result).empty();
    const auto &schema = browser.selectedTableSchema();
    const auto active = context_.activeConnection();
    const bool writableTable = schema && schema->kind == SchemaObjectKind::table && active && !active->readOnly &&
                               browser.pageShowsSelectedTable();
    const bool canEdit = keyed && writableTable;
    keylessTable_ = result && !keyed && writableTable;
    if (hasPage_ == result.has_value() && generation_ == browser.pageGeneration() && canEdit == canEdit_) {
        return;
    }
    beginResetModel();
    hasPage_ = result.has_value();
    generation_ = browser.pageGeneration();
    canEdit_ = canEdit;
    keyPositions_.clear();
    for (std::size_t index = 0; result && index < result->columns.size(); ++index) {
        if (result->columns[index].isPrimaryKey) {
            keyPositions_.push_back(index);
        }
    }
    table_ = browser.tablePageRequest() ? browser.tablePageRequest()->table : std::string();
    lastStaged_ = stagedEdits_.stagedChanges();
    staged_ = false;
    const auto &cell = stagedEdits_.selectedCell();
    selectedRowID_ = cell ? std::optional<std::int64_t>(cell->rowIndex) : std::nullopt;
    endResetModel();
}

int TableBrowserPageModel::rowCount(const QModelIndex &parent) const
{
    const QueryResult *shown = page();
    return parent.isValid() || shown == nullptr ? 0 : static_cast<int>(shown->rows.size());
}

int TableBrowserPageModel::columnCount(const QModelIndex &parent) const
{
    const QueryResult *shown = page();
    return parent.isValid() || shown == nullptr ? 0 : static_cast<int>(shown->columns.size()) + (canEdit_ ? 1 : 0);
}

std::optional<int> TableBrowserPageModel::pageColumn(int column) const
{
    const int shifted = column - (canEdit_ ? 1 : 0);
    return shifted < 0 ? std::nullopt : std::optional<int>(shifted);
}

std::string TableBrowserPageModel::columnName(int column) const
{
    const auto position = pageColumn(column);
    const QueryResult *shown = page();
    if (!position || shown == nullptr || *position >= static_cast<int>(shown->columns.size())) {
        return {};
    }
    return shown->columns[static_cast<std::size_t>(*position)].name;
}

std::string_view TableBrowserPageModel::columnType(int position) const
{
    const QueryResult *shown = page();
    return shown != nullptr && position < static_cast<int>(shown->columns.size())
               ? std::string_view(shown->columns[static_cast<std::size_t>(position)].dataType)
               : std::string_view();
}

std::optional<QueryRowRef> TableBrowserPageModel::rowAt(int row) const
{
    const QueryResult *shown = page();
    if (shown == nullptr || row < 0 || row >= static_cast<int>(shown->rows.size())) {
        return std::nullopt;
    }
    return shown->rows[static_cast<std::size_t>(row)];
}

std::optional<std::vector<StagedKeyPart>> TableBrowserPageModel::rowKey(QueryRowRef row) const
{
    const QueryResult *shown = page();
    if (shown == nullptr || keyPositions_.empty()) {
        return std::nullopt;
    }
    std::vector<StagedKeyPart> key;
    for (const std::size_t position : keyPositions_) {
        if (position >= row.values.size()) {
            return std::nullopt;
        }
        key.push_back(StagedKeyPart{shown->columns[position].name, row.values[position]});
    }
    return key;
}

void TableBrowserPageModel::restage() const
{
    rowsStaged_.clear();
    staged_ = true;
    stagedRevision_ = stagedEdits_.stagedRevision();
    stagedGeneration_ = browser_.pageGeneration();
    const QueryResult *shown = page();
    const StagedChangeSet &set = stagedEdits_.stagedChanges();
    if (shown == nullptr || keyPositions_.empty() || table_.empty()) {
        return;
    }
    // Each edit's key is made once; a row matches as the staged set's own lookups match it, the first
    // edit of a column winning.
    std::vector<std::pair<const StagedCellUpdate *, std::vector<StagedKeyPart>>> updates;
    for (const StagedCellUpdate &update : set.updates) {
        if (update.tableName == table_) {
            updates.emplace_back(&update, update.keyParts());
        }
    }
    std::vector<std::vector<StagedKeyPart>> deletes;
    for (const StagedRowDelete &rowDelete : set.deletes) {
        if (rowDelete.tableName == table_) {
            deletes.push_back(rowDelete.keyParts());
        }
    }
    if (updates.empty() && deletes.empty()) {
        return;
    }
    rowsStaged_.resize(shown->rows.size());
    std::vector<const StagedCellUpdate *> ofRow;
    for (std::size_t position = 0; position < shown->rows.size(); ++position) {
        const auto key = rowKey(shown->rows[position]);
        if (!key) {
            continue;
        }
        RowStaged &row = rowsStaged_[position];
        row.deleted = std::find(deletes.begin(), deletes.end(), *key) != deletes.end();
        row.conflict = stagedEdits_.hasConflicts() && stagedEdits_.isRowInConflict(*key);
        ofRow.clear();
        for (const auto &[update, updateKey] : updates) {
            if (updateKey == *key) {
                ofRow.push_back(update);
            }
        }
        for (std::size_t column = 0; column < shown->columns.size() && !ofRow.empty(); ++column) {
            const std::string &name = shown->columns[column].name;
            const auto first = std::find_if(ofRow.begin(), ofRow.end(), [&name](const StagedCellUpdate *update) {
                return update->columnName == name;
            });
            if (first != ofRow.end()) {
                row.cells.emplace_back(static_cast<int>(column), (*first)->newValue);
            }
        }
    }
}

const TableBrowserPageModel::RowStaged *TableBrowserPageModel::rowStaged(int row) const
{
    if (!staged_ || stagedRevision_ != stagedEdits_.stagedRevision() ||
        stagedGeneration_ != browser_.pageGeneration()) {
        restage();
    }
    return row >= 0 && static_cast<std::size_t>(row) < rowsStaged_.size() ? &rowsStaged_[static_cast<std::size_t>(row)]
                                                                          : nullptr;
}

bool TableBrowserPageModel::isDeleted(int row) const
{
    const RowStaged *staged = rowStaged(row);
    return staged != nullptr && staged->deleted;
}

const DBCellValue *TableBrowserPageModel::stagedOf(int row, int column) const
{
    const auto position = pageColumn(column);
    const RowStaged *edits = position ? rowStaged(row) : nullptr;
    if (edits == nullptr) {
        return nullptr;
    }
    for (const auto &[at, value] : edits->cells) {
        if (at == *position) {
            return &value;
        }
    }
    return nullptr;
}

std::optional<DBCellValue> TableBrowserPageModel::stagedEdit(int row, int column) const
{
    const DBCellValue *staged = stagedOf(row, column);
    return staged != nullptr ? std::optional<DBCellValue>(*staged) : std::nullopt;
}

std::optional<std::vector<StagedKeyPart>> TableBrowserPageModel::keyOfRow(int row) const
{
    const std::optional<QueryRowRef> shown = rowAt(row);
    return shown ? rowKey(*shown) : std::nullopt;
}

const DBCellValue &TableBrowserPageModel::cellShown(int row, int column, bool &staged) const
{
    static const DBCellValue missing;
    staged = false;
    const std::optional<QueryRowRef> shown = rowAt(row);
    const auto position = pageColumn(column);
    if (!shown || !position) {
        return missing;
    }
    // A row in conflict shows what the database holds; its edits stand beside it.
    if (const DBCellValue *value = stagedOf(row, column); value != nullptr && !rowStaged(row)->conflict) {
        staged = true;
        return *value;
    }
    const auto index = static_cast<std::size_t>(*position);
    return index < shown->values.size() ? shown->values[index] : missing;
}

const DBCellValue &TableBrowserPageModel::shownCell(int row, int column, std::optional<DBCellValue> &staged) const
{
    bool isStaged = false;
    const DBCellValue &value = cellShown(row, column, isStaged);
    if (!isStaged) {
        return value;
    }
    staged = value;
    return *staged;
}

DBCellValue TableBrowserPageModel::shownValue(int row, int column) const
{
    std::optional<DBCellValue> staged;
    return shownCell(row, column, staged);
}

bool TableBrowserPageModel::isLargeText(int row, int column) const
{
    std::optional<DBCellValue> staged;
    const auto text = shownCell(row, column, staged).textValue();
    return text && text->size() > ValuePreview::defaultBytes;
}

QVariant TableBrowserPageModel::data(const QModelIndex &index, int role) const
{
    const std::optional<QueryRowRef> row = rowAt(index.row());
    if (!row) {
        return {};
    }
    const auto position = pageColumn(index.column());
    // One bounded line, read from the value's head: a cell of many megabytes costs what a short one does.
    const auto line = [&] {
        bool staged = false;
        const DBCellValue &value = cellShown(index.row(), index.column(), staged);
        const auto stored = value.textValue();
        return stored ? ValuePreview::cellLine(*stored) : text(value.displayString());
    };
    switch (role) {
    case Qt::DisplayRole: return position ? QVariant(line()) : QVariant();
    case Qt::AccessibleTextRole:
        return position ? line()
                        : studioText(context_, isDeleted(index.row()) ? "Undo delete" : "Stage row deletion",
                                     isDeleted(index.row()) ? "Silmeyi geri al" : "Satır silmeyi işaretle");
    case Qt::ToolTipRole:
        if (!position) {
            return studioText(context_, isDeleted(index.row()) ? "Undo delete" : "Stage row deletion",
                              isDeleted(index.row()) ? "Silmeyi geri al" : "Satır silmeyi işaretle");
        }
        return conflictNote(index.row(), index.column());
    case RowIDRole: return QVariant::fromValue<qlonglong>(row->id);
    case OpeningTextRole: {
        const DBCellValue value = shownValue(index.row(), index.column());
        return value.isNull() ? QStringLiteral("NULL") : text(value.editableString());
    }
    case StateRole: {
        unsigned state = 0;
        if (isDeleted(index.row())) {
            state |= deletedState;
        }
        if (selectedRowID_ && *selectedRowID_ == row->id) {
            state |= selectedState;
        }
        if (!position) {
            return state | toggleState;
        }
        bool staged = false;
        const DBCellValue &value = cellShown(index.row(), index.column(), staged);
        if (staged) {
            state |= stagedState;
        } else if (stagedOf(index.row(), index.column()) != nullptr) {
            state |= conflictState;
        }
        if (value.isNull()) {
            state |= nullState;
        } else if (const QueryResult *shown = page();
                   alignsAsNumber(value, columnType(*position), shown != nullptr && shown->valuesAreText)) {
            state |= numericState;
        }
        return state;
    }
    default: return {};
    }
}

QVariant TableBrowserPageModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const QueryResult *shown = page();
    if (orientation != Qt::Horizontal || shown == nullptr) {
        return {};
    }
    const auto position = pageColumn(section);
    if (role == Qt::DisplayRole) {
        return position ? text(columnName(section)) : QStringLiteral("#");
    }
    if (role == StateRole && position && *position < static_cast<int>(shown->columns.size())) {
        return shown->columns[static_cast<std::size_t>(*position)].isPrimaryKey ? unsigned(keyState) : 0U;
    }
    return {};
}

Qt::ItemFlags TableBrowserPageModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const auto position = pageColumn(index.column());
    const std::optional<QueryRowRef> row = rowAt(index.row());
    if (!canEdit_ || !position || !row || isDeleted(index.row())) {
        return flags;
    }
    return flags | Qt::ItemIsEditable;
}

bool TableBrowserPageModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const std::optional<QueryRowRef> row = rowAt(index.row());
    const auto position = pageColumn(index.column());
    if (role != Qt::EditRole || !row || !position || !(flags(index) & Qt::ItemIsEditable)) {
        return false;
    }
    const bool literal = literalCell_.isValid() && literalCell_ == index;
    literalCell_ = QPersistentModelIndex();
    // A confirmation of the opening text stages nothing: a text cell holding "NULL" would become NULL.
    if (value.toString() == data(index, OpeningTextRole).toString()) {
        return false;
    }
    committing_ = true;
    if (literal) {
        stagedEdits_.stageCellValue(*row, *position, DBCellValue::text(value.toString().toStdString()));
    } else {
        stagedEdits_.stageCellEdit(*row, *position, value.toString().toStdString());
    }
    committing_ = false;
    return true;
}

void TableBrowserPageModel::followStaged()
{
    const StagedChangeSet &now = stagedEdits_.stagedChanges();
    if (now == lastStaged_) {
        return;
    }
    // The keys of the rows whose edits or deletion changed: only those rows repaint.
    std::vector<std::vector<StagedKeyPart>> keys;
    const auto collect = [&keys](const auto &from, const auto &against) {
        for (const auto &entry : from) {
            if (std::find(against.begin(), against.end(), entry) == against.end()) {
                keys.push_back(entry.keyParts());
            }
        }
    };
    collect(now.updates, lastStaged_.updates);
    collect(lastStaged_.updates, now.updates);
    collect(now.deletes, lastStaged_.deletes);
    collect(lastStaged_.deletes, now.deletes);
    lastStaged_ = now;
    repaintRowsWithKeys(keys);
}

void TableBrowserPageModel::repaintRowsWithKeys(const std::vector<std::vector<StagedKeyPart>> &keys)
{
    const QueryResult *shown = page();
    if (shown == nullptr || keys.empty() || columnCount() == 0) {
        return;
    }
    for (std::size_t position = 0; position < shown->rows.size(); ++position) {
        const auto key = rowKey(shown->rows[position]);
        if (key && std::find(keys.begin(), keys.end(), *key) != keys.end()) {
            const int row = static_cast<int>(position);
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        }
    }
}

void TableBrowserPageModel::followConflicts()
{
    staged_ = false;
    if (rowCount() > 0 && columnCount() > 0) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }
}

QVariant TableBrowserPageModel::conflictNote(int row, int column) const
{
    const RowStaged *edits = rowStaged(row);
    if (edits == nullptr || !edits->conflict) {
        return {};
    }
    const DBCellValue *staged = stagedOf(row, column);
    if (staged == nullptr) {
        return studioText(context_, "This row changed in the database since it was read.",
                          "Bu satır okunduktan sonra veritabanında değişti.");
    }
    const auto stored = staged->textValue();
    const std::string shown = (stored ? ValuePreview::cellLine(*stored) : text(staged->displayString())).toStdString();
    return studioText(context_,
                      "Changed in the database since it was read; shown as it is now. Staged: " + shown +
                          ". Revert the staged edit from the cell's menu.",
                      "Okunduktan sonra veritabanında değişti; şimdiki hâliyle gösteriliyor. Bekleyen: " + shown +
                          ". Bekleyen düzenlemeyi hücrenin menüsünden geri alın.");
}

void TableBrowserPageModel::repaintRowID(std::int64_t rowID)
{
    const QueryResult *shown = page();
    if (shown == nullptr || columnCount() == 0) {
        return;
    }
    for (std::size_t position = 0; position < shown->rows.size(); ++position) {
        if (shown->rows[position].id == rowID) {
            const int row = static_cast<int>(position);
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        }
    }
}

void TableBrowserPageModel::followSelection()
{
    const auto &cell = stagedEdits_.selectedCell();
    const std::optional<std::int64_t> now = cell ? std::optional<std::int64_t>(cell->rowIndex) : std::nullopt;
    if (now == selectedRowID_) {
        return;
    }
    const auto before = selectedRowID_;
    selectedRowID_ = now;
    if (generation_ != browser_.pageGeneration()) {
        return; // the pick followed its row to a page the model has yet to take: its reset repaints all
    }
    if (before) {
        repaintRowID(*before);
    }
    if (now) {
        repaintRowID(*now);
    }
}

// ---- the header ----

TableBrowserHeader::TableBrowserHeader(const StudioTableBrowser &browser, QColor accent, QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent), browser_(browser), accent_(std::move(accent))
{
    setObjectName("tableBrowserHeader");
    setSectionsClickable(true);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Interactive);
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
    return {QHeaderView::sizeHint().width(), metrics.height() + 2 * Metrics::spacingM};
}

void TableBrowserHeader::paintEvent(QPaintEvent *event)
{
    QHeaderView::paintEvent(event);
    // The band runs on past the last column, as one header, over the style's empty area.
    const int end =
        count() > 0 ? sectionViewportPosition(logicalIndex(count() - 1)) + sectionSize(logicalIndex(count() - 1)) : 0;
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
        drawSymbol(browser_.tableSortAscending() ? up_ : down_, inner.right() - Roles::headerSymbolSide + 1);
        inner.setRight(inner.right() - Roles::headerSymbolSide - Metrics::spacing2xs);
    }
    painter->setFont(GridLook::headerFont());
    painter->setPen(Qt::white);
    painter->drawText(inner, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      painter->fontMetrics().elidedText(name, Qt::ElideRight, inner.width()));
    painter->restore();
}

// ---- the delegate ----

TableBrowserDelegate::TableBrowserDelegate(QColor accent, QObject *parent)
    : QStyledItemDelegate(parent), accent_(std::move(accent))
{
    trash_ =
        vorn::vornSymbolPixmap("trash", {Roles::rowActionSymbolSide, Roles::rowActionSymbolSide}, Tokens::textMuted());
    undo_ = vorn::vornSymbolPixmap("arrow.uturn.backward.circle.fill",
                                   {Roles::rowActionSymbolSide, Roles::rowActionSymbolSide}, Tokens::warning());
}

void TableBrowserDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const unsigned state = index.data(TableBrowserPageModel::StateRole).toUInt();
    const qlonglong rowID = index.data(TableBrowserPageModel::RowIDRole).toLongLong();
    const QRect rect = option.rect;
    const bool held = cells_.hold(painter);
    if (!held) {
        painter->save();
    }
    if (state & TableBrowserPageModel::deletedState) {
        painter->fillRect(rect, vorn::vornOpacity(Tokens::danger(), Roles::deletedCellTint));
    } else if (state & TableBrowserPageModel::selectedState) {
        painter->fillRect(rect, vorn::vornOpacity(accent_, Roles::cellMarkTint));
    } else if (rowID % 2 != 0) {
        GridCellPainter::fillZebra(painter, rect);
    }
    if (state & TableBrowserPageModel::toggleState) {
        const QPixmap &symbol = (state & TableBrowserPageModel::deletedState) ? undo_ : trash_;
        painter->drawPixmap(rect.center() - QPoint(Roles::rowActionSymbolSide / 2, Roles::rowActionSymbolSide / 2),
                            symbol);
        GridCellPainter::drawColumnLine(painter, rect, Roles::markerColumnLineOpacity);
    } else {
        if (state & TableBrowserPageModel::stagedState) {
            painter->fillRect(rect, vorn::vornOpacity(Tokens::warning(), Roles::cellMarkTint));
        } else if (state & TableBrowserPageModel::conflictState) {
            // The value read, on the danger tint with a bar at its edge: an edit stands staged beside it.
            painter->fillRect(rect, vorn::vornOpacity(Tokens::danger(), Roles::cellMarkTint));
            painter->fillRect(QRect(rect.left(), rect.top(), Metrics::spacing2xs, rect.height()), Tokens::danger());
        }
        // The editor's tint lets the cell show through it: under an open editor only its new text shows.
        const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
        const bool editing = view != nullptr && view->indexWidget(index) != nullptr;
        cells_.setText(painter, (state & TableBrowserPageModel::nullState) != 0,
                       (state & TableBrowserPageModel::deletedState) != 0,
                       (state & TableBrowserPageModel::nullState)     ? Tokens::textMuted()
                       : (state & TableBrowserPageModel::stagedState) ? Tokens::warning()
                                                                      : Tokens::textPrimary());
        const QRect inner = rect.adjusted(Metrics::spacingL, 0, -Metrics::spacingL, 0);
        const Qt::Alignment alignment =
            ((state & TableBrowserPageModel::numericState) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        // One line, cut at the tail: the model's line is bounded already.
        if (!editing) {
            cells_.drawText(painter, inner, static_cast<int>(alignment | Qt::TextSingleLine),
                            index.data(Qt::DisplayRole).toString());
        }
        GridCellPainter::drawColumnLine(painter, rect, Roles::tableColumnLineOpacity);
    }
    GridCellPainter::drawRowLine(painter, rect);
    if ((option.state & QStyle::State_HasFocus) != 0) {
        painter->setPen(QPen(Metrics::focusRing(), 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(rect).adjusted(0.5, 0.5, -1.5, -1.5));
        cells_.forgetPen();
    }
    if (!held) {
        painter->restore();
    }
}

QWidget *TableBrowserDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem & /*option*/,
                                            const QModelIndex & /*index*/) const
{
    auto *editor = new QLineEdit(parent);
    editor->setObjectName("tableCellEditor");
    editor->setFrame(false);
    editor->setFont(GridLook::cellFont(false, false));
    editor->setTextMargins(Metrics::spacingM, 0, Metrics::spacingM, 0);
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, vorn::vornOpacity(accent_, Roles::cellEditorTint));
    palette.setColor(QPalette::Text, Qt::white);
    editor->setPalette(palette);
    editor->setAutoFillBackground(true);
    return editor;
}

void TableBrowserDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *field = qobject_cast<QLineEdit *>(editor);
    // Set once, as it opens: a repaint of its row must not put back what the user is typing over.
    if (field != nullptr && !field->property("opened").toBool()) {
        field->setText(index.data(TableBrowserPageModel::OpeningTextRole).toString());
        field->selectAll();
        field->setProperty("opened", true);
    }
}

void TableBrowserDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *field = qobject_cast<QLineEdit *>(editor)) {
        model->setData(index, field->text(), Qt::EditRole);
    }
}

void TableBrowserDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                const QModelIndex & /*index*/) const
{
    editor->setGeometry(option.rect.adjusted(0, 0, -1, -1));
}

bool TableBrowserDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(object);
    // Only Return stages: leaving the editor any other way drops its text. The window losing its
    // activation, or a pop-up opening over it, is not leaving: the editor waits with its text.
    if (editor != nullptr && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
        }
        return false;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

// ---- the grid ----

TableBrowserGrid::TableBrowserGrid(const StudioContext &context, StudioTableBrowser &browser,
                                   StudioStagedEdits &stagedEdits, QColor accent, QWidget *parent)
    : UniformRowTable(rowHeight, parent), context_(context), browser_(browser), stagedEdits_(stagedEdits),
      model_(new TableBrowserPageModel(context, browser, stagedEdits, this)),
      delegate_(new TableBrowserDelegate(accent, this))
{
    setObjectName("tableBrowserGrid");
    setHorizontalHeader(new TableBrowserHeader(browser, accent, this));
    setModel(model_);
    setItemDelegate(delegate_);
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);

    emptyNote_ = new QLabel(viewport());
    emptyNote_->setObjectName("tableBrowserNoRows");
    emptyNote_->setTextFormat(Qt::PlainText);
    emptyNote_->setFont(vorn::vornFont(vorn::VornTextStyle::caption));
    QPalette palette = emptyNote_->palette();
    palette.setColor(QPalette::WindowText, Tokens::textMuted());
    emptyNote_->setPalette(palette);
    emptyNote_->hide();

    // A header click sorts; the table view's own column selection would move the current cell to the
    // first row and hand that row to the inspector.
    disconnect(horizontalHeader(), &QHeaderView::sectionPressed, this, nullptr);
    disconnect(horizontalHeader(), &QHeaderView::sectionEntered, this, nullptr);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        const std::string name = model_->columnName(section);
        if (model_->pageColumn(section) && !name.empty()) {
            browser_.toggleSort(name);
        }
    });
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (!model_->pageColumn(index.column())) {
            toggleDelete(index);
        } else {
            select(index);
        }
    });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        applyWidths();
        scrollToTop();
        placeEmptyNote();
    });
    applyWidths();
    retranslate();
}

int TableBrowserGrid::columnWidth(const std::string &name)
{
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto endsWith = [&lower](std::string_view tail) {
        return lower.size() >= tail.size() && lower.compare(lower.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (lower == "id" || endsWith("_id") || lower == "qty") {
        return 90;
    }
    for (const char *wide : {"json", "email", "name", "desc"}) {
        if (lower.find(wide) != std::string::npos) {
            return 210;
        }
    }
    return 145;
}

void TableBrowserGrid::applyWidths()
{
    for (int column = 0; column < model_->columnCount(); ++column) {
        setColumnWidth(column, model_->pageColumn(column) ? columnWidth(model_->columnName(column)) : toggleWidth);
    }
}

void TableBrowserGrid::retranslate()
{
    emptyNote_->setText(studioText(context_, "No rows match this query.", "Bu sorguyla eşleşen satır yok."));
    emptyNote_->adjustSize();
    placeEmptyNote();
}

void TableBrowserGrid::placeEmptyNote()
{
    const bool empty = model_->columnCount() > 0 && model_->rowCount() == 0;
    emptyNote_->setVisible(empty);
    emptyNote_->move(Metrics::spacing5xl, Metrics::spacing5xl);
}

void TableBrowserGrid::paintEvent(QPaintEvent *event)
{
    delegate_->cells().beginPaint();
    UniformRowTable::paintEvent(event);
    delegate_->cells().endPaint();
}

void TableBrowserGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    placeEmptyNote();
}

void TableBrowserGrid::cancelEditing()
{
    if (!isEditing()) {
        return;
    }
    if (QWidget *editor = indexWidget(currentIndex())) {
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }
}

void TableBrowserGrid::select(const QModelIndex &index)
{
    const std::optional<QueryRowRef> row = model_->rowAt(index.row());
    const auto position = model_->pageColumn(index.column());
    const auto &page = browser_.tableDataResult();
    if (!row || !position || !page) {
        return;
    }
    SelectedCellContext cell;
    cell.tableName = browser_.selectedTableName();
    cell.rowIndex = static_cast<int>(row->id);
    cell.columnIndex = *position;
    cell.columnName = model_->columnName(index.column());
    cell.value = model_->shownValue(index.row(), index.column());
    cell.rowColumns = page->columns;
    cell.rowValues = row->values.copied();
    if (stagedEdits_.selectedCell() != cell) {
        stagedEdits_.setSelectedCell(std::move(cell));
    }
}

void TableBrowserGrid::toggleDelete(const QModelIndex &index)
{
    if (const std::optional<QueryRowRef> row = model_->rowAt(index.row()); row && model_->canEdit()) {
        stagedEdits_.toggleDeleteRow(*row);
    }
}

void TableBrowserGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (current.isValid() && model_->pageColumn(current.column())) {
        select(current);
    }
}

void TableBrowserGrid::openLiteralEditor(const QModelIndex &index)
{
    model_->setLiteralCell(index);
    if (!edit(index, AllEditTriggers, nullptr) || !isEditing()) {
        model_->setLiteralCell({});
    }
}

void TableBrowserGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableView::closeEditor(editor, hint);
    model_->setLiteralCell({}); // an editor closed without staging leaves no literal mode behind
}

bool TableBrowserGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // A double click on the toggle is two toggles already; it opens nothing.
    if (!model_->pageColumn(index.column())) {
        return false;
    }
    const bool asked = trigger == AllEditTriggers || editTriggers().testFlag(trigger);
    // Bytes open in the full-value viewer, as hexadecimal digits: put back as a line edit's text they would
    // become text. The viewer says why they cannot change where they cannot.
    if (asked && index.isValid() && model_->shownValue(index.row(), index.column()).kind() == DBCellValue::Kind::blob) {
        emit fullValueRequested(index);
        return false;
    }
    if (asked && index.isValid() && model_->isKeylessTable()) {
        stagedEdits_.refuseKeylessEdit(); // says why nothing opens
        return false;
    }
    // A large text would cost a line edit seconds to lay out, and only shows there cut to one line.
    if (asked && index.isValid() && model_->isLargeText(index.row(), index.column())) {
        emit fullValueRequested(index);
        return false;
    }
    return QTableView::edit(index, trigger, event);
}

void TableBrowserGrid::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    if (!isEditing() && current.isValid()) {
        const bool toggleColumn = !model_->pageColumn(current.column());
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (toggleColumn) {
                break;
            }
            edit(current, QAbstractItemView::EditKeyPressed, event);
            event->accept();
            return;
        case Qt::Key_Space:
            if (toggleColumn) {
                toggleDelete(current);
                event->accept();
                return;
            }
            break;
        case Qt::Key_Menu:
            emit contextMenuAt(current, viewport()->mapToGlobal(visualRect(current).center()));
            event->accept();
            return;
        default: break;
        }
    }
    QTableView::keyPressEvent(event);
}

void TableBrowserGrid::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    if (index.isValid()) {
        setCurrentIndex(index);
        emit contextMenuAt(index, event->globalPos());
        event->accept();
    }
}

} // namespace vorndb
