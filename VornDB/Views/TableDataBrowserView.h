#pragma once

#include "VornDB/Views/StudioViewParts.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>

class QDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QStackedWidget;

namespace vorn {
class VornGlassButton;
class VornPrimaryButton;
class VornSurface;
class VornSymbolButton;
} // namespace vorn

namespace vorndb {

class FullValueViewer;
class StudioConnections;
class StudioContext;
class StudioSheetPresenter;
class StudioStagedEdits;
class StudioTableBrowser;
class TableBrowserGrid;

// The Data workspace of a database connection: the selected table's page as a grid with its filter, sort
// and paging, the staged changes bar, and the preview and add-row sheets. It stages and commits through
// the staged edits only.
class TableDataBrowserView : public QWidget {
    Q_OBJECT

public:
    static constexpr int previewSheetWidth = 620;
    static constexpr int previewSheetHeight = 420;
    static constexpr int addRowSheetWidth = 520;
    static constexpr int addRowSheetHeight = 420;
    static constexpr int discardQuestionSheetWidth = 500;
    static constexpr int discardQuestionSheetHeight = 230;

    TableDataBrowserView(StudioContext &context, StudioConnections &connections, StudioTableBrowser &browser,
                         StudioStagedEdits &stagedEdits, ResultExport exportResult, StudioSheetPresenter &sheets,
                         QColor accent, QWidget *parent = nullptr);
    ~TableDataBrowserView() override;

    TableBrowserGrid &grid() const { return *grid_; }
    // The values typed into the add-row sheet, by column name; emptied by Add Row.
    const std::map<std::string, std::string> &newRowValues() const { return newRowValues_; }
    // Shows a cell's whole text, or a binary cell's bytes as hexadecimal digits with how they may change,
    // in the full-value sheet; a cell of another kind shows nothing.
    void showFullValue(const class QModelIndex &index);

signals:
    void fullValueChanged(); // the full-value sheet's value, or none

private:
    void buildToolbar(QWidget *toolbar);
    QWidget *buildStagedBar();
    // Under the toolbar while the field holds a filter that was refused: why, and what the rows shown are.
    QWidget *buildRefusedFilterBar();
    void refreshRefusedFilter();
    void refreshBrowser();
    void refreshFilter();
    void refreshStaged();
    void retranslate();
    // The cell editor and the cell's menu speak for a row of the rows shown; they close when those change.
    void closeCellWork();
    void closeCellWorkWhenShownRowsChange();
    void showContextMenu(const class QModelIndex &index, const QPoint &globalPosition);
    void showFullBytes(const QModelIndex &index, std::size_t size);
    // The cell menu's items that take back one staged change alone: the cell's edit and any insert.
    void addRevertItems(QMenu &menu, int row, int gridColumn, const std::function<bool()> &samePage);
    void showExportMenu();
    // What an export of the page holds: the whole table, or this page of how many rows.
    QString exportScopeText() const;
    void registerSheets(StudioSheetPresenter &sheets);
    QWidget *buildPreviewSheet(QDialog &dialog);
    QWidget *buildAddRowSheet(QDialog &dialog);
    QWidget *buildDiscardQuestion(QDialog &dialog);
    void copyPreviewSQL();

    StudioContext &context_;
    StudioTableBrowser &browser_;
    StudioStagedEdits &stagedEdits_;
    QPointer<QObject> stagedEditsAlive_; // the staged edits, while the view model lives
    ResultExport exportResult_;
    QColor accent_;
    std::map<std::string, std::string> newRowValues_;

    vorn::VornSurface *filterBox_;
    QLineEdit *filter_;
    QWidget *refusedFilterBar_;
    QLabel *refusedFilterText_;
    vorn::VornSymbolButton *clearFilter_;
    vorn::VornGlassButton *reload_;
    vorn::VornGlassButton *addRow_;
    vorn::VornGlassButton *export_;
    vorn::VornGlassButton *previous_;
    QLabel *pageLabel_;
    vorn::VornGlassButton *next_;
    QLabel *readOnlyNote_;
    QStackedWidget *content_;
    TableBrowserGrid *grid_;
    QLabel *loadingText_;
    QLabel *emptyText_;
    QWidget *stagedDivider_;
    QWidget *stagedBar_;
    QLabel *stagedSummary_;
    vorn::VornGlassButton *previewSQL_;
    vorn::VornGlassButton *discard_;
    vorn::VornPrimaryButton *commit_;
    QPointer<QMenu> cellMenu_;
    FullValueViewer *fullValue_ = nullptr;
    // What the shown rows are: a change closes the cell editor and menu.
    std::tuple<std::uint64_t, std::int64_t, std::optional<std::string>, bool, std::optional<std::string>> shownRows_;
};

} // namespace vorndb
