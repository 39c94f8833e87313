/*
 * Draws the studio's left column: the action buttons, the saved connections and, under them, the
 * schema tree or the Redis key counts. Two item models hold copies of what the view model's parts
 * list, and change signals make them reload, keeping rows that did not change. Delegates paint
 * from model roles; a click or Return goes to the view model, whose signals bring the new state
 * back. The list's height is worked out by hand from its rows, the column's height and the needs
 * of the section below, so a change to one of these has to lead to refreshRegion().
 */
#include "VornDB/Views/DBSidebarView.h"

#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/DBVisualStyle.h"
#include "VornDB/Views/StudioViewParts.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassCard.h"
#include "VornKit/UI/Glass/VornGlassInputField.h"
#include "VornKit/UI/Glass/VornGlassRoles.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornPrimaryButton.h"
#include "VornKit/UI/Glass/VornSymbolButton.h"
#include "VornKit/UI/Glass/VornSymbols.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace vorndb {

using Metrics = vorn::VornGlassMetrics;
using Roles = vorn::VornGlassRoles;

namespace {

// What the tree shows for one kind of object. The texts and the symbol name are string literals,
// which live for the whole run, so views and a raw pointer are enough.
struct GroupLook {
    SchemaObjectKind kind;
    std::string_view en;
    std::string_view tr;
    const char *symbol;
};

// This order does two jobs. SchemaTreeModel::reload() walks it to put the groups in the tree, and
// lookOf() uses a kind's number as the position, so the entries have to follow the values of
// SchemaObjectKind. Out of step, a group would get another kind's heading and symbol.
constexpr std::array<GroupLook, 4> groupLooks{{
    {SchemaObjectKind::table, "Tables", "Tablolar", "tablecells"},
    {SchemaObjectKind::view, "Views", "Görünümler", "eye"},
    {SchemaObjectKind::index, "Indexes", "İndeksler", "bolt"},
    {SchemaObjectKind::trigger, "Triggers", "Tetikleyiciler", "wand.and.stars"},
}};

// There is no range check: the kind has to be one of the four listed above.
const GroupLook &lookOf(SchemaObjectKind kind)
{
    return groupLooks[static_cast<std::size_t>(kind)];
}

QFont sectionTitleFont()
{
    return vorn::vornFont(vorn::VornTextStyle::caption2, QFont::Bold);
}

// Endpoints and row counts: the smaller caption, monospaced.
QFont figureFont()
{
    return vorn::vornMonospacedFont(vorn::VornTextStyle::caption2);
}

// A list whose rows act on a click, on Return, and open their menu on the Menu key or a right click.
template <typename Base> class ActingView : public Base {
public:
    using Base::Base;
    // A handler left empty is skipped. The schema tree sets no menu, for instance, so a right
    // click there opens nothing.
    std::function<void(const QModelIndex &)> act;
    std::function<void(const QModelIndex &, const QPoint &)> menu;
    // setViewportMargins() is protected in Qt's scroll area; this opens it to the code that builds
    // the view.
    void setMargins(int left, int top, int right, int bottom) { this->setViewportMargins(left, top, right, bottom); }

protected:
    // Return acts on the current row, which the arrow keys move even though the views allow no
    // selection. A handled key stops here; the others must reach the base class, which does the
    // moving and paging.
    void keyPressEvent(QKeyEvent *event) override
    {
        const QModelIndex current = this->currentIndex();
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && current.isValid() && act) {
            act(current);
            return;
        }
        if (event->key() == Qt::Key_Menu && current.isValid() && menu) {
            // A key press has no mouse position, so the menu opens at the middle of the row,
            // mapped from the viewport to the screen.
            menu(current, this->viewport()->mapToGlobal(this->visualRect(current).center()));
            return;
        }
        Base::keyPressEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        // The event's position is in viewport coordinates, as indexAt() expects. A right click
        // below the last row finds no index and opens nothing.
        const QModelIndex index = this->indexAt(event->pos());
        if (index.isValid() && menu) {
            menu(index, event->globalPos());
        }
    }
};

// Paints a connection as a rounded card of two lines: status dot, name and environment badge, then
// engine pill and endpoint. The highlight comes from the model's ActiveRole and not from the
// view's selection, so it shows what is connected, not what was last clicked.
class ConnectionRowDelegate : public QStyledItemDelegate {
public:
    ConnectionRowDelegate(QColor accent, QObject *parent) : QStyledItemDelegate(parent), accent_(std::move(accent)) {}

    // Adds up the parts that paint() lays out, so a change in one needs the same in the other:
    // spacingS above and below, the name, a gap of spacing2xs, then the taller of the pill and the
    // endpoint text. Fractions are rounded up, 15.2 to 16, so no line is cut. The width of 0
    // leaves it to the list to stretch the row across its viewport.
    QSize sizeHint(const QStyleOptionViewItem & /*option*/, const QModelIndex & /*index*/) const override
    {
        const int first = static_cast<int>(std::ceil(QFontMetricsF(nameFont()).height()));
        const int second =
            std::max(DBEnginePill::height(), static_cast<int>(std::ceil(QFontMetricsF(figureFont()).height())));
        return {0, 2 * Metrics::spacingS + first + Metrics::spacing2xs + second};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The role carries a pointer into the model's own profiles. It is good for this call but
        // must not be kept, since the next reload() replaces them.
        const auto profile = index.data(ConnectionListModel::ProfileRole).value<const DatabaseConnectionProfile *>();
        const bool active = index.data(ConnectionListModel::ActiveRole).toBool();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side, so that an antialiased edge one pixel wide falls on whole
        // pixels instead of blurring across two.
        const QRectF row = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
        painter->setPen(active ? QPen(vorn::vornOpacity(accent_, Roles::accentEdgeOpacity), Metrics::border)
                               : Qt::NoPen);
        painter->setBrush(active ? vorn::vornOpacity(accent_, Roles::activeRowTint)
                                 : vorn::VornGlassTokens::surface1());
        painter->drawRoundedRect(row, Metrics::radiusLarge, Metrics::radiusLarge);
        // With selection switched off, this ring is what shows where the keyboard is. It is drawn
        // after the card, or the fill would cover it.
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(Metrics::focusRing(), Metrics::focusRingWidth));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(row.adjusted(1, 1, -1, -1), Metrics::radiusLarge, Metrics::radiusLarge);
        }

        const QRect inner =
            option.rect.adjusted(Metrics::spacingM, Metrics::spacingS, -Metrics::spacingM, -Metrics::spacingS);
        // The active connection gets the success colour at full strength; the others get the tone
        // of their environment, dimmed.
        QColor dot = active ? vorn::VornGlassTokens::success() : DBEnvironmentBadge::toneOf(profile->environment);
        if (!active) {
            dot = vorn::vornOpacity(dot, Roles::inactiveMarkOpacity);
        }
        painter->setPen(Qt::NoPen);
        painter->setBrush(dot);
        painter->drawEllipse(QRectF(inner.left(), inner.center().y() - Roles::statusDotSide / 2.0, Roles::statusDotSide,
                                    Roles::statusDotSide));

        const int left = inner.left() + Roles::statusDotSide + Roles::markGap;
        const QFontMetricsF nameMetrics(nameFont());
        const int firstHeight = static_cast<int>(std::ceil(nameMetrics.height()));
        // The badge is measured first because it keeps its full width and the name gets what is
        // left. With the inner edge at 200 and a badge 40 wide, the badge starts at 160 and the
        // name has to end lineItemGap before that; a longer name is cut at its end.
        const QSize badge = DBEnvironmentBadge::sizeFor(profile->environment);
        DBEnvironmentBadge::paint(
            *painter, QPointF(inner.right() - badge.width(), inner.top() + (firstHeight - badge.height()) / 2.0),
            profile->environment);
        painter->setFont(nameFont());
        painter->setPen(Qt::white);
        const QRectF nameRect(left, inner.top(), inner.right() - badge.width() - Roles::lineItemGap - left,
                              firstHeight);
        painter->drawText(
            nameRect, Qt::AlignLeft | Qt::AlignVCenter,
            nameMetrics.elidedText(QString::fromStdString(profile->name), Qt::ElideRight, nameRect.width()));

        const int secondTop = inner.top() + firstHeight + Metrics::spacing2xs;
        const QSize pill = DBEnginePill::sizeFor(profile->engine);
        // QRect's bottom() is the last pixel inside, hence the 1. For an inner area 40 high that
        // starts at 4, bottom() is 43; a name of 16 and a gap of 2 put the second line at 22, and
        // 43 + 1 - 22 leaves it 22, which makes 40 again.
        const int secondHeight = inner.bottom() + 1 - secondTop;
        DBEnginePill::paint(*painter, QPointF(left, secondTop + (secondHeight - pill.height()) / 2.0), profile->engine);
        painter->setFont(figureFont());
        painter->setPen(vorn::VornGlassTokens::textMuted());
        const QRectF endpoint(left + pill.width() + Roles::lineItemGap, secondTop,
                              inner.right() - left - pill.width() - Roles::lineItemGap, secondHeight);
        // Cut in the middle, so the start and the end of a long endpoint both stay readable.
        painter->drawText(
            endpoint, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(figureFont())
                .elidedText(QString::fromStdString(profile->endpointSummary()), Qt::ElideMiddle, endpoint.width()));
        painter->restore();
    }

private:
    static QFont nameFont() { return vorn::vornFont(vorn::VornTextStyle::caption, QFont::DemiBold); }
    QColor accent_;
};

// Paints two sorts of row, told apart by GroupRole: a heading of plain text, and an object with
// its symbol, its name and perhaps a count at the right. The tint follows the model's
// SelectedRole, as the view itself selects nothing.
class SchemaRowDelegate : public QStyledItemDelegate {
public:
    SchemaRowDelegate(QColor accent, QObject *parent) : QStyledItemDelegate(parent), accent_(std::move(accent)) {}

    QSize sizeHint(const QStyleOptionViewItem & /*option*/, const QModelIndex &index) const override
    {
        // Asked for every row of the tree whenever it is laid out: the heights are measured once.
        static const int groupHeight =
            static_cast<int>(std::ceil(QFontMetricsF(groupFont()).height())) + Roles::groupLabelBottomInset;
        static const int nameHeight =
            static_cast<int>(std::ceil(QFontMetricsF(nameFont()).height())) + 2 * Roles::listRowInsetY;
        // A top-level row is a heading, and each one after the first has groupGap added. If a
        // heading measures 18 and the gap is 8, the first row is 18 high and the later ones 26.
        // paint() sets the text at the bottom, so the addition shows as space above it.
        if (!index.parent().isValid()) {
            return {0, groupHeight + (index.row() > 0 ? Roles::groupGap : 0)};
        }
        return {0, nameHeight};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // This branch returns early and so restores the painter itself. Every way out of paint()
        // needs its restore(), or the font and pen would carry over to the next row.
        if (index.data(SchemaTreeModel::GroupRole).toBool()) {
            painter->setFont(groupFont());
            painter->setPen(vorn::VornGlassTokens::textMuted());
            painter->drawText(
                QRectF(option.rect).adjusted(Metrics::spacingXs, 0, -Metrics::spacingXs, -Roles::groupLabelBottomInset),
                Qt::AlignLeft | Qt::AlignBottom, index.data(Qt::DisplayRole).toString());
            painter->restore();
            return;
        }
        const bool selected = index.data(SchemaTreeModel::SelectedRole).toBool();
        const QRectF row = QRectF(option.rect);
        if (selected) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(vorn::vornOpacity(accent_, Roles::selectedRowTint));
            painter->drawRoundedRect(row, Roles::nestedRowRadius, Roles::nestedRowRadius);
        }
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(Metrics::focusRing(), Metrics::focusRingWidth));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(row.adjusted(1, 1, -1, -1), Roles::nestedRowRadius, Roles::nestedRowRadius);
        }
        const QRect inner = option.rect.adjusted(Roles::listRowInsetX, Roles::listRowInsetY, -Roles::listRowInsetX,
                                                 -Roles::listRowInsetY);
        // The kind travels through the model as an int and becomes the enum again here, to pick
        // the row's symbol.
        const auto kind = static_cast<SchemaObjectKind>(index.data(SchemaTreeModel::KindRole).toInt());
        const int side = Roles::nestedRowSymbolSide;
        // Made for the device's pixel ratio, so the symbol stays sharp on a scaled screen.
        const QPixmap symbol = vorn::vornSymbolPixmap(lookOf(kind).symbol, QSize(side, side),
                                                      selected ? accent_ : vorn::VornGlassTokens::textSecondary(),
                                                      painter->device()->devicePixelRatioF());
        painter->drawPixmap(
            QPointF(inner.left() + (Roles::listSymbolColumn - side) / 2.0, inner.center().y() - side / 2.0 + 0.5),
            symbol);
        // The name's right limit starts at the inner edge and moves left only if there is a count.
        // A count 31.4 wide takes 32 plus spacingS, so from 200 the limit falls to 168 less
        // spacingS; without a count the name may run to 200.
        int right = inner.right();
        const QVariant count = index.data(SchemaTreeModel::RowCountTextRole);
        if (count.isValid()) {
            const QString text = count.toString();
            painter->setFont(figureFont());
            painter->setPen(vorn::VornGlassTokens::textMuted());
            const qreal width = QFontMetricsF(figureFont()).horizontalAdvance(text);
            // One wider than measured, because inner.right() is the last pixel inside and the
            // rectangle should end at the true inner edge.
            painter->drawText(QRectF(right - width, inner.top(), width + 1, inner.height()),
                              Qt::AlignRight | Qt::AlignVCenter, text);
            right -= static_cast<int>(std::ceil(width)) + Metrics::spacingS;
        }
        const int left = inner.left() + Roles::listSymbolColumn + Metrics::spacingS;
        painter->setFont(nameFont());
        painter->setPen(selected ? QColor(Qt::white) : vorn::VornGlassTokens::textPrimary());
        const QRectF name(left, inner.top(), right - left, inner.height());
        // Both ends of a long name stay in sight, which helps to tell apart names that begin
        // alike.
        painter->drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetricsF(nameFont())
                              .elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, name.width()));
        painter->restore();
    }

private:
    static QFont groupFont() { return vorn::vornFont(vorn::VornTextStyle::tag, QFont::Bold); }
    static QFont nameFont() { return vorn::vornMonospacedFont(vorn::VornTextStyle::caption); }
    QColor accent_;
};

// The look and behaviour shared by the list and the tree. Selection is off because the delegates
// draw the active or selected state from the model; the view's own selection would be a second one
// that could disagree. The current index still moves, so the keyboard works. Neither the view nor
// its viewport fills its background, so the column's shade shows through.
template <typename View> void plainView(View *view)
{
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setMouseTracking(false);
    view->viewport()->setAutoFillBackground(false);
    view->setAutoFillBackground(false);
}

} // namespace

// Takes a first copy of the profiles. Views rely on the number of rows changing only inside a
// reset, so the rows come from this copy and not from the live list, which may change before
// reload() runs.
ConnectionListModel::ConnectionListModel(const StudioConnections &connections, QObject *parent)
    : QAbstractListModel(parent), connections_(connections)
{
    profiles_ = connections_.connections();
}

int ConnectionListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent asks for the children of a row, and a list has none.
    return parent.isValid() ? 0 : static_cast<int>(profiles_.size());
}

QVariant ConnectionListModel::data(const QModelIndex &index, int role) const
{
    // An invalid index, or one past the rows held now, gets an empty value.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const DatabaseConnectionProfile &profile = profiles_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(profile.name);
    case Qt::AccessibleTextRole: return QString::fromStdString(profile.name + ", " + profile.endpointSummary());
    case ProfileRole: return QVariant::fromValue(&profile);
    // Asked live and not kept in the copy, so activeChanged() has nothing to update and only
    // announces that the answer may differ.
    case ActiveRole: return connections_.activeConnectionID() == profile.id;
    default: return {};
    }
}

// The row has to be below rowCount(). The reference lasts until the next reload(), so code that
// needs the profile for longer must copy it, as makeRowMenu() does.
const DatabaseConnectionProfile &ConnectionListModel::profile(int row) const
{
    return profiles_[static_cast<std::size_t>(row)];
}

// Compares ids in order to choose between two updates. A renamed profile keeps its row and is
// announced as changed data; an added, removed or moved one resets the model, and the view then
// forgets its current row.
void ConnectionListModel::reload()
{
    const auto &listed = connections_.connections();
    // The same profiles in the same order: the rows stay, so the keyboard keeps its place.
    const bool sameRows = std::equal(profiles_.begin(), profiles_.end(), listed.begin(), listed.end(),
                                     [](const auto &shown, const auto &now) { return shown.id == now.id; });
    if (sameRows) {
        // The copy is replaced even so, since a name or an endpoint may have changed under the
        // same id.
        profiles_ = listed;
        // With no rows there is no first or last index to announce.
        if (!profiles_.empty()) {
            emit dataChanged(index(0), index(rowCount() - 1));
        }
        return;
    }
    beginResetModel();
    profiles_ = connections_.connections();
    endResetModel();
}

// Announces all rows, as the model does not know which one was active before. Naming ActiveRole
// alone says that the texts are unchanged.
void ConnectionListModel::activeChanged()
{
    if (!profiles_.empty()) {
        emit dataChanged(index(0), index(rowCount() - 1), {ActiveRole});
    }
}

// Group rows carry an internal id of 0; an object's row the group's number plus one.
SchemaTreeModel::SchemaTreeModel(const StudioTableBrowser &browser, const StudioContext &context, QObject *parent)
    : QAbstractItemModel(parent), browser_(browser), context_(context)
{
}

// Row and id together place an entry without any node objects: the third object of the second
// group has row 2 and id 2, and parent() turns that id back into row 1. A row out of range,
// another column or a parent that is itself an object gives an invalid index.
QModelIndex SchemaTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0) {
        return {};
    }
    if (!parent.isValid()) {
        return row < static_cast<int>(groups_.size()) ? createIndex(row, 0, quintptr(0)) : QModelIndex();
    }
    if (parent.internalId() != 0) {
        return {};
    }
    const auto &group = groups_[static_cast<std::size_t>(parent.row())];
    return row < static_cast<int>(group.items.size()) ? createIndex(row, 0, quintptr(parent.row() + 1)) : QModelIndex();
}

// An id of 0 marks a heading, which has no parent. For an object, the id less one is the heading's
// row, and that is enough to make the heading's index.
QModelIndex SchemaTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == 0) {
        return {};
    }
    return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr(0));
}

// Headings have their objects as children and objects have none, so the tree is two levels deep at
// most.
int SchemaTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid()) {
        return static_cast<int>(groups_.size());
    }
    if (parent.internalId() != 0) {
        return 0;
    }
    return static_cast<int>(groups_[static_cast<std::size_t>(parent.row())].items.size());
}

// Null for a heading, which is how actOnSchemaRow() knows to ignore it. The pointer leads into
// groups_ and goes stale when reload() replaces the groups, so it must not be kept.
const SchemaObject *SchemaTreeModel::object(const QModelIndex &index) const
{
    if (!index.isValid() || index.internalId() == 0) {
        return nullptr;
    }
    return &groups_[static_cast<std::size_t>(index.internalId() - 1)].items[static_cast<std::size_t>(index.row())];
}

QVariant SchemaTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid()) {
        return {};
    }
    if (index.internalId() == 0) {
        const Group &group = groups_[static_cast<std::size_t>(index.row())];
        switch (role) {
        case Qt::DisplayRole: {
            // A heading reads like TABLES (12), where the number counts the objects in the group
            // as filtered, not those of the whole schema.
            const auto &look = lookOf(group.kind);
            // Upper-cased without the language's own rules, so the Turkish i stays a plain I.
            return QString::fromStdString(context_.t(look.en, look.tr)).toUpper() + " (" +
                   QString::number(group.items.size()) + ")";
        }
        case GroupRole: return true;
        case KindRole: return static_cast<int>(group.kind);
        default: return {};
        }
    }
    // Headings have returned above, so the id is not 0 and object() gives an entry.
    const SchemaObject *item = object(index);
    switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(item->qualifiedName());
    case GroupRole: return false;
    case KindRole: return static_cast<int>(item->kind);
    // Compared with the browser's selection at each call. The model keeps no flag per row, so
    // selectionChanged() only has to say which rows to read again.
    case SelectedRole: return browser_.selectedTableName() == item->qualifiedName();
    // Indexes and triggers are listed but cannot be chosen; actOnSchemaRow() asks for this role
    // before it selects.
    case SelectableRole: return item->kind == SchemaObjectKind::table || item->kind == SchemaObjectKind::view;
    case RowCountRole:
        return item->estimatedRowCount ? QVariant(static_cast<qlonglong>(*item->estimatedRowCount)) : QVariant();
    // An unknown count gives an invalid value and not 0, so the delegate draws nothing and the
    // name gets the room. A known count of 1200 reads 1200, or ~1200 when it is an estimate.
    case RowCountTextRole:
        if (!item->estimatedRowCount) {
            return {};
        }
        return (item->rowCountIsEstimate ? QStringLiteral("~") : QString()) +
               QString::number(static_cast<qlonglong>(*item->estimatedRowCount));
    case Qt::ToolTipRole:
        if (item->estimatedRowCount && item->rowCountIsEstimate) {
            return QString::fromStdString(context_.t("Estimated row count, from the engine's statistics",
                                                     "Motorun istatistiklerinden tahmini satır sayısı"));
        }
        return {};
    default: return {};
    }
}

// Builds the groups anew, then does as little as it can with them: nothing if they are equal, data
// changes if only counts differ, else a full reset. A reset closes the groups and loses the
// current row, and it makes the sidebar expand the tree and share out its height again, so it is
// kept for a real change of rows.
void SchemaTreeModel::reload()
{
    std::vector<Group> groups;
    auto objects = browser_.filteredSchemaObjects();
    for (const auto &look : groupLooks) {
        Group group{look.kind, {}};
        // One pass for each kind keeps the browser's order within a group. An object fits one kind
        // only and so is moved at most once; the list is a local copy, so the browser loses
        // nothing.
        for (SchemaObject &entry : objects) {
            if (entry.kind == look.kind) {
                group.items.push_back(std::move(entry));
            }
        }
        // A kind without objects gets no heading. A group's row is therefore its place among the
        // groups shown and not its kind's number: with only views and triggers left, the triggers
        // are row 1.
        if (!group.items.empty()) {
            groups.push_back(std::move(group));
        }
    }
    const bool same = groups.size() == groups_.size() &&
                      std::equal(groups.begin(), groups.end(), groups_.begin(),
                                 [](const Group &a, const Group &b) { return a.kind == b.kind && a.items == b.items; });
    if (same) {
        return;
    }
    // Only counts changed (rows were written): the rows stay, so the tree keeps what is open and current.
    const auto sameObject = [](const SchemaObject &a, const SchemaObject &b) {
        // The count fields are left out of the comparison. A changed sql text does make the object
        // count as different, which leads to a reset.
        return a.kind == b.kind && a.schema == b.schema && a.name == b.name && a.sql == b.sql;
    };
    const bool sameRows =
        groups.size() == groups_.size() &&
        std::equal(groups.begin(), groups.end(), groups_.begin(), [&](const Group &a, const Group &b) {
            return a.kind == b.kind &&
                   std::equal(a.items.begin(), a.items.end(), b.items.begin(), b.items.end(), sameObject);
        });
    if (sameRows) {
        // After the swap groups_ holds the new counts and groups the old ones, so whoever reads
        // data() on the signal gets the new value. No row moved, so rowsByName_ still fits and
        // needs no new indexing.
        std::swap(groups_, groups);
        for (std::size_t group = 0; group < groups_.size(); ++group) {
            const QModelIndex parent = index(static_cast<int>(group), 0);
            for (std::size_t row = 0; row < groups_[group].items.size(); ++row) {
                const SchemaObject &now = groups_[group].items[row];
                const SchemaObject &before = groups[group].items[row];
                // Each changed row is announced by itself: if one count among 3000 tables differs,
                // one signal goes out.
                if (now.estimatedRowCount != before.estimatedRowCount ||
                    now.rowCountIsEstimate != before.rowCountIsEstimate) {
                    const QModelIndex changed = index(static_cast<int>(row), 0, parent);
                    emit dataChanged(changed, changed, {RowCountRole, RowCountTextRole, Qt::ToolTipRole});
                }
            }
        }
        return;
    }
    beginResetModel();
    groups_ = std::move(groups);
    // Done before the reset ends, because the views and the sidebar's slots react to its end and
    // the name index has to fit the new rows by then.
    indexRows();
    endResetModel();
}

void SchemaTreeModel::selectionChanged()
{
    // Only the rows of the former and the new selection change: a tree of thousands of tables does not
    // measure every row again.
    const std::string selected = browser_.selectedTableName().value_or(std::string());
    // The browser's signal may come without a new selection; there is nothing to announce then.
    if (selected == highlighted_) {
        return;
    }
    // The exchange hands back the former name while it stores the new one, so the loop visits
    // both. Going from a to b, a's row is repainted without the tint and b's with it. A name that
    // has no row, for instance because the filter hides it, is skipped.
    for (const std::string &name : {std::exchange(highlighted_, selected), selected}) {
        if (const auto rows = rowsByName_.find(name); rows != rowsByName_.end()) {
            for (const auto &[group, row] : rows->second) {
                const QModelIndex changed = index(row, 0, index(group, 0));
                emit dataChanged(changed, changed, {SelectedRole});
            }
        }
    }
}

// Maps each qualified name to its positions, as pairs of group and row. It holds a list because a
// name may occur more than once, and since SelectedRole compares names alone, all of those rows
// must be repainted together. Positions from before a reset no longer fit, so the map is built
// anew.
void SchemaTreeModel::indexRows()
{
    rowsByName_.clear();
    for (std::size_t group = 0; group < groups_.size(); ++group) {
        for (std::size_t row = 0; row < groups_[group].items.size(); ++row) {
            rowsByName_[groups_[group].items[row].qualifiedName()].emplace_back(static_cast<int>(group),
                                                                                static_cast<int>(row));
        }
    }
    // A reset makes the view read every row again, so the present selection counts as already
    // shown and the next selectionChanged() starts from it.
    highlighted_ = browser_.selectedTableName().value_or(std::string());
}

// Of the texts in the rows only the headings are translated, so the top level is enough. A tooltip
// is worded when it is asked for. An empty tree has no index to announce.
void SchemaTreeModel::retranslate()
{
    if (!groups_.empty()) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DisplayRole});
    }
}

// Builds the column from top to bottom, then connects the signals, then fills the widgets. Apart
// from the fixed Redis title, the texts start empty and get their words in retranslate(), so a
// change of language has a single place to work in.
DBSidebarView::DBSidebarView(DBStudioViewModel &model, QColor accent, QWidget *parent)
    : QWidget(parent), model_(model), accent_(std::move(accent))
{
    setObjectName("sidebarView");
    setFixedWidth(columnWidth);
    auto *column = new QVBoxLayout(this);
    column_ = column;
    column->setContentsMargins(QMargins());
    column->setSpacing(Metrics::spacingNone);

    // Actions.
    auto *actions = new QVBoxLayout;
    actions->setContentsMargins(Metrics::spacingL, Metrics::spacingL, Metrics::spacingL, Metrics::spacingL);
    actions->setSpacing(Metrics::spacingS);
    auto *pair = new QHBoxLayout;
    pair->setSpacing(Metrics::spacingS);
    new_ = new vorn::VornPrimaryButton(QString(), this);
    new_->setObjectName("sidebarNewButton");
    new_->setSymbol("plus.circle.fill");
    new_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    open_ = new vorn::VornGlassButton(QString(), false, this);
    open_->setObjectName("sidebarOpenButton");
    open_->setSymbol("folder");
    open_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    pair->addWidget(new_, 1);
    pair->addWidget(open_, 1);
    actions->addLayout(pair);
    discover_ = new vorn::VornGlassButton(QString(), false, this);
    discover_->setObjectName("sidebarDiscoverButton");
    discover_->setSymbol("dot.radiowaves.left.and.right");
    discover_->setFont(vorn::vornFont(vorn::VornTextStyle::caption, QFont::Medium));
    discover_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    actions->addWidget(discover_);
    column->addLayout(actions);
    column->addWidget(new StudioDivider(Qt::Horizontal, this));

    // Connections.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(Metrics::spacingL, Metrics::spacingM, Metrics::spacingL, Metrics::spacingS);
    listTitle_ = studioCapitalsTitle(QString(), sectionTitleFont(), vorn::VornGlassTokens::textMuted(), this);
    listTitle_->setObjectName("sidebarConnectionsTitle");
    header->addWidget(listTitle_);
    header->addStretch(1);
    listCount_ = studioLabel(QString(), vorn::vornMonospacedFont(vorn::VornTextStyle::caption2),
                             vorn::VornGlassTokens::textMuted(), this);
    listCount_->setObjectName("sidebarConnectionsCount");
    header->addWidget(listCount_);
    column->addLayout(header);
    // Stands in the list's place while there are no connections; refreshConnections() shows one or
    // the other.
    emptyList_ =
        studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::caption2), vorn::VornGlassTokens::textMuted(), this);
    emptyList_->setObjectName("sidebarEmptyList");
    emptyList_->setWordWrap(true);
    emptyList_->setContentsMargins(Metrics::spacingL, 0, Metrics::spacingL, Metrics::spacingM);
    column->addWidget(emptyList_);

    connections_ = new ConnectionListModel(model_.connections(), this);
    auto *list = new ActingView<QListView>(this);
    list->setObjectName("sidebarConnectionList");
    plainView(list);
    list->setSpacing(Metrics::spacing2xs);
    list->setContentsMargins(QMargins());
    // refreshRegion() counts the same listBottomMargin into the list's height. The two must agree,
    // or the last row would be cut or followed by a gap.
    list->setMargins(Metrics::spacingM - 2, 0, Metrics::spacingM - 2, listBottomMargin);
    list->setModel(connections_);
    list->setItemDelegate(new ConnectionRowDelegate(accent_, list));
    // The profile is looked up by row at the moment of the click, so it is the one the model holds
    // then.
    list->act = [this](const QModelIndex &index) { model_.connections().connect(connections_->profile(index.row())); };
    list->menu = [this](const QModelIndex &index, const QPoint &at) { showRowMenu(index, at); };
    // A click runs the same handler as Return.
    connect(list, &QAbstractItemView::clicked, this, [list](const QModelIndex &index) { list->act(index); });
    list_ = list;
    column->addWidget(list_);
    column->addWidget(new StudioDivider(Qt::Horizontal, this));

    // The schema tree.
    schemaSection_ = new QWidget(this);
    schemaSection_->setObjectName("sidebarSchemaSection");
    auto *schema = new QVBoxLayout(schemaSection_);
    schema->setContentsMargins(QMargins());
    schema->setSpacing(Metrics::spacingS);
    auto *schemaHeader = new QHBoxLayout;
    schemaHeader->setContentsMargins(Metrics::spacingL, Metrics::spacingM, Metrics::spacingL, 0);
    schemaTitle_ =
        studioCapitalsTitle(QString(), sectionTitleFont(), vorn::VornGlassTokens::textMuted(), schemaSection_);
    schemaTitle_->setObjectName("sidebarSchemaTitle");
    schemaHeader->addWidget(schemaTitle_);
    schemaHeader->addStretch(1);
    refresh_ =
        new vorn::VornSymbolButton("arrow.clockwise", 10, vorn::VornGlassTokens::textSecondary(), 2, schemaSection_);
    refresh_->setObjectName("sidebarRefreshSchema");
    refresh_->setFocusPolicy(Qt::StrongFocus);
    schemaHeader->addWidget(refresh_);
    schema->addLayout(schemaHeader);
    auto *filterRow = new QHBoxLayout;
    filterRow->setContentsMargins(Metrics::spacingM, 0, Metrics::spacingM, 0);
    filter_ = new QLineEdit(schemaSection_);
    filter_->setObjectName("sidebarSchemaFilter");
    filter_->setPlaceholderText(QString());
    filter_->setFont(vorn::vornFont(vorn::VornTextStyle::caption));
    filter_->addAction(
        QIcon(vorn::vornSymbolPixmap("magnifyingglass", QSize(Roles::fieldSymbolSide, Roles::fieldSymbolSide),
                                     vorn::VornGlassTokens::textMuted(), devicePixelRatioF())),
        QLineEdit::LeadingPosition);
    vorn::vornGlassInputField(*filter_, Roles::fieldRadius, Metrics::spacingM, Roles::compactFieldInsetY);
    filterRow->addWidget(filter_);
    schema->addLayout(filterRow);
    schema_ = new SchemaTreeModel(model_.browser(), model_.context(), this);
    auto *tree = new ActingView<QTreeView>(schemaSection_);
    tree->setObjectName("sidebarSchemaTree");
    plainView(tree);
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(false);
    // The groups cannot be closed by hand and have no arrows or indent, so the tree looks like a
    // flat list with headings. sectionNeed() relies on open groups when it counts the rows.
    tree->setItemsExpandable(false);
    tree->setIndentation(0);
    tree->setMargins(Metrics::spacingM, 0, Metrics::spacingM, Metrics::spacingXl);
    tree->setModel(schema_);
    tree->setItemDelegate(new SchemaRowDelegate(accent_, tree));
    tree->act = [this](const QModelIndex &index) { actOnSchemaRow(index); };
    connect(tree, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) { actOnSchemaRow(index); });
    // A reset leaves every group of a tree view closed, and the user has no way to open one. The
    // connection is made after setModel(), so the view handles the reset first and then expands.
    connect(schema_, &QAbstractItemModel::modelReset, tree, &QTreeView::expandAll);
    // Has to be connected after expandAll(): slots run in the order of their connection, and the
    // height is counted from the rows of open groups.
    connect(schema_, &QAbstractItemModel::modelReset, this, [this] { refreshRegion(); });
    tree_ = tree;
    schema->addWidget(tree_, 1);
    column->addWidget(schemaSection_, 1);

    // The Redis summary.
    redisSection_ = new QWidget(this);
    redisSection_->setObjectName("sidebarRedisSummary");
    auto *redis = new QVBoxLayout(redisSection_);
    redis->setContentsMargins(Metrics::spacingL, Metrics::spacingL, Metrics::spacingL, Metrics::spacingL);
    redis->setSpacing(Metrics::spacingM);
    auto *redisTitle = studioCapitalsTitle(QStringLiteral("REDIS"), sectionTitleFont(),
                                           vorn::VornGlassTokens::textMuted(), redisSection_);
    redisTitle->setObjectName("sidebarRedisTitle");
    redis->addWidget(redisTitle);
    auto *counts = new QWidget;
    auto *countRows = new QVBoxLayout(counts);
    countRows->setContentsMargins(QMargins());
    countRows->setSpacing(Metrics::spacingS);
    // Makes one line with a label at the left and a figure at the right, and hands both back
    // through the references, so that retranslate() can word the one and refreshRedis() fill the
    // other.
    const auto countRow = [&](QLabel *&label, QLabel *&value, const char *name, const QColor &colour) {
        auto *line = new QHBoxLayout;
        label = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::caption2),
                            vorn::VornGlassTokens::textSecondary(), counts);
        value =
            studioLabel(QString(), vorn::vornMonospacedFont(vorn::VornTextStyle::caption, QFont::Bold), colour, counts);
        value->setObjectName(name);
        line->addWidget(label);
        line->addStretch(1);
        line->addWidget(value);
        countRows->addLayout(line);
    };
    countRow(redisTotalLabel_, redisTotal_, "sidebarRedisTotal", accent_);
    countRow(redisScannedLabel_, redisScanned_, "sidebarRedisScanned", Qt::white);
    redis->addWidget(new vorn::VornGlassCard(Metrics::spacingL, Roles::formCardRadius, counts, redisSection_));
    redis->addStretch(1);
    column->addWidget(redisSection_, 1);
    // The column watches its own events, so that eventFilter() sees each change of its height.
    installEventFilter(this);
    column->addStretch(0);

    connect(new_, &QAbstractButton::clicked, this, [this] {
        // No profile means a new connection; Edit in the row menu sets one instead. It is cleared
        // before the sheet is asked for, so a profile edited earlier is not left in place.
        model_.setEditingConnection(std::nullopt);
        model_.setShowConnectionEditorSheet(true);
    });
    connect(open_, &QAbstractButton::clicked, this, [this] { model_.discovery().presentOpenSQLitePanel(); });
    connect(discover_, &QAbstractButton::clicked, this, [this] {
        model_.discovery().setShowDiscoverySheet(true);
        model_.discovery().runLocalDiscovery();
    });
    connect(refresh_, &QAbstractButton::clicked, this, [this] { model_.browser().refreshSchema(); });
    // textEdited is sent for typing and not for setText(), so the slot below can write the query
    // back into the field without starting a circle.
    connect(filter_, &QLineEdit::textEdited, this,
            [this](const QString &text) { model_.browser().setSchemaSearchQuery(text.toStdString()); });

    connect(&model_.connections(), &StudioConnections::connectionsChanged, this, [this] { refreshConnections(); });
    // The scrolling comes last, because refreshRegion() may change the list's height and with it
    // which rows are in sight.
    connect(&model_.connections(), &StudioConnections::connectionStateChanged, this, [this] {
        connections_->activeChanged();
        refreshRegion();
        showActiveConnection();
    });
    connect(&model_.browser(), &StudioTableBrowser::schemaChanged, this, [this] { schema_->reload(); });
    connect(&model_.browser(), &StudioTableBrowser::schemaSearchQueryChanged, this, [this] {
        const QString text = QString::fromStdString(model_.browser().schemaSearchQuery());
        // Setting an equal text again would move the cursor to the end while someone types in the
        // middle.
        if (filter_->text() != text) {
            filter_->setText(text);
        }
        schema_->reload();
    });
    connect(&model_.browser(), &StudioTableBrowser::tableBrowserChanged, this, [this] { schema_->selectionChanged(); });
    connect(&model_.redis(), &StudioRedis::redisChanged, this, [this] { refreshRedis(); });
    connect(&model_.context(), &StudioContext::settingsChanged, this, [this] { retranslate(); });

    // The first fill waits until all widgets exist: a reset of the schema model runs
    // refreshRegion(), which reads the list, the tree and both sections.
    filter_->setText(QString::fromStdString(model_.browser().schemaSearchQuery()));
    schema_->reload();
    tree_->expandAll();
    retranslate();
    refreshConnections();
    refreshRegion();
    refreshRedis();
}

DBSidebarView::~DBSidebarView() = default;

// A translucent shade, so the ground painted behind the column still shows.
void DBSidebarView::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), vorn::vornOpacity(Qt::black, Roles::sideColumnShade));
}

// Runs after every change of the settings. The headings in the tree are worded by the model, which
// only has to announce them as changed.
void DBSidebarView::retranslate()
{
    new_->setText(studioText(model_.context(), "New", "Yeni"));
    open_->setText(studioText(model_.context(), "Open", "Aç"));
    discover_->setText(studioText(model_.context(), "VornServe & Local Discovery", "VornServe & Yerel Keşif"));
    listTitle_->setText(studioText(model_.context(), "CONNECTIONS", "BAĞLANTILAR"));
    emptyList_->setText(studioText(model_.context(), "No connections yet. Click New, Open, or Discover.",
                                   "Henüz bağlantı yok. Yeni, Aç veya Keşif'e tıklayın."));
    schemaTitle_->setText(studioText(model_.context(), "SCHEMA OBJECTS", "ŞEMA NESNELERİ"));
    const QString refreshText = studioText(model_.context(), "Refresh Schema", "Şemayı Yenile");
    refresh_->setToolTip(refreshText + " (" + QKeySequence(Qt::CTRL | Qt::Key_R).toString(QKeySequence::NativeText) +
                         ")");
    refresh_->setAccessibleName(refreshText);
    filter_->setPlaceholderText(studioText(model_.context(), "Filter tables & views…", "Tablo & görünüm filtrele…"));
    redisTotalLabel_->setText(studioText(model_.context(), "Total Keys (DBSIZE)", "Toplam Anahtar"));
    redisScannedLabel_->setText(studioText(model_.context(), "Scanned", "Taranan"));
    list_->setAccessibleName(studioText(model_.context(), "Connections", "Bağlantılar"));
    tree_->setAccessibleName(studioText(model_.context(), "Schema objects", "Şema nesneleri"));
    schema_->retranslate();
}

void DBSidebarView::refreshConnections()
{
    // The model comes first, since the height and the scroll position below are measured from its
    // rows.
    connections_->reload();
    const auto count = model_.connections().connections().size();
    listCount_->setText(QString::number(count));
    emptyList_->setVisible(count == 0);
    list_->setVisible(count != 0);
    refreshRegion();
    showActiveConnection();
}

void DBSidebarView::showActiveConnection()
{
    // A list taller than its cap scrolls: the active entry is kept in sight, as after a start with a file.
    const auto &active = model_.connections().activeConnectionID();
    // Without an active connection the loop does not start, and an id that is not listed scrolls
    // nothing. EnsureVisible moves the list only when the row is out of sight.
    for (int row = 0; active && row < connections_->rowCount(); ++row) {
        if (connections_->profile(row).id == *active) {
            list_->scrollTo(connections_->index(row), QAbstractItemView::EnsureVisible);
            return;
        }
    }
}

// Shows the section that fits the workspace and shares the column's height between it and the
// list. It runs after a change of the connections, of the connection state, of the schema's rows
// or of the column's size.
void DBSidebarView::refreshRegion()
{
    // There may be no workspace set at all; it then equals neither value and both sections stay
    // hidden.
    const auto set = model_.workspaceSet();
    schemaSection_->setVisible(set == WorkspaceSet::sql);
    redisSection_->setVisible(set == WorkspaceSet::redis);
    // Under a schema or a key summary the list is as tall as its rows, up to its cap; alone, it takes the
    // column's height rather than leave it empty below a box. Past its cap it still takes what the section
    // below leaves empty, so no entry scrolls away above a blank.
    const bool sectionBelow = set == WorkspaceSet::sql || set == WorkspaceSet::redis;
    // From the rows as the list lays them out (the same however it is scrolled), spacing around them.
    const int rows = list_->model()->rowCount();
    int contentHeight = 2 * list_->spacing() + listBottomMargin + 2 * list_->frameWidth();
    if (rows > 0) {
        // Measured from the top of the first row to the bottom of the last, so the gaps between
        // them are included and the scroll offset cancels out. The 1 is there because bottom() is
        // the last pixel inside: rows from 2 to 101 are 100 high.
        contentHeight += list_->visualRect(list_->model()->index(rows - 1, 0)).bottom() -
                         list_->visualRect(list_->model()->index(0, 0)).top() + 1;
    }
    if (!sectionBelow) {
        // Lifts the limits left from a time with a section below; QWIDGETSIZE_MAX is Qt's value
        // for no maximum.
        list_->setMinimumHeight(0);
        list_->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        // Set here in full: a list view asks the layout for the same height whatever its rows. Reckoned from
        // the column's height and what the other parts ask for, never from where the layout last put them.
        const QWidget *below = *set == WorkspaceSet::sql ? schemaSection_ : redisSection_;
        // Ends as the height that the list and the section below have between them: the column
        // less its buttons, headings and dividers. Nested layouts have no widget and are counted;
        // hidden widgets are not. The test is isHidden() because isVisible() is false for every
        // child until the window is on screen.
        int shared = height();
        for (int item = 0; item < column_->count(); ++item) {
            const QLayoutItem *entry = column_->itemAt(item);
            const QWidget *part = entry->widget();
            if (part != list_ && part != below && (part == nullptr || !part->isHidden())) {
                shared -= entry->sizeHint().height();
            }
        }
        // The list asks for its content's height and gets at most the larger of listMaximumHeight
        // and what the section leaves over. With 600 to share and a section that needs 250, the
        // limit is 350, unless listMaximumHeight is more: content of 180 gets 180, content of 900
        // gets 350.
        const int target = std::min(contentHeight, std::max(listMaximumHeight, shared - sectionNeed(*set, shared)));
        // The minimum gives way to the section's own minimum, so in a low window the list shrinks
        // and scrolls instead of pushing the section out. It cannot exceed the target, so minimum
        // and maximum never conflict.
        list_->setMinimumHeight(std::min(target, std::max(shared - below->minimumSizeHint().height(), 0)));
        list_->setMaximumHeight(target);
    }
    // With a section below, that section has the stretch and takes what the list's maximum leaves;
    // alone, the list takes it.
    column_->setStretchFactor(list_, sectionBelow ? 0 : 1);
}

// The height the section would fill without scrolling. The Redis summary does not grow with its
// data, so its minimum serves; the schema section needs its rows counted.
int DBSidebarView::sectionNeed(WorkspaceSet set, int limit) const
{
    if (set != WorkspaceSet::sql) {
        return redisSection_->minimumSizeHint().height();
    }
    // The schema's heading and filter, then its rows as laid out, counted no further than `limit`.
    int need = schemaSection_->layout()->sizeHint().height() - tree_->sizeHint().height() + 2 * tree_->frameWidth() +
               Metrics::spacingXl;
    // indexBelow() walks headings and objects in the order shown, but only through open groups.
    // The walk ends once the limit is reached, as further rows could not change the result; that
    // keeps a schema with thousands of tables from being measured in full at each resize.
    for (QModelIndex row = tree_->model()->index(0, 0); row.isValid() && need < limit; row = tree_->indexBelow(row)) {
        need += tree_->visualRect(row).height();
    }
    return std::min(need, limit);
}

bool DBSidebarView::eventFilter(QObject *watched, QEvent *event)
{
    // The room the list and the section below share changes with the column's height.
    if (event->type() == QEvent::Resize && watched == this) {
        refreshRegion();
    }
    // The event is only observed, not held back, so the resize goes on as usual.
    return QWidget::eventFilter(watched, event);
}

// The two figures may differ: the first is the reported database size, the second the length of
// the list of keys held at the moment.
void DBSidebarView::refreshRedis()
{
    redisTotal_->setText(QString::number(model_.redis().redisDBSize()));
    redisScanned_->setText(QString::number(model_.redis().redisKeys().size()));
}

// Builds the menu without showing it. The actions capture the profile by copy, because a reload
// while the menu is open replaces the model's profiles and the reference would no longer hold.
QMenu *DBSidebarView::makeRowMenu(const DatabaseConnectionProfile &profile, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName("sidebarConnectionMenu");
    menu->addAction(studioText(model_.context(), "Connect", "Bağlan"), this,
                    [this, profile] { model_.connections().connect(profile); });
    // Disconnect acts on the current connection and not on the row's profile, so it is offered
    // only where the two are the same.
    if (model_.connections().activeConnectionID() == profile.id) {
        menu->addAction(studioText(model_.context(), "Disconnect", "Bağlantıyı Kes"), this,
                        [this] { model_.connections().disconnectCurrent(); });
    }
    menu->addAction(studioText(model_.context(), "Edit…", "Düzenle…"), this, [this, profile] {
        model_.setEditingConnection(profile);
        model_.setShowConnectionEditorSheet(true);
    });
    menu->addSeparator();
    menu->addAction(studioText(model_.context(), "Delete", "Sil"), this,
                    [this, profile] { model_.connections().deleteConnection(profile); });
    return menu;
}

void DBSidebarView::showRowMenu(const QModelIndex &index, const QPoint &globalPosition)
{
    QMenu *menu = makeRowMenu(connections_->profile(index.row()), this);
    // popup() returns at once while the menu is still open, so the menu cannot be deleted here;
    // the attribute has it deleted when it closes. Without it each right click would leave a menu
    // behind as the sidebar's child.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPosition);
}

// Both a click and Return come here. Nothing is repainted directly: the browser's
// tableBrowserChanged signal leads to the model's selectionChanged(), which moves the tint.
// Headings have no object, and indexes and triggers are not selectable, so all of these are
// ignored.
void DBSidebarView::actOnSchemaRow(const QModelIndex &index)
{
    const SchemaObject *object = schema_->object(index);
    if (object == nullptr || !index.data(SchemaTreeModel::SelectableRole).toBool()) {
        return;
    }
    model_.browser().selectTable(object->qualifiedName());
}

} // namespace vorndb
