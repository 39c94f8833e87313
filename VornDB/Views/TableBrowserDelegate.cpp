/*
 * Paints the grid's cells from the state bits the page model reports, and runs the line editor
 * that opens over a cell. Painting goes in layers: a row tint, then the cell's own mark, the text
 * or the toggle symbol, the lines and the focus ring. An editor is created, filled once from the
 * model and placed over its cell; its text returns through setModelData() when the view commits
 * it, while losing the focus closes it without a commit.
 */
#include "VornDB/Views/TableBrowserDelegate.h"

#include "VornDB/Views/TableBrowserPageModel.h"
#include "VornKit/UI/Glass/VornGlassRoles.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornSymbols.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

namespace vorndb {

using Tokens = vorn::VornGlassTokens;
using Roles = vorn::VornGlassRoles;
using Metrics = vorn::VornGlassMetrics;

// Both symbols are rendered once here, so painting a toggle cell only copies a pixmap.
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
    // When the shared cell painter does not hold this painter, the cell saves and restores it
    // itself, so its pen and font do not leak into what is painted next.
    const bool held = cells_.hold(painter);
    if (!held) {
        painter->save();
    }
    // One tint at most, the first that applies: a deleted row that is also selected shows only the
    // danger tint. Zebra goes by the row's id, not its place in the view: id 3 is striped, id 4 is
    // not. Comparing with 0 rather than 1 also covers negative ids, whose remainder is -1.
    if (state & TableBrowserPageModel::deletedState) {
        painter->fillRect(rect, vorn::vornOpacity(Tokens::danger(), Roles::deletedCellTint));
    } else if (state & TableBrowserPageModel::selectedState) {
        painter->fillRect(rect, vorn::vornOpacity(accent_, Roles::cellMarkTint));
    } else if (rowID % 2 != 0) {
        GridCellPainter::fillZebra(painter, rect);
    }
    // The toggle column shows a symbol and no text: the trash, or the undo arrow once the row is
    // marked deleted.
    if (state & TableBrowserPageModel::toggleState) {
        const QPixmap &symbol = (state & TableBrowserPageModel::deletedState) ? undo_ : trash_;
        painter->drawPixmap(rect.center() - QPoint(Roles::rowActionSymbolSide / 2, Roles::rowActionSymbolSide / 2),
                            symbol);
        GridCellPainter::drawColumnLine(painter, rect, Roles::markerColumnLineOpacity);
    } else {
        // These marks go over the row tint, so a staged cell in a deleted row carries both. Staged
        // is tested first and hides a conflict.
        if (state & TableBrowserPageModel::stagedState) {
            painter->fillRect(rect, vorn::vornOpacity(Tokens::warning(), Roles::cellMarkTint));
        } else if (state & TableBrowserPageModel::conflictState) {
            // The value read, on the danger tint with a bar at its edge: an edit stands staged beside it.
            painter->fillRect(rect, vorn::vornOpacity(Tokens::danger(), Roles::cellMarkTint));
            painter->fillRect(QRect(rect.left(), rect.top(), Metrics::spacing2xs, rect.height()), Tokens::danger());
        }
        // The editor's tint lets the cell show through it: under an open editor only its new text shows.
        const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
        // indexWidget() also returns an open cell editor, which is how the cell learns that it is
        // being edited.
        const bool editing = view != nullptr && view->indexWidget(index) != nullptr;
        // Null is tested before staged: a cell staged as null keeps the muted text, and the
        // warning tint alone shows that it is staged.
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
    // Drawn last, so that no tint or line covers the ring.
    if ((option.state & QStyle::State_HasFocus) != 0) {
        cells_.drawFocusRing(painter, rect);
    }
    if (!held) {
        painter->restore();
    }
}

// The background is the accent at a low opacity, so the cell stays visible below; paint()
// therefore leaves out the old text while the editor is open.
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

// The mark is a property of the editor itself, so each new editor starts without it and is filled
// once. The text comes from the opening role, not from the bounded line the cell displays.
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

// The text is handed over even when the user changed nothing; telling an edit from an unchanged
// value is left to the model.
void TableBrowserDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *field = qobject_cast<QLineEdit *>(editor)) {
        model->setData(index, field->text(), Qt::EditRole);
    }
}

void TableBrowserDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                const QModelIndex & /*index*/) const
{
    // Stays one pixel short at the right and the bottom: a cell of 145 by 30 gets an editor of 144
    // by 29, which leaves the cell's last column and row of pixels uncovered.
    editor->setGeometry(option.rect.adjusted(0, 0, -1, -1));
}

// The base class commits an editor's text when it loses the focus, so FocusOut is kept from it
// here and the editor is closed without a commit. Returning false still lets the line edit handle
// the event itself. Other events, keys included, go to the base.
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

} // namespace vorndb
