/*
 * Shows one page of a table with its filter, paging, export and staged edits. Clicks and typing go
 * to browser_ or stagedEdits_, and the widgets are redrawn when those report a change, so they
 * hold little state of their own. The grid's page model stands between the two: it is told to
 * follow the page, the staged changes, the selection and the conflicts. Sheets are raised by flags
 * in stagedEdits_ and built by callbacks registered at construction. Menu items and value sheets
 * act later than they were made, so they keep the page generation and give up when it has moved
 * on.
 */
#include "VornDB/Views/TableDataBrowserView.h"

#include "VornDB/ViewModel/StudioConnections.h"
#include "VornDB/ViewModel/StudioContext.h"
#include "VornDB/ViewModel/StudioStagedEdits.h"
#include "VornDB/ViewModel/StudioTableBrowser.h"
#include "VornDB/Views/FullValueViewer.h"
#include "VornDB/Views/StudioSheetPresenter.h"
#include "VornDB/Views/StudioViewParts.h"
#include "VornDB/Views/TableBrowserGrid.h"
#include "VornDB/Views/ValuePreview.h"
#include "VornDBCore/DataExport/DataExportFormat.h"
#include "VornKit/UI/Glass/VornActivitySpinner.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassInputField.h"
#include "VornKit/UI/Glass/VornGlassRoles.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornGroundBackground.h"
#include "VornKit/UI/Glass/VornPrimaryButton.h"
#include "VornKit/UI/Glass/VornSurface.h"
#include "VornKit/UI/Glass/VornSymbolButton.h"
#include "VornKit/UI/Glass/VornSymbolLabel.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QDialog>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vorndb {

using Tokens = vorn::VornGlassTokens;
using Roles = vorn::VornGlassRoles;
using Metrics = vorn::VornGlassMetrics;

namespace {

// Makes a toolbar button with a symbol and no text. retranslate() later gives it either a label or
// a tooltip, so a new button made here needs a line there as well. The parent owns it.
vorn::VornGlassButton *glassButton(const char *name, const char *symbol, QWidget *parent)
{
    auto *button = new vorn::VornGlassButton(QString(), false, parent);
    button->setObjectName(name);
    button->setSymbol(symbol);
    return button;
}

// For buttons that show only a symbol: the same words serve the mouse as a tooltip and a screen
// reader as the name.
void setAccessible(QWidget *widget, const QString &text)
{
    widget->setToolTip(text);
    widget->setAccessibleName(text);
}

} // namespace

// Works in three stages: build the widgets, connect the signals, then fill the widgets by calling
// the refresh methods once. The refresh methods use the grid, the labels and both bars without
// testing them for null, so they must not run before the building is done.
TableDataBrowserView::TableDataBrowserView(StudioContext &context, StudioConnections &connections,
                                           StudioTableBrowser &browser, StudioStagedEdits &stagedEdits,
                                           ResultExport exportResult, StudioSheetPresenter &sheets, QColor accent,
                                           QWidget *parent)
    : QWidget(parent), context_(context), browser_(browser), stagedEdits_(stagedEdits), stagedEditsAlive_(&stagedEdits),
      exportResult_(std::move(exportResult)), accent_(std::move(accent))
{
    setObjectName("tableDataBrowser");
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(QMargins());
    column->setSpacing(Metrics::spacingNone);

    auto *toolbar = new vorn::VornSurface(vorn::vornOpacity(Qt::black, Roles::toolbarShade), 0, this);
    toolbar->setObjectName("tableBrowserToolbar");
    buildToolbar(toolbar);
    column->addWidget(toolbar);
    column->addWidget(new StudioDivider(Qt::Horizontal, this));
    column->addWidget(buildRefusedFilterBar());

    // The order in which pages are added is a contract: refreshBrowser() picks them by number, 0
    // for the grid, 1 for loading and 2 for empty. A page inserted between them would shift those
    // numbers.
    content_ = new QStackedWidget(this);
    grid_ = new TableBrowserGrid(context_, browser_, stagedEdits_, accent_, content_);
    content_->addWidget(grid_);

    auto *loading = new QWidget(content_);
    loading->setObjectName("tableBrowserLoading");
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->setSpacing(Metrics::spacingL);
    loadingColumn->addStretch(1);
    auto *spinner = new vorn::VornActivitySpinner(Tokens::textSecondary(), Metrics::spacing4xl, loading);
    loadingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    loadingText_ =
        studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::caption), Tokens::textSecondary(), loading);
    loadingColumn->addWidget(loadingText_, 0, Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    content_->addWidget(loading);

    auto *empty = new QWidget(content_);
    empty->setObjectName("tableBrowserEmpty");
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setSpacing(Metrics::spacingM);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(
        new vorn::VornSymbolLabel("tablecells", Roles::emptyStateSymbolSide, Tokens::textMuted(), empty), 0,
        Qt::AlignHCenter);
    emptyText_ = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::callout), Tokens::textSecondary(), empty);
    emptyColumn->addWidget(emptyText_, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    content_->addWidget(empty);
    column->addWidget(content_, 1);

    stagedDivider_ = new StudioDivider(Qt::Horizontal, this);
    column->addWidget(stagedDivider_);
    stagedBar_ = buildStagedBar();
    column->addWidget(stagedBar_);

    connect(grid_, &TableBrowserGrid::contextMenuAt, this, &TableDataBrowserView::showContextMenu);
    connect(grid_, &TableBrowserGrid::fullValueRequested, this, &TableDataBrowserView::showFullValue);
    connect(&browser_, &StudioTableBrowser::tableBrowserChanged, this, &TableDataBrowserView::refreshBrowser);
    connect(&browser_, &StudioTableBrowser::tableBrowserChanged, this, &TableDataBrowserView::refreshRefusedFilter);
    connect(&browser_, &StudioTableBrowser::schemaChanged, this, &TableDataBrowserView::refreshBrowser);
    // A new filter text ends cell work at once, before any page is read with it.
    // closeCellWorkWhenShownRowsChange() would not notice, because the filter is not among the
    // values it compares.
    connect(&browser_, &StudioTableBrowser::tableWhereFilterChanged, this, [this] {
        closeCellWork();
        refreshFilter();
    });
    // The menu closes because its items were chosen from the staged state at the time it opened.
    // An open editor is dropped as well, except while the page model itself is committing: that
    // change comes from the editor's own value, and cancelling then would interfere with the edit
    // being stored. The model follows the new state after this, and the bar is recounted last.
    connect(&stagedEdits_, &StudioStagedEdits::stagedChangesChanged, this, [this] {
        if (cellMenu_) {
            cellMenu_->close();
        }
        if (!grid_->pageModel().isCommitting()) {
            grid_->cancelEditing();
        }
        grid_->pageModel().followStaged();
        refreshStaged();
    });
    // Selection and conflicts touch the grid alone, so they go straight to the page model without
    // a full refresh.
    connect(&stagedEdits_, &StudioStagedEdits::selectedCellChanged, this,
            [this] { grid_->pageModel().followSelection(); });
    connect(&stagedEdits_, &StudioStagedEdits::conflictsChanged, this,
            [this] { grid_->pageModel().followConflicts(); });
    // A connection's state matters here because refreshBrowser() reads the active connection, and
    // its read-only flag, to decide whether rows can be added.
    connect(&connections, &StudioConnections::connectionStateChanged, this, &TableDataBrowserView::refreshBrowser);
    connect(&context_, &StudioContext::settingsChanged, this, &TableDataBrowserView::retranslate);

    // Connecting a signal does not replay earlier changes, so the state that already exists is
    // read here by hand. The refused filter needs no call of its own, since retranslate()
    // refreshes it.
    retranslate();
    refreshFilter();
    refreshBrowser();
    refreshStaged();
    // Registered last, when the widgets are built and filled, since the build callbacks capture
    // this view.
    registerSheets(sheets);
}

// stagedEdits_ is a reference and cannot tell whether its object still exists; stagedEditsAlive_
// was set from the same object for that test. Use stagedEdits_ here only inside it.
TableDataBrowserView::~TableDataBrowserView()
{
    // A view discarded by the shell may go after the view model it showed.
    if (stagedEditsAlive_) {
        // The sheets belong to this view: leaving the workspace lowers their flags.
        stagedEdits_.setShowStagedSQLPreviewSheet(false);
        stagedEdits_.setShowAddRowSheet(false);
    }
}

// Lays out the filter box, the buttons and the page label, and connects them. Texts are left empty
// for retranslate(), and what is visible or enabled is left to refreshFilter() and
// refreshBrowser(). The handlers change the view models and do not touch the widgets, which are
// updated when the change is reported back.
void TableDataBrowserView::buildToolbar(QWidget *toolbar)
{
    auto *row = new QHBoxLayout(toolbar);
    row->setContentsMargins(Metrics::spacingXl, Metrics::spacingM, Metrics::spacingXl, Metrics::spacingM);
    row->setSpacing(Metrics::spacingM);

    // Kept as a member besides the local name, because refreshRefusedFilter() later colours the
    // border of this box.
    auto *box = filterBox_ = new vorn::VornSurface(Tokens::surface2(), Metrics::radiusLarge, toolbar);
    box->setObjectName("tableFilterBox");
    auto *boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(Roles::filterBoxInset, Metrics::spacingS, Roles::filterBoxInset, Metrics::spacingS);
    boxRow->setSpacing(Metrics::spacingS);
    boxRow->addWidget(
        studioLabel("WHERE", vorn::vornMonospacedFont(Roles::smallLabelPoints, QFont::Bold), accent_, box));
    filter_ = new QLineEdit(box);
    filter_->setObjectName("tableWhereFilter");
    filter_->setFrame(false);
    filter_->setFont(vorn::vornMonospacedFont(vorn::VornTextStyle::callout));
    // The field paints no base of its own, so the rounded surface of the box around it shows
    // through and the two look like one control.
    QPalette palette = filter_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::PlaceholderText, Tokens::textMuted());
    filter_->setPalette(palette);
    boxRow->addWidget(filter_, 1);
    clearFilter_ = new vorn::VornSymbolButton("xmark.circle.fill", 11, Tokens::textMuted(), 2, box);
    clearFilter_->setObjectName("clearTableFilter");
    boxRow->addWidget(clearFilter_);
    row->addWidget(box, 1);

    reload_ = glassButton("reloadTable", "arrow.clockwise", toolbar);
    row->addWidget(reload_);
    addRow_ = glassButton("addRowButton", "plus", toolbar);
    row->addWidget(addRow_);
    readOnlyNote_ = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::caption), Tokens::textMuted(), toolbar);
    readOnlyNote_->setObjectName("tableReadOnlyNote");
    row->addWidget(readOnlyNote_);
    export_ = glassButton("exportPageButton", "square.and.arrow.up", toolbar);
    row->addWidget(export_);

    auto *paging = new QHBoxLayout;
    paging->setSpacing(Metrics::spacingXs);
    previous_ = glassButton("previousPageButton", "chevron.left", toolbar);
    paging->addWidget(previous_);
    pageLabel_ = studioLabel(QString(), vorn::vornMonospacedFont(vorn::VornTextStyle::caption), Tokens::textSecondary(),
                             toolbar);
    pageLabel_->setObjectName("tablePageLabel");
    // Only a starting width: refreshBrowser() sets it again for the size of the table shown, and
    // never below this value.
    pageLabel_->setMinimumWidth(Roles::pageLabelMinimumWidth);
    pageLabel_->setAlignment(Qt::AlignCenter);
    paging->addWidget(pageLabel_);
    next_ = glassButton("nextPageButton", "chevron.right", toolbar);
    paging->addWidget(next_);
    row->addLayout(paging);

    // textEdited fires for typing but not for setText(), so the text that refreshFilter() puts in
    // the field is not sent back to browser_. Typing only stores the filter; rows are read again
    // on Return or with the reload button.
    connect(filter_, &QLineEdit::textEdited, this,
            [this](const QString &text) { browser_.setTableWhereFilter(text.toStdString()); });
    connect(filter_, &QLineEdit::returnPressed, this, [this] { browser_.reloadTableFromFirstPage(); });
    connect(clearFilter_, &QAbstractButton::clicked, this, [this] {
        // The filter is emptied first so that the reload after it runs without the old condition.
        // Starting at the first page matters too, as an offset counted in filtered rows means
        // nothing in the unfiltered table.
        browser_.setTableWhereFilter("");
        browser_.reloadTableFromFirstPage();
    });
    connect(reload_, &QAbstractButton::clicked, this, [this] { browser_.reloadTableFromFirstPage(); });
    connect(addRow_, &QAbstractButton::clicked, this, [this] {
        // Cleared before the flag goes up, because buildAddRowSheet() fills its fields from this
        // map. In the other order the sheet could open with the values typed for the previous row.
        newRowValues_.clear();
        stagedEdits_.setShowAddRowSheet(true);
    });
    connect(export_, &QAbstractButton::clicked, this, &TableDataBrowserView::showExportMenu);
    connect(previous_, &QAbstractButton::clicked, this, [this] { browser_.goToPreviousPage(); });
    connect(next_, &QAbstractButton::clicked, this, [this] { browser_.goToNextPage(); });
}

// Builds the notice under the toolbar that explains a refused filter. It starts hidden, and a
// hidden widget takes no room in the layout, so the grid moves down only when
// refreshRefusedFilter() has a message to show.
QWidget *TableDataBrowserView::buildRefusedFilterBar()
{
    refusedFilterBar_ = new vorn::VornSurface(vorn::vornOpacity(Tokens::danger(), Roles::noticeTint), 0, this);
    refusedFilterBar_->setObjectName("tableFilterRefusedBar");
    auto *row = new QHBoxLayout(refusedFilterBar_);
    row->setContentsMargins(Metrics::spacing2xl, Roles::noticeBarInset, Metrics::spacing2xl, Roles::noticeBarInset);
    row->setSpacing(Metrics::spacingL);
    row->addWidget(new vorn::VornSymbolLabel("exclamationmark.triangle.fill", Metrics::spacing2xl, Tokens::danger(),
                                             refusedFilterBar_),
                   0, Qt::AlignTop);
    refusedFilterText_ = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::caption, QFont::DemiBold),
                                     Qt::white, refusedFilterBar_);
    refusedFilterText_->setObjectName("tableFilterRefusal");
    // The message may be long and comes from elsewhere, so it wraps instead of widening the
    // window, and it can be selected for copying.
    refusedFilterText_->setWordWrap(true);
    refusedFilterText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(refusedFilterText_, 1);
    refusedFilterBar_->hide();
    return refusedFilterBar_;
}

// One optional message drives the bar, its text and the border of the filter box, so the three
// cannot disagree. Without a message the text is emptied and the border turns transparent. Runs
// after browser changes and from retranslate().
void TableDataBrowserView::refreshRefusedFilter()
{
    const std::optional<std::string> message = browser_.filterRefusalMessage();
    refusedFilterBar_->setVisible(message.has_value());
    refusedFilterText_->setText(message ? qText(*message) : QString());
    // The field itself is marked while it holds the refused filter.
    filterBox_->setBorder(message ? Tokens::danger() : QColor(Qt::transparent));
}

// Builds the bar at the bottom that counts the staged changes. It does not hide itself:
// refreshStaged() sets its visibility together with the divider above it, and the constructor
// calls that before it ends.
QWidget *TableDataBrowserView::buildStagedBar()
{
    auto *bar = new vorn::VornSurface(vorn::vornOpacity(Tokens::warning(), Roles::noticeTint), 0, this);
    bar->setObjectName("stagedChangesBar");
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(Metrics::spacing2xl, Roles::noticeBarInset, Metrics::spacing2xl, Roles::noticeBarInset);
    row->setSpacing(Metrics::spacingL);
    row->addWidget(new vorn::VornSymbolLabel("pencil.and.list.clipboard", Metrics::spacing2xl, Tokens::warning(), bar));
    stagedSummary_ =
        studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::caption, QFont::DemiBold), Qt::white, bar);
    stagedSummary_->setObjectName("stagedChangesSummary");
    // A longer language takes a second line rather than lose its end under the buttons.
    stagedSummary_->setWordWrap(true);
    row->addWidget(stagedSummary_, 1);
    previewSQL_ = glassButton("previewStagedSQL", "doc.text.magnifyingglass", bar);
    row->addWidget(previewSQL_);
    discard_ = glassButton("discardStagedChanges", "", bar);
    discard_->setSymbol(QString());
    row->addWidget(discard_);
    commit_ = new vorn::VornPrimaryButton(QString(), bar);
    commit_->setObjectName("commitStagedChanges");
    commit_->setSymbol("checkmark.circle.fill");
    row->addWidget(commit_);

    // The three buttons only ask. Preview raises a flag that opens a sheet, and discard and commit
    // are requests, so any question put to the user first is raised by stagedEdits_ and not here.
    connect(previewSQL_, &QAbstractButton::clicked, this, [this] { stagedEdits_.setShowStagedSQLPreviewSheet(true); });
    connect(discard_, &QAbstractButton::clicked, this, [this] { stagedEdits_.requestDiscardStagedChanges(); });
    connect(commit_, &QAbstractButton::clicked, this, [this] { stagedEdits_.requestCommitStagedChanges(); });
    return bar;
}

// Sets the fixed texts again in the current language, once from the constructor and then whenever
// settings change. The staged summary and the refusal are composed from live state, so their
// refresh methods run again instead. The page label holds digits and signs only and needs no
// translation, which is why refreshBrowser() is not called.
void TableDataBrowserView::retranslate()
{
    filter_->setPlaceholderText(studioText(context_, "e.g. status = 'completed' AND total_cents > 10000",
                                           "örn. status = 'completed' AND total_cents > 10000"));
    setAccessible(clearFilter_, studioText(context_, "Clear Filter", "Filtreyi Temizle"));
    setAccessible(reload_, studioText(context_, "Apply Filter / Reload", "Filtreyi Uygula / Yenile"));
    addRow_->setText(studioText(context_, "Add Row", "Satır Ekle"));
    export_->setText(studioText(context_, "Export", "Dışa Aktar"));
    setAccessible(previous_, studioText(context_, "Previous Page", "Önceki Sayfa"));
    setAccessible(next_, studioText(context_, "Next Page", "Sonraki Sayfa"));
    readOnlyNote_->setText(
        studioText(context_, "Rows read-only: no primary key", "Satırlar salt okunur: birincil anahtar yok"));
    loadingText_->setText(studioText(context_, "Loading rows…", "Satırlar yükleniyor…"));
    emptyText_->setText(studioText(context_, "Select a table from the sidebar to browse rows",
                                   "Satırları görmek için sol panelden bir tablo seçin"));
    previewSQL_->setText(studioText(context_, "Preview SQL", "SQL Önizle"));
    discard_->setText(studioText(context_, "Discard", "At"));
    commit_->setText(studioText(context_, "Commit Transaction", "Değişiklikleri Uygula"));
    grid_->retranslate();
    refreshStaged();
    refreshRefusedFilter();
    // An open sheet takes the new language when it opens again.
}

// Brings the field in line with the filter stored in browser_. When the user types "id > 5", the
// text goes out through textEdited and returns here with tableWhereFilterChanged; by then both
// sides are equal and the field is not touched. When the clear button empties the stored filter,
// the texts differ and the field is set.
void TableDataBrowserView::refreshFilter()
{
    const QString filter = QString::fromStdString(browser_.tableWhereFilter());
    // An equal text is left alone, so typing keeps its cursor and undo.
    if (filter_->text() != filter) {
        filter_->setText(filter);
    }
    clearFilter_->setVisible(!filter.isEmpty());
}

// Ends whatever is tied to one cell: the open editor is cancelled, not committed, and the cell
// menu is closed. Called when the filter or the rows shown change, since the row being worked on
// may no longer be at that position.
void TableDataBrowserView::closeCellWork()
{
    grid_->cancelEditing();
    if (cellMenu_) {
        cellMenu_->close();
    }
}

// refreshBrowser() also runs for changes that leave the rows alone, such as a connection changing
// state, and those must not throw away what the user is typing. So the page generation, offset,
// sort column, direction and table are compared with the last set seen. Moving from offset 0 to
// 200 ends the cell work; a refresh with the same five values leaves it open.
void TableDataBrowserView::closeCellWorkWhenShownRowsChange()
{
    const StudioTableBrowser &browser = browser_;
    auto shown = std::make_tuple(browser.pageGeneration(), browser.tablePageOffset(), browser.tableSortColumn(),
                                 browser.tableSortAscending(), browser.selectedTableName());
    if (shown != shownRows_) {
        // Stored before the cell work is closed, so that a refresh set off by the closing would
        // compare equal and not close it a second time.
        shownRows_ = std::move(shown);
        closeCellWork();
    }
}

// Redraws what depends on the page: the grid, the page of the stack, the buttons and the range
// label. Cell work is ended first, while the model has not yet moved to the new page; followPage()
// comes next because later steps ask the model, for example whether the table has a key. It can
// run at any time, with or without a result.
void TableDataBrowserView::refreshBrowser()
{
    closeCellWorkWhenShownRowsChange();
    TableBrowserPageModel &page = grid_->pageModel();
    page.followPage();
    grid_->horizontalHeader()->viewport()->update();
    const StudioTableBrowser &browser = browser_;
    const auto &result = browser.tableDataResult();
    // A page in hand stays on screen while the next one loads.
    content_->setCurrentIndex(result ? 0 : browser.isLoadingTableData() ? 1 : 2);

    const auto &schema = browser.selectedTableSchema();
    const auto active = context_.activeConnection();
    // An insert names no row: a table without a key, or with a key of several columns, takes one too.
    // The listed kind decides: the client engines describe a view as they describe a table.
    const auto &object = browser.selectedObject();
    // Adding needs each of these: a schema to build the fields from, a listed object that is a
    // table, an active connection that allows writing, and a selected table that browser_ reports
    // as described. A view can pass the schema test and is stopped by its kind. Dropping one of
    // the null tests would also make the tests after it read through an empty value.
    addRow_->setVisible(schema && object && object->kind == SchemaObjectKind::table && active && !active->readOnly &&
                        browser.selectedTableIsDescribed());
    // Shown only beside a result, because without a page there are no rows to call read-only.
    readOnlyNote_->setVisible(result && !page.hasKey());
    export_->setVisible(result.has_value());

    // Without a result the count is 0, which also leaves the next button disabled below for any
    // page size above zero.
    const std::int64_t rows = result ? static_cast<std::int64_t>(result->rows.size()) : 0;
    QString label = QString::number(rows);
    // Room for the widest label of this table, so paging through it never moves the buttons beside it.
    QString widest(QString::number(browser.tablePageSize()).size(), QLatin1Char('0'));
    if (result && result->totalRowCount) {
        // The offset the page was read at, not the one a newer request is loading.
        const std::int64_t offset = browser.tablePageRequest() ? browser.tablePageRequest()->offset : 0;
        const std::int64_t total = *result->totalRowCount;
        // Rows are counted from 1 for the reader. With offset 200, 50 rows and a total of 250 the
        // label reads 201–250 / 250. An empty table gives 0–0 / 0 instead of starting at 1, and
        // the minimum keeps the last number from passing the total.
        const std::int64_t first = total == 0 ? 0 : offset + 1;
        const std::int64_t last = std::min(offset + rows, total);
        label = QStringLiteral("%1–%2 / %3").arg(first).arg(last).arg(total);
        // A total of 250 has three digits, so the widest label is taken as 000–000 / 000. The
        // label uses a monospaced font, so a zero is as wide as any other digit.
        const QString digits(QString::number(total).size(), QLatin1Char('0'));
        widest = QStringLiteral("%1–%2 / %3").arg(digits, digits, digits);
    }
    // The measured width is fractional and is rounded up, with a little added, so the last digit
    // is not cut. Small tables fall back to the fixed minimum.
    pageLabel_->setMinimumWidth(
        std::max(Roles::pageLabelMinimumWidth,
                 static_cast<int>(std::ceil(QFontMetricsF(pageLabel_->font()).horizontalAdvance(widest))) +
                     Metrics::spacing2xs));
    pageLabel_->setText(label);
    // This follows the offset browser_ holds now, while the label above uses the offset its rows
    // were read at. During a load the two can differ, and the buttons go with the newer one.
    previous_->setEnabled(browser.tablePageOffset() > 0);
    // A full page suggests more rows behind it. With a page size of 100, 100 rows enable the
    // button and 40 disable it. The total is not used because it may be unknown.
    next_->setEnabled(rows >= browser.tablePageSize());
}

// Shows the bar and its divider while something is staged and hides both otherwise. With nothing
// staged it returns before composing the text; the old summary stays in the hidden label and is
// replaced before the bar is seen again, since showing and setting happen in the same call.
void TableDataBrowserView::refreshStaged()
{
    const StagedChangeSet &staged = stagedEdits_.stagedChanges();
    const bool shown = !staged.isEmpty();
    stagedDivider_->setVisible(shown);
    stagedBar_->setVisible(shown);
    if (!shown) {
        return;
    }
    const auto count = [](std::size_t n) { return std::to_string(n); };
    stagedSummary_->setText(studioText(
        context_,
        count(staged.totalCount()) + " staged change(s) (" + count(staged.updates.size()) + " edit, " +
            count(staged.inserts.size()) + " insert, " + count(staged.deletes.size()) + " delete)",
        count(staged.totalCount()) + " bekleyen değişiklik (" + count(staged.updates.size()) + " güncelleme, " +
            count(staged.inserts.size()) + " ekleme, " + count(staged.deletes.size()) + " silme)"));
}

// Words the line at the top of the export menu from the page in hand. A first page of 100 rows
// with a total of 100 reads "All 100 matching rows" if a filter was used and "Whole table (100
// rows)" if not. With a total of 250 it reads "This page (100 of 250 rows)", and with no known
// total "This page (100 rows)".
QString TableDataBrowserView::exportScopeText() const
{
    const auto &result = browser_.tableDataResult();
    const auto &request = browser_.tablePageRequest();
    const std::string rows = std::to_string(result ? result->rows.size() : 0);
    const std::optional<std::int64_t> total = result ? result->totalRowCount : std::nullopt;
    // The order of the tests matters: total can hold a value only when there is a result, so
    // result is not read through until total has passed. An offset of 0 is required as well as
    // equal counts, because the claim is that the rows shown are the whole set.
    const bool everyRow =
        total && request && request->offset == 0 && static_cast<std::int64_t>(result->rows.size()) == *total;
    // The filter is taken from the request that read the page, not from the text field, which may
    // have been edited since without a reload.
    if (everyRow && request->filter) {
        return studioText(context_, "All " + rows + " matching rows", "Eşleşen " + rows + " satırın tümü");
    }
    if (everyRow) {
        return studioText(context_, "Whole table (" + rows + " rows)", "Tüm tablo (" + rows + " satır)");
    }
    if (total) {
        const std::string all = std::to_string(*total);
        return studioText(context_, "This page (" + rows + " of " + all + " rows)",
                          "Bu sayfa (" + all + " satırın " + rows + " tanesi)");
    }
    return studioText(context_, "This page (" + rows + " rows)", "Bu sayfa (" + rows + " satır)");
}

// Opens a menu under the export button with one item for each format. It returns without a menu
// when no page is loaded, as there would be nothing to write.
void TableDataBrowserView::showExportMenu()
{
    const auto &result = browser_.tableDataResult();
    if (!result) {
        return;
    }
    auto *menu = new QMenu(this);
    menu->setObjectName("exportPageMenu");
    // A new menu is made for each click, so each must delete itself on closing; otherwise they
    // would pile up under this view until it is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The export writes the rows shown: the menu says whether that is the whole table or one page of it.
    QAction *scope = menu->addAction(exportScopeText());
    scope->setObjectName("exportScope");
    // A disabled item serves as a line of text: it can be read but not chosen. The staged note
    // below works the same way.
    scope->setEnabled(false);
    if (!stagedEdits_.stagedChanges().isEmpty()) {
        // The rows go out as they were read: what is staged is not written anywhere until it is committed.
        QAction *staged = menu->addAction(studioText(context_, "Staged changes are not included: rows as read",
                                                     "Bekleyen değişiklikler dahil değil: satırlar okunduğu gibi"));
        staged->setObjectName("exportStagedNote");
        staged->setEnabled(false);
    }
    menu->addSeparator();
    for (const DataExportFormat format : allDataExportFormats()) {
        menu->addAction(qText(displayName(format)), this, [this, format] {
            // The page is looked up when a format is chosen, not when the menu opens. The local
            // reference above does not outlive this method, and if the page has gone by then
            // nothing is exported.
            if (const auto &page = browser_.tableDataResult()) {
                // A page is at most a few thousand rows: a copy of its own keeps it as it was asked for.
                exportResult_(std::make_shared<const QueryResult>(*page), format, browser_.selectedTableName());
            }
        });
    }
    // A pop-up, not a nested event loop.
    menu->popup(export_->mapToGlobal(QPoint(0, export_->height())));
}

// Builds the menu for one cell from what the page model allows there, so a read-only page gets a
// shorter menu than an editable one. Items capture plain row and column numbers instead of the
// index, and look the cell up again when triggered. Conditions tested while building are tested
// again at that point, because the page or the staged state may have changed in between.
void TableDataBrowserView::showContextMenu(const QModelIndex &index, const QPoint &globalPosition)
{
    // Only one cell menu is open at a time, so a second right click closes the first.
    if (cellMenu_) {
        cellMenu_->close();
    }
    TableBrowserPageModel &page = grid_->pageModel();
    auto *menu = new QMenu(this);
    menu->setObjectName("tableCellMenu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The items speak for the row clicked on this page. The menu closes when another page lands; an item
    // triggered after that anyway (by accessibility or a script, not the closed menu) does nothing rather
    // than act on the row now at that position.
    const std::uint64_t generation = browser_.pageGeneration();
    // Copied into each item that acts on the clicked row. It compares the number taken above with
    // the present one, so a menu opened on generation 7 stops working as soon as browser_ reports
    // 8.
    const auto samePage = [this, generation] { return browser_.pageGeneration() == generation; };
    // A grid column with no table column behind it has an empty name and gets no sort item.
    const std::string column = page.columnName(index.column());
    if (!column.empty()) {
        menu->addAction(studioText(context_, "Sort by " + column, column + " sütununa göre sırala"), this,
                        [this, column, samePage] {
                            if (samePage()) {
                                browser_.toggleSort(column);
                            }
                        });
    }
    const int row = index.row();
    const int gridColumn = index.column();
    if (page.flags(index) & Qt::ItemIsEditable) {
        menu->addAction(studioText(context_, "Edit Cell", "Hücreyi Düzenle"), this, [this, row, gridColumn, samePage] {
            const QModelIndex cell = grid_->model()->index(row, gridColumn);
            // Editable is tested again besides the page: the row may have been staged for deletion
            // since, for example, without a new page being loaded. The cell is made current before
            // the editor opens so that selection and editor are on the same cell.
            if (samePage() && (grid_->pageModel().flags(cell) & Qt::ItemIsEditable)) {
                grid_->setCurrentIndex(cell);
                grid_->openEditor(cell);
            }
        });
        // Typed text reads the word NULL as SQL NULL; these two say either one plainly. Bytes are never text.
        if (!page.isBinaryCell(row, gridColumn)) {
            menu->addAction(studioText(context_, "Edit as Text", "Metin Olarak Düzenle"), this,
                            [this, row, gridColumn, samePage] {
                                const QModelIndex cell = grid_->model()->index(row, gridColumn);
                                if (samePage() && (grid_->pageModel().flags(cell) & Qt::ItemIsEditable)) {
                                    grid_->setCurrentIndex(cell);
                                    grid_->openLiteralEditor(cell);
                                }
                            });
        }
        // Stages the null directly, without an editor. The grid row and column are first turned
        // into the page's own row and column, and both lookups can come back empty, so they are
        // tested before being read through.
        menu->addAction(studioText(context_, "Set NULL", "NULL Yap"), this, [this, row, gridColumn, samePage] {
            TableBrowserPageModel &shown = grid_->pageModel();
            const std::optional<QueryRowRef> clicked = shown.rowAt(row);
            const auto position = shown.pageColumn(gridColumn);
            if (samePage() && clicked && position && (shown.flags(shown.index(row, gridColumn)) & Qt::ItemIsEditable)) {
                stagedEdits_.stageCellValue(*clicked, *position, DBCellValue::null());
            }
        });
    }
    // These two items only ask stagedEdits_ to refuse. They touch no row, which is why they carry
    // no page check.
    if (page.isKeylessTable()) {
        // Offered all the same, to say why they do nothing here.
        menu->addAction(studioText(context_, "Edit Cell", "Hücreyi Düzenle"), this,
                        [this] { stagedEdits_.refuseKeylessEdit(); });
        menu->addAction(studioText(context_, "Stage row deletion", "Satır silmeyi işaretle"), this,
                        [this] { stagedEdits_.refuseKeylessEdit(); });
    }
    if (page.canEdit()) {
        const bool deleted = page.isDeleted(row);
        menu->addAction(studioText(context_, deleted ? "Undo delete" : "Stage row deletion",
                                   deleted ? "Silmeyi geri al" : "Satır silmeyi işaretle"),
                        this, [this, row, deleted, samePage] {
                            // The item does what it read when the menu opened, or nothing.
                            TableBrowserPageModel &shown = grid_->pageModel();
                            const std::optional<QueryRowRef> clicked = shown.rowAt(row);
                            // toggleDeleteRow() flips the state, so the item must be sure of the
                            // state it starts from. If the row was unmarked when the menu opened
                            // and has been marked since, "Stage row deletion" would undo the mark;
                            // comparing with the captured value makes it do nothing instead.
                            if (samePage() && shown.canEdit() && clicked && shown.isDeleted(row) == deleted) {
                                stagedEdits_.toggleDeleteRow(*clicked);
                            }
                        });
    }
    addRevertItems(*menu, row, gridColumn, samePage);
    // Each item above is conditional, so a menu can end up with none. It is deleted by hand
    // because deletion on close needs a menu that was shown and then closed.
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    // Remembered only once the menu is going to be shown, so that closeCellWork() and a staged
    // change can close it.
    cellMenu_ = menu;
    menu->popup(globalPosition);
}

// Ties each sheet to a flag of stagedEdits_ and to the signal that reports a change of that flag.
// The presenter asks whether the flag is raised, calls the build method for the content and uses
// dismiss to lower the flag. The rest of this view therefore opens or closes a sheet by setting
// the flag, without handling a dialog itself.
void TableDataBrowserView::registerSheets(StudioSheetPresenter &sheets)
{
    // The flags are read through a guard: the presenter may outlive the view model.
    const QPointer<StudioStagedEdits> edits = &stagedEdits_;
    sheets.registerSheet({.name = "stagedSQLPreviewSheet",
                          .isRaised = [edits] { return edits && edits->showStagedSQLPreviewSheet(); },
                          .build = [this](QDialog &dialog) { return buildPreviewSheet(dialog); },
                          .dismiss = [edits] { edits->setShowStagedSQLPreviewSheet(false); },
                          .fixedSize = QSize(previewSheetWidth, previewSheetHeight),
                          .owner = this},
                         &stagedEdits_, &StudioStagedEdits::stagedSQLPreviewSheetChanged);
    sheets.registerSheet({.name = "addRowSheet",
                          .isRaised = [edits] { return edits && edits->showAddRowSheet(); },
                          .build = [this](QDialog &dialog) { return buildAddRowSheet(dialog); },
                          .dismiss = [edits] { edits->setShowAddRowSheet(false); },
                          .fixedSize = QSize(addRowSheetWidth, addRowSheetHeight),
                          .owner = this},
                         &stagedEdits_, &StudioStagedEdits::addRowSheetChanged);
    // Dismissing the question counts as answering no, so closing the sheet without choosing keeps
    // the staged changes.
    sheets.registerSheet({.name = "discardQuestionSheet",
                          .isRaised = [edits] { return edits && edits->showDiscardQuestion(); },
                          .build = [this](QDialog &dialog) { return buildDiscardQuestion(dialog); },
                          .dismiss = [edits] { edits->answerDiscardQuestion(false); },
                          .fixedSize = QSize(discardQuestionSheetWidth, discardQuestionSheetHeight),
                          .owner = this},
                         &stagedEdits_, &StudioStagedEdits::discardQuestionChanged);
    // Created here and not in the constructor's body because it needs the presenter, which is
    // passed to this method and not kept as a member. It gets a callback for saving bytes, so it
    // does not have to know browser_.
    fullValue_ = new FullValueViewer(
        context_, sheets, accent_, [this](auto bytes) { browser_.saveValueToFile(std::move(bytes)); }, this);
    connect(fullValue_, &FullValueViewer::changed, this, &TableDataBrowserView::fullValueChanged);
}

// Chooses how a cell is shown in full. A blob goes to the byte sheet, and so does a NULL in a
// binary column, with size 0; both tests must come before the text one, as bytes are not text.
// Other cells open as text, and a cell with no text value opens nothing. The value shown is the
// staged one where there is one.
void TableDataBrowserView::showFullValue(const QModelIndex &index)
{
    std::optional<DBCellValue> staged;
    const TableBrowserPageModel &page = grid_->pageModel();
    const DBCellValue &shown = page.shownCell(index.row(), index.column(), staged);
    if (shown.kind() == DBCellValue::Kind::blob) {
        return showFullBytes(index, shown.blobValue()->size());
    }
    if (page.isBinaryCell(index.row(), index.column())) {
        return showFullBytes(index, 0); // NULL, entered as digits all the same
    }
    const auto text = shown.textValue();
    if (!text) {
        return;
    }
    // The sheet copies the cell from the page it was picked on; another page since means the cell is gone.
    fullValue_->show(
        page.columnName(index.column()), text->size(),
        [this, row = index.row(), column = index.column(), generation = browser_.pageGeneration()](std::string &into) {
            // Checked first, so that the row and column numbers are not used on a page they were
            // not taken from.
            if (generation != browser_.pageGeneration()) {
                return false;
            }
            std::optional<DBCellValue> shownStaged;
            const auto bytes = grid_->pageModel().shownCell(row, column, shownStaged).textValue();
            // The caller sizes the buffer from the length known when the cell was picked. If that
            // was 5000 bytes and a staged edit has since made it 12, or the other way round, the
            // copy would leave old bytes or run past the end, so a different length is refused.
            if (!bytes || bytes->size() != into.size()) {
                return false;
            }
            std::copy(bytes->begin(), bytes->end(), into.begin());
            return true;
        });
}

// Opens the byte sheet for a blob or a binary NULL and settles beforehand whether it may be
// edited. The refusal is worded here, while the rule itself comes from the page's edit rule. Two
// callbacks go with it: one stages a new value, the other fills a buffer with the present one.
// Both run later and check the page again.
void TableDataBrowserView::showFullBytes(const QModelIndex &index, std::size_t size)
{
    const TableBrowserPageModel &page = grid_->pageModel();
    FullValueViewer::ByteEditing editing;
    switch (page.editRule().bytesRefusal(page.isDeleted(index.row()), size)) {
    // With no reason to refuse, the text stays empty and the sheet carries no refusal.
    case TableEditRule::Refusal::none: break;
    case TableEditRule::Refusal::readOnly:
        editing.refusal = studioText(context_, "This connection is read-only: the value is shown, never changed.",
                                     "Bu bağlantı salt okunur: değer gösterilir, asla değiştirilmez.");
        break;
    case TableEditRule::Refusal::keyless:
        editing.refusal = studioText(context_,
                                     "This table has no primary key, so its rows cannot be told apart: the value "
                                     "is not edited here.",
                                     "Bu tablonun birincil anahtarı olmadığından satırları ayırt edilemez: değer "
                                     "burada düzenlenmez.");
        break;
    case TableEditRule::Refusal::notInFull:
        editing.refusal = studioText(context_, "Only the rows of a table shown in full are edited here.",
                                     "Burada yalnızca tam gösterilen bir tablonun satırları düzenlenir.");
        break;
    case TableEditRule::Refusal::tooLarge:
        editing.refusal = studioText(context_,
                                     "Too large to edit as hexadecimal digits (over 1 MB). Save to File gives its "
                                     "bytes; Set NULL is in the cell's menu.",
                                     "Onaltılık rakamlarla düzenlenemeyecek kadar büyük (1 MB üstü). Dosyaya Kaydet "
                                     "baytlarını verir; NULL Yap hücrenin menüsündedir.");
        break;
    }
    // One number serves both callbacks below, so staging and reading are held to the same page.
    const std::uint64_t generation = browser_.pageGeneration();
    // The row is looked up again when the change is staged: another page since means it is gone.
    editing.stage = [this, row = index.row(), column = index.column(), generation](std::optional<std::string> bytes) {
        TableBrowserPageModel &shownPage = grid_->pageModel();
        const std::optional<QueryRowRef> picked = shownPage.rowAt(row);
        const auto position = shownPage.pageColumn(column);
        // False tells the sheet that nothing was staged. Besides the page, the cell must still be
        // editable, because a deletion staged meanwhile changes that without changing the
        // generation.
        if (generation != browser_.pageGeneration() || !picked || !position ||
            !(shownPage.flags(shownPage.index(row, column)) & Qt::ItemIsEditable)) {
            return false;
        }
        // No bytes and zero bytes are different values: an absent string stages NULL, an empty
        // string stages a blob of length 0.
        const DBCellValue value = bytes ? DBCellValue::blob(DBCellValue::ByteView(
                                              reinterpret_cast<const std::uint8_t *>(bytes->data()), bytes->size()))
                                        : DBCellValue::null();
        stagedEdits_.stageCellValue(*picked, *position, value);
        return true;
    };
    // The last argument tells the sheet whether the cell is NULL. The size cannot say so, since a
    // NULL and an empty blob both have size 0.
    fullValue_->showBytes(
        page.columnName(index.column()), size,
        [this, row = index.row(), column = index.column(), generation](std::string &into) {
            if (generation != browser_.pageGeneration()) {
                return false;
            }
            std::optional<DBCellValue> shownStaged;
            const DBCellValue &shown = grid_->pageModel().shownCell(row, column, shownStaged);
            if (shown.isNull()) {
                // A NULL has no bytes to copy, so reading succeeds only into an empty buffer. A
                // cell that had 20 bytes when picked and was set to NULL since gives false, and
                // the sheet does not show a buffer that was never filled.
                return into.empty();
            }
            const auto bytes = shown.blobValue();
            // The same length rule as for text: the buffer was sized when the cell was picked, so
            // a value of another length is not copied into it.
            if (!bytes || bytes->size() != into.size()) {
                return false;
            }
            std::copy(bytes->begin(), bytes->end(), reinterpret_cast<std::uint8_t *>(into.data()));
            return true;
        },
        std::move(editing), page.shownValue(index.row(), index.column()).isNull());
}

// Asks for the script again instead of reading the text out of the sheet, so the copy is made from
// what is staged at the moment of the click. The platform is tested first, as a context may have
// none.
void TableDataBrowserView::copyPreviewSQL()
{
    if (StudioPlatform *platform = context_.platform()) {
        platform->copyToClipboard(stagedEdits_.stagedCommitPreviewSQL());
    }
    context_.showToast(context_.t("Copied SQL script", "SQL kopyalandı"), false);
}

// Builds the content of the preview sheet: the script that a commit would run, with buttons to
// copy it, close, or commit. The texts and the script are read once, while building; nothing here
// follows later changes. The content is a child of the dialog and goes with it.
QWidget *TableDataBrowserView::buildPreviewSheet(QDialog &dialog)
{
    auto *ground = new vorn::VornGroundBackground(vorn::VornProductPalette::deepIndigo, &dialog);
    auto *column = new QVBoxLayout(ground);
    column->setContentsMargins(Metrics::spacing3xl, Metrics::spacing3xl, Metrics::spacing3xl, Metrics::spacing3xl);
    column->setSpacing(Metrics::spacingXl);

    auto *header = new QHBoxLayout;
    header->setSpacing(Metrics::spacingM);
    header->addWidget(new vorn::VornSymbolLabel("doc.text.magnifyingglass", Metrics::spacing2xl, Qt::white, ground));
    header->addWidget(
        studioLabel(studioText(context_, "Staged SQL Transaction Preview", "Bekleyen SQL İşlem Önizlemesi"),
                    vorn::vornFont(vorn::VornTextStyle::headline), Qt::white, ground));
    header->addStretch(1);
    auto *copy = new vorn::VornGlassButton(studioText(context_, "Copy SQL", "SQL Kopyala"), false, ground);
    copy->setObjectName("copyStagedSQL");
    header->addWidget(copy);
    column->addLayout(header);

    // A table that cannot roll back keeps each change as it runs: said before the commit, not after.
    if (const std::string note = stagedEdits_.stagedCommitNote(); !note.empty()) {
        auto *warning = studioLabel(QString::fromStdString(note), vorn::vornFont(vorn::VornTextStyle::callout),
                                    Tokens::warning(), ground);
        warning->setObjectName("stagedCommitNote");
        warning->setWordWrap(true);
        column->addWidget(warning);
    }

    auto *script = new QPlainTextEdit(ground);
    script->setObjectName("stagedSQLScript");
    script->setReadOnly(true);
    // Set after setReadOnly(), which replaces the interaction flags with its own. In the other
    // order selecting by keyboard would be lost.
    script->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    script->setFont(vorn::vornMonospacedFont(vorn::VornTextStyle::callout));
    script->setPlainText(QString::fromStdString(stagedEdits_.stagedCommitPreviewSQL()));
    script->document()->setDocumentMargin(Metrics::spacingXl);
    script->setFrameShape(QFrame::NoFrame);
    applyScriptWell(*script);
    column->addWidget(script, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(Metrics::spacingM);
    buttons->addStretch(1);
    auto *close = new vorn::VornGlassButton(studioText(context_, "Close", "Kapat"), false, ground);
    close->setObjectName("closeStagedSQLPreview");
    buttons->addWidget(close);
    auto *commitNow = new vorn::VornPrimaryButton(studioText(context_, "Commit Now", "Şimdi Uygula"), ground);
    commitNow->setObjectName("commitStagedNow");
    buttons->addWidget(commitNow);
    column->addLayout(buttons);

    connect(copy, &QAbstractButton::clicked, this, &TableDataBrowserView::copyPreviewSQL);
    // Rejecting the dialog does not lower the flag here; that is the work of the dismiss callback
    // given in registerSheets().
    connect(close, &QAbstractButton::clicked, &dialog, &QDialog::reject);
    connect(commitNow, &QAbstractButton::clicked, this, [this] {
        // The flag goes down before the commit is requested, so the preview is no longer asked for
        // while the commit, or a question it raises, is being handled.
        stagedEdits_.setShowStagedSQLPreviewSheet(false);
        stagedEdits_.requestCommitStagedChanges();
    });
    // The script holds the first focus, so no button shows as focused until Tab reaches it.
    script->setFocus();
    return ground;
}

// Builds one input line for each column of the selected table. What the user types is kept in
// newRowValues_ under the column's name and not in the widgets, so it survives the sheet being
// built again. A field that was never touched has no entry in that map.
QWidget *TableDataBrowserView::buildAddRowSheet(QDialog &dialog)
{
    auto *ground = new vorn::VornGroundBackground(vorn::VornProductPalette::deepIndigo, &dialog);
    auto *column = new QVBoxLayout(ground);
    column->setContentsMargins(Metrics::spacing3xl, Metrics::spacing3xl, Metrics::spacing3xl, Metrics::spacing3xl);
    column->setSpacing(Metrics::spacingXl);
    const std::string table = browser_.selectedTableName().value_or("");
    auto *title =
        studioLabel(studioText(context_, "Stage New Row for '" + table + "'", "'" + table + "' İçin Yeni Satır Ekle"),
                    vorn::vornFont(vorn::VornTextStyle::headline), Qt::white, ground);
    title->setObjectName("addRowTitle");
    column->addWidget(title);

    // The schema may be missing when the sheet is built. The sheet then has a title and buttons
    // but no fields, and the stretch in the other branch keeps the buttons at the bottom.
    if (const auto &schema = browser_.selectedTableSchema()) {
        auto *scroll = new QScrollArea(ground);
        scroll->setObjectName("addRowFields");
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->viewport()->setAutoFillBackground(false);
        // The sheet's ground shows through the list.
        scroll->setStyleSheet(QStringLiteral("QScrollArea#addRowFields, QScrollArea#addRowFields > QWidget > QWidget "
                                             "{ background: transparent; }"));
        auto *fields = new QWidget(scroll);
        fields->setAutoFillBackground(false);
        auto *lines = new QVBoxLayout(fields);
        lines->setContentsMargins(QMargins());
        lines->setSpacing(Metrics::spacingM);
        for (const auto &info : schema->columns) {
            auto *line = new QHBoxLayout;
            line->setSpacing(Metrics::spacingL);
            auto *names = new QVBoxLayout;
            names->setSpacing(Metrics::spacing3xs);
            auto *name =
                studioLabel(qText(info.name), vorn::vornMonospacedFont(vorn::VornTextStyle::caption, QFont::Bold),
                            Qt::white, fields);
            name->setFixedWidth(Roles::addRowNameWidth);
            names->addWidget(name);
            // The line under the name collects the type and its limits. An integer key that takes
            // no null reads "INTEGER · PK · NOT NULL" if the schema calls the type INTEGER.
            std::string kind = info.dataType;
            if (info.isPrimaryKey) {
                kind += " · PK";
            }
            if (!info.isNullable) {
                kind += " · NOT NULL";
            }
            auto *type =
                studioLabel(qText(kind), vorn::vornFont(vorn::VornTextStyle::caption2), Tokens::textMuted(), fields);
            type->setFixedWidth(Roles::addRowNameWidth);
            names->addWidget(type);
            line->addLayout(names);
            auto *field = new QLineEdit(fields);
            field->setObjectName(QStringLiteral("addRowField_%1").arg(qText(info.name)));
            vorn::vornGlassInputField(*field, Roles::fieldRadius, Roles::fieldInset, Roles::fieldInset);
            field->setFont(vorn::vornMonospacedFont(vorn::VornTextStyle::caption));
            // The hint shows what applies when the field is left alone, with the first match
            // winning: a generated number, then the column's default, then NULL. A nullable column
            // with default 0 shows 0, not NULL. An empty hint means none of these applies. It is a
            // placeholder only and is not put in newRowValues_.
            field->setPlaceholderText(info.isAutoIncrement ? QStringLiteral("(auto)")
                                      : info.defaultValue  ? qText(*info.defaultValue)
                                      : info.isNullable    ? QStringLiteral("NULL")
                                                           : QString());
            // Puts back what was typed before the sheet was rebuilt. setText() does not fire
            // textEdited, so this does not write to the map.
            if (const auto typed = newRowValues_.find(info.name); typed != newRowValues_.end()) {
                field->setText(qText(typed->second));
            }
            const std::string key = info.name;
            // The name is copied into the handler because info refers to the schema, which may be
            // replaced while the sheet is open. Emptying a field again leaves an entry with an
            // empty string, which is not the same as a field never touched.
            connect(field, &QLineEdit::textEdited, this,
                    [this, key](const QString &text) { newRowValues_[key] = text.toStdString(); });
            line->addWidget(field, 1);
            lines->addLayout(line);
        }
        lines->addStretch(1);
        // The layout must already be on the widget when it is handed over: a scroll area does not
        // show a widget whose layout is added afterwards. The scroll area owns it from here on.
        scroll->setWidget(fields);
        column->addWidget(scroll, 1);
    } else {
        column->addStretch(1);
    }

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(Metrics::spacingM);
    buttons->addStretch(1);
    auto *cancel = new vorn::VornGlassButton(studioText(context_, "Cancel", "Vazgeç"), false, ground);
    cancel->setObjectName("cancelAddRow");
    buttons->addWidget(cancel);
    auto *stage = new vorn::VornPrimaryButton(studioText(context_, "Stage Insert", "Eklemeyi Beklemeye Al"), ground);
    stage->setObjectName("stageInsert");
    buttons->addWidget(stage);
    column->addLayout(buttons);

    connect(cancel, &QAbstractButton::clicked, &dialog, &QDialog::reject);
    connect(stage, &QAbstractButton::clicked, this, [this] {
        // The values are handed over before the flag is lowered. The map is not cleared here; the
        // Add Row button does that before it raises the sheet the next time.
        stagedEdits_.stageNewRow(newRowValues_);
        stagedEdits_.setShowAddRowSheet(false);
    });
    return ground;
}

// Asked before the staged bar's Discard drops anything: Cancel, the default, keeps every change.
QWidget *TableDataBrowserView::buildDiscardQuestion(QDialog &dialog)
{
    auto *ground = new vorn::VornGroundBackground(vorn::VornProductPalette::deepIndigo, &dialog);
    auto *column = new QVBoxLayout(ground);
    column->setContentsMargins(Metrics::spacing5xl, Metrics::spacing4xl, Metrics::spacing5xl, Metrics::spacing4xl);
    column->setSpacing(Metrics::spacingXl);
    // Makes both texts of the question wrap, as the longer language would otherwise be cut off in
    // a sheet of fixed size.
    const auto label = [ground](const QString &text, vorn::VornTextStyle style, const QColor &colour,
                                const char *name) {
        auto *shown = studioLabel(text, vorn::vornFont(style), colour, ground);
        shown->setObjectName(name);
        shown->setWordWrap(true);
        return shown;
    };
    column->addWidget(label(studioText(context_, "Discard your staged changes?", "Bekleyen değişiklikler atılsın mı?"),
                            vorn::VornTextStyle::title2, Tokens::textPrimary(), "discardQuestionTitle"));
    // The counts are read once, when the question is built, and use the same parts as the staged
    // bar: two edits, one insert and no deletion read "3 staged change(s) (2 edit, 1 insert, 0
    // delete)".
    const StagedChangeSet &staged = stagedEdits_.stagedChanges();
    const auto count = [](std::size_t n) { return std::to_string(n); };
    column->addWidget(
        label(studioText(context_,
                         count(staged.totalCount()) + " staged change(s) (" + count(staged.updates.size()) + " edit, " +
                             count(staged.inserts.size()) + " insert, " + count(staged.deletes.size()) +
                             " delete) are dropped; nothing is written to the database.",
                         count(staged.totalCount()) + " bekleyen değişiklik (" + count(staged.updates.size()) +
                             " güncelleme, " + count(staged.inserts.size()) + " ekleme, " +
                             count(staged.deletes.size()) + " silme) atılır; veritabanına hiçbir şey yazılmaz."),
              vorn::VornTextStyle::callout, Tokens::warning(), "discardQuestionSummary"));
    column->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(Metrics::spacingM);
    buttons->addStretch(1);
    auto *cancel = new vorn::VornGlassButton(studioText(context_, "Cancel", "Vazgeç"), false, ground);
    cancel->setObjectName("discardQuestionCancel");
    buttons->addWidget(cancel);
    auto *discard =
        new vorn::VornGlassButton(studioText(context_, "Discard Changes", "Değişiklikleri At"), false, ground);
    discard->setObjectName("discardQuestionDiscard");
    buttons->addWidget(discard);
    column->addLayout(buttons);
    cancel->setFocus(); // dropping work takes a deliberate choice

    // Cancel rejects the dialog, and the dismiss callback in registerSheets() turns that into the
    // answer no. Discard gives the answer yes directly, and it is the one place in this view that
    // does so.
    connect(cancel, &QAbstractButton::clicked, &dialog, &QDialog::reject);
    connect(discard, &QAbstractButton::clicked, this, [this] { stagedEdits_.answerDiscardQuestion(true); });
    return ground;
}

} // namespace vorndb
