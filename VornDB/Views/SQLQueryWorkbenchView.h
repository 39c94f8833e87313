#pragma once

#include "VornDB/ViewModel/SelectedCellContext.h"
#include "VornDB/Views/StudioViewParts.h"
#include "VornDBCore/Models/UUID.h"

#include <QColor>
#include <QModelIndex>
#include <QPlainTextEdit>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;

namespace vorn {
class VornActivitySpinner;
class VornCapsuleLabel;
class VornGlassButton;
class VornPrimaryButton;
class VornSymbolButton;
} // namespace vorn

namespace vorndb {

class ByteFaithfulDocument;
class FullValueViewer;
class StudioAI;
class StudioConnections;
class StudioContext;
class StudioSheetPresenter;
class StudioStagedEdits;
class StudioWorkbench;
class QueryResultView;
class QueryTabDocuments;
class WorkbenchListView;

// The SQL workspace: query tabs, the toolbar with the live safety badge, the AI bar and its answer, the
// editor of the active tab and the drawer of results, history and snippets. It shows the workbench part
// and calls its actions; the drawer tab and the snippet popover are its own and start afresh each time.
class SQLQueryWorkbenchView : public QWidget {
    Q_OBJECT

public:
    enum class DrawerTab { results, history, snippets };

    // Where the full-value viewer's Save writes a value's bytes.
    using SaveValue = std::function<void(std::shared_ptr<const std::string> bytes)>;

    SQLQueryWorkbenchView(StudioContext &context, StudioConnections &connections, StudioWorkbench &workbench,
                          StudioStagedEdits &stagedEdits, StudioAI &ai, ResultExport exportResult,
                          StudioSheetPresenter &sheets, SaveValue saveValue, QueryTabDocuments &documents,
                          QColor accent, QWidget *parent = nullptr);
    ~SQLQueryWorkbenchView() override;

    DrawerTab drawerTab() const { return drawerTab_; }
    void setDrawerTab(DrawerTab tab);
    QPlainTextEdit *editor() const { return editor_; }
    QueryResultView *grid() const { return grid_; }
    WorkbenchListView *historyList() const { return historyList_; }
    WorkbenchListView *snippetsList() const { return snippetsList_; }
    QWidget *snippetPopover() const { return popover_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Editor;
    QWidget *makeToolbar();
    QWidget *makeAIBar();
    QWidget *makeBanner();
    QWidget *makeDrawerHeader();
    QWidget *makeResultsArea();
    void makeSnippetPopover();
    void rebuildTabBar();
    void followTabs();
    void refreshToolbar();
    void refreshAI();
    void refreshResults();
    void refreshDrawerHeader();
    void retranslate();
    void openSnippetPopover();
    void placeSnippetPopover();
    void closeSnippetPopover();
    void loadSQL(const std::string &sql);
    // Shows the grid's cell in the inspector.
    void pickCell(const QModelIndex &index);
    // Shows the grid's large text in the full-value viewer.
    void showFullValue(const QModelIndex &index);
    // Keeps the editor's cursor and scroll in the document it shows.
    void keepEditorPlace();

    StudioContext &context_;
    StudioConnections &connections_;
    StudioWorkbench &workbench_;
    StudioStagedEdits &stagedEdits_;
    StudioAI &ai_;
    ResultExport exportResult_;
    QueryTabDocuments &documents_;
    QColor accent_;
    DrawerTab drawerTab_ = DrawerTab::results;

    QWidget *tabBar_;
    vorn::VornPrimaryButton *runButton_ = nullptr;
    vorn::VornGlassButton *formatButton_ = nullptr;
    vorn::VornGlassButton *snippetButton_ = nullptr;
    vorn::VornCapsuleLabel *badge_ = nullptr;
    QLabel *timing_ = nullptr;

    QLineEdit *prompt_ = nullptr;
    vorn::VornActivitySpinner *aiSpinner_ = nullptr;
    vorn::VornGlassButton *generateButton_ = nullptr;
    vorn::VornGlassButton *explainButton_ = nullptr;
    vorn::VornGlassButton *indexesButton_ = nullptr;
    QWidget *banner_ = nullptr;
    QWidget *bannerDivider_ = nullptr;
    QLabel *bannerText_ = nullptr;
    QAbstractButton *bannerClose_ = nullptr;

    QPlainTextEdit *editor_ = nullptr;
    QWidget *editorBand_ = nullptr;
    ByteFaithfulDocument *shownDocument_ = nullptr;
    std::optional<UUID> shownTab_;

    vorn::VornGlassButton *resultsTabButton_ = nullptr;
    vorn::VornGlassButton *historyTabButton_ = nullptr;
    vorn::VornGlassButton *snippetsTabButton_ = nullptr;
    vorn::VornGlassButton *exportButton_ = nullptr;
    QStackedWidget *drawer_ = nullptr;
    QStackedWidget *results_ = nullptr;
    QLabel *hint_ = nullptr;
    QLabel *executing_ = nullptr;
    QLabel *error_ = nullptr;
    QLabel *summary_ = nullptr;
    QLabel *budgetNote_ = nullptr;
    QueryResultView *grid_ = nullptr;
    FullValueViewer *fullValue_ = nullptr;
    bool gridPickShown_ = false;  // the inspector shows a pick made in this grid
    std::uint64_t gridPicks_ = 0; // picks and pick changes: a pick copied on a worker lands only if still the last
    // A pick of a row holding more than this is copied on a worker.
    static constexpr std::size_t pickOnWorkerAbove = 1024 * 1024;
    WorkbenchListView *historyList_ = nullptr;
    WorkbenchListView *snippetsList_ = nullptr;
    QLabel *snippetsEmpty_ = nullptr;

    QWidget *popover_ = nullptr;
    QLabel *popoverTitle_ = nullptr;
    QLineEdit *popoverField_ = nullptr;
    vorn::VornPrimaryButton *popoverSave_ = nullptr;
};

} // namespace vorndb
