/*
 * Adds the undo part of the cell menu that TableDataBrowserView::showContextMenu builds. The first
 * item takes back one edited cell and depends on the row and column clicked; the submenu lists the
 * waiting inserts whatever was clicked. Both work by handing a copied key or id to stagedEdits_,
 * so no reference into the page or the staged list outlives the call.
 */
#include "VornDB/ViewModel/StudioContext.h"
#include "VornDB/ViewModel/StudioStagedEdits.h"
#include "VornDB/Views/StudioViewParts.h"
#include "VornDB/Views/TableBrowserGrid.h"
#include "VornDB/Views/TableDataBrowserView.h"
#include "VornDB/Views/ValuePreview.h"

#include <QMenu>

namespace vorndb {

namespace {

// An insert as its menu item names it: its columns and values, cut to one short line.
QString insertSummary(const StagedRowInsert &insert)
{
    constexpr int summaryCharacters = 60;
    QString summary;
    for (const std::string &column : insert.orderedColumns) {
        const auto value = insert.values.find(column);
        const std::string shown = value == insert.values.end() ? "DEFAULT" : value->second.displayString();
        summary += (summary.isEmpty() ? QString() : QStringLiteral(", ")) + QString::fromStdString(column) +
                   QStringLiteral(" = ") + ValuePreview::cellLine(shown);
        // Stops once the limit is passed, so a wide row is not formatted to its end. A summary of
        // 75 characters is then cut to 59 plus the ellipsis, 60 in all, while one of exactly 60
        // stays whole.
        if (summary.size() > summaryCharacters) {
            break;
        }
    }
    if (summary.isEmpty()) {
        summary = QStringLiteral("DEFAULT VALUES");
    }
    return summary.size() > summaryCharacters ? summary.left(summaryCharacters - 1) + QChar(0x2026) : summary;
}

} // namespace

void TableDataBrowserView::addRevertItems(QMenu &menu, int row, int gridColumn, const std::function<bool()> &samePage)
{
    const TableBrowserPageModel &page = grid_->pageModel();
    const auto key = page.keyOfRow(row);
    const std::string column = page.columnName(gridColumn);
    // A row without a key, a grid column without a name or a cell with nothing staged gets no
    // revert item.
    if (key && !column.empty() && page.stagedEdit(row, gridColumn)) {
        menu.addAction(studioText(context_, "Revert Staged Edit", "Bekleyen Düzenlemeyi Geri Al"), this,
                       [this, key = *key, column, samePage] {
                           if (samePage()) {
                               stagedEdits_.revertCellEdit(key, column);
                           }
                       });
    }
    const auto &inserts = stagedEdits_.stagedChanges().inserts;
    if (inserts.empty()) {
        return;
    }
    // Staged inserts have no row on the page; each is named by its values.
    QMenu *revert = menu.addMenu(studioText(context_, "Revert Staged Insert", "Bekleyen Eklemeyi Geri Al"));
    revert->setObjectName("revertInsertMenu");
    for (const StagedRowInsert &insert : inserts) {
        // The id is copied because the list that insert refers to may change while the menu is
        // open.
        revert->addAction(insertSummary(insert), this, [this, id = insert.id] { stagedEdits_.revertInsert(id); });
    }
}

} // namespace vorndb
