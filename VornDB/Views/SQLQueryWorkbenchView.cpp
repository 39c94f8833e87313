/*
 * Builds the SQL workbench as one column: query tabs, toolbar, AI prompt and answer, editor, and a
 * drawer with results, history and snippets. Clicks go out as calls on the view models, whose
 * signals come back to followTabs and the refresh methods, which read the current state again and
 * redraw from it. The editor shows the active tab's own document, which also stores the cursor and
 * scroll place while another tab is shown. The result grid shares the tab's result object instead
 * of copying it. Two page orders are fixed by index: the drawer's by DrawerTab, and the results
 * area's by the Page enum in refreshResults.
 */
#include "VornDB/Views/SQLQueryWorkbenchView.h"

#include "VornDB/ViewModel/StudioAI.h"
#include "VornDB/ViewModel/StudioConnections.h"
#include "VornDB/ViewModel/StudioContext.h"
#include "VornDB/ViewModel/StudioStagedEdits.h"
#include "VornDB/ViewModel/StudioWorkbench.h"
#include "VornDB/ViewModel/StudioWorker.h"
#include "VornDB/Views/ByteFaithfulDocument.h"
#include "VornDB/Views/FullValueViewer.h"
#include "VornDB/Views/QueryResultGrid.h"
#include "VornDB/Views/QueryTabDocuments.h"
#include "VornDB/Views/StudioViewParts.h"
#include "VornDB/Views/WorkbenchLists.h"
#include "VornDBCore/DataExport/DataExportFormat.h"
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornDBCore/Session/ResultMemoryBudget.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/Text/UnicodeText.h"
#include "VornKit/UI/Glass/VornActivitySpinner.h"
#include "VornKit/UI/Glass/VornCapsuleLabel.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassInputField.h"
#include "VornKit/UI/Glass/VornGlassRoles.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornPrimaryButton.h"
#include "VornKit/UI/Glass/VornSurface.h"
#include "VornKit/UI/Glass/VornSymbolButton.h"
#include "VornKit/UI/Glass/VornSymbolLabel.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace vorndb {

using Metrics = vorn::VornGlassMetrics;
using Roles = vorn::VornGlassRoles;
using Tokens = vorn::VornGlassTokens;

namespace {

// A thin line in a border colour.
class Rule : public QWidget {
public:
    Rule(QColor color, QWidget *parent = nullptr) : QWidget(parent), color_(std::move(color))
    {
        // One pixel high and as wide as the column allows, so a layout never stretches the line
        // vertically.
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    // The temporary painter lives until the end of the statement, so painting has ended before the
    // event returns.
    void paintEvent(QPaintEvent * /*event*/) override { QPainter(this).fillRect(rect(), color_); }

private:
    QColor color_;
};

// The answer's scroll area: as tall as the answer, at most the banner's limit, then it scrolls.
class BannerScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // The height comes from asking the held widget how tall it is at the current width. The lower
    // bound of 1 also covers a widget that reports no height for a width: Qt gives -1 for it,
    // which becomes 1.
    QSize sizeHint() const override
    {
        // Before the first layout the viewport may have no width yet, so the base class's hint
        // stands in for it.
        const int width = viewport()->width() > 0 ? viewport()->width() : QScrollArea::sizeHint().width();
        const int height = widget() != nullptr ? widget()->heightForWidth(width) : 0;
        return {QScrollArea::sizeHint().width(), std::clamp(height, 1, Roles::bannerMaximumHeight)};
    }

protected:
    // A new width wraps the text into another number of lines. The layout keeps using the old size
    // hint until updateGeometry tells it to ask again.
    void resizeEvent(QResizeEvent *event) override
    {
        QScrollArea::resizeEvent(event);
        updateGeometry();
    }
};

// One query tab: its symbol, title and, with more than one tab, a close button, on a rounded chip.
class TabChip : public vorn::VornSurface {
public:
    // `closeText` names the close button; none leaves the chip without one.
    TabChip(const SQLQueryTab &tab, bool active, const QString &closeText, const QColor &accent,
            std::function<void()> activate, std::function<void()> close, QWidget *parent)
        : vorn::VornSurface(active ? vorn::vornOpacity(accent, Metrics::tintStrong) : Tokens::surface1(), radius,
                            parent),
          active_(active), activate_(std::move(activate))
    {
        // The colours are chosen from `active` once, here in the constructor; a change of the
        // active tab is shown by building new chips in rebuildTabBar, not by updating this one.
        setObjectName("queryTabChip");
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(qText(tab.title));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(Metrics::spacingL, Metrics::spacingS, Metrics::spacingL, Metrics::spacingS);
        row->setSpacing(Metrics::spacingS);
        row->addWidget(new vorn::VornSymbolLabel("terminal", Roles::inlineSymbolSide,
                                                 active ? accent : Tokens::textMuted(), this));
        auto *title = studioLabel(
            qText(tab.title), vorn::vornFont(vorn::VornTextStyle::caption, active ? QFont::DemiBold : QFont::Normal),
            active ? QColor(Qt::white) : Tokens::textSecondary(), this);
        title->setObjectName("queryTabTitle");
        row->addWidget(title);
        if (!closeText.isEmpty()) {
            auto *closer = new vorn::VornSymbolButton(QStringLiteral("xmark"), 8.5, Tokens::textMuted(), 2, this);
            closer->setObjectName("queryTabClose");
            closer->setToolTip(closeText);
            // The tooltip is the same on each chip, so the accessible name adds the tab's title to
            // tell the close buttons apart when they are read aloud.
            closer->setAccessibleName(closeText + QStringLiteral(": ") + qText(tab.title));
            // The close action is moved into the connection and lives as long as it does; only the
            // activate action is kept as a member, because the chip's own event handlers call it.
            connect(closer, &QAbstractButton::clicked, this, std::move(close));
            row->addWidget(closer);
        }
    }
    bool isActive() const { return active_; }

protected:
    // The surface paints first, so the focus ring lies over its fill and is not covered by it.
    void paintEvent(QPaintEvent *event) override
    {
        vorn::VornSurface::paintEvent(event);
        if (hasFocus()) {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), radius, radius);
            painter.setPen(QPen(Metrics::focusRing(), Metrics::focusRingWidth));
            painter.drawPath(shape);
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The chip acts on release, and only if the pointer is still over it: pressing and then
        // dragging off the chip cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            activate_();
        }
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Space) {
            // Activating a tab can lead to followTabs, which rebuilds the bar and discards this
            // chip, so nothing of the chip is used after the call.
            activate_();
            return;
        }
        // Other keys go to the base class, which ignores them, so they travel on to the parent
        // widgets.
        QWidget::keyPressEvent(event);
    }

private:
    // Static, because the constructor passes it to the base class before any member of the chip
    // exists.
    static constexpr qreal radius = Roles::compactRowRadius;
    bool active_;
    std::function<void()> activate_;
};

// Native text follows the platform's own way of writing keys: Ctrl with T reads "Ctrl+T" on most
// desktops and as key symbols on macOS.
QString shortcutText(QKeySequence keys)
{
    return keys.toString(QKeySequence::NativeText);
}

// Rounds to one digit after the point, so 12.34 gives "12.3" and 0.04 gives "0.0".
QString oneDecimal(double value)
{
    // QString::number writes a point in every locale.
    return QString::number(value, 'f', 1);
}

} // namespace

// The editor: Ctrl+Return belongs to the menu's Run and never breaks the line.
class SQLQueryWorkbenchView::Editor : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    // Dropped files belong to the window's drop handler, which opens the ones it knows; their paths are
    // never typed into the text.
    bool canInsertFromMimeData(const QMimeData *source) const override
    {
        // Data that carries URLs is refused even when it carries text too, so the editor turns the
        // drag down and a parent widget can take it.
        return !source->hasUrls() && QPlainTextEdit::canInsertFromMimeData(source);
    }
    void insertFromMimeData(const QMimeData *source) override
    {
        // The test is repeated here because a paste also ends in this method: pasting files copied
        // in a file manager inserts nothing, rather than their paths.
        if (!source->hasUrls()) {
            QPlainTextEdit::insertFromMimeData(source);
        }
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Qt reports the main key as Key_Return and the keypad's as Key_Enter, so both have to be
        // tested.
        const bool lineEnd = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // Tested before Shift, so Ctrl+Shift+Return is also passed on. Ignoring the event without
        // calling the base class keeps the line unbroken and lets the key travel to the parents.
        if (lineEnd && event->modifiers().testFlag(Qt::ControlModifier)) {
            event->ignore();
            return;
        }
        // Shift+Return breaks the line as Return does: the editor's own soft break (U+2028) is no line
        // end to a database.
        if (lineEnd && event->modifiers().testFlag(Qt::ShiftModifier)) {
            // A copy of the event with only Shift taken out. The other modifiers, the text and the
            // repeat state stay, so a held key goes on breaking lines, and Shift+Enter on the
            // keypad keeps its keypad flag.
            QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier, event->text(),
                            event->isAutoRepeat(), static_cast<quint16>(event->count()));
            QPlainTextEdit::keyPressEvent(&plain);
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
};

// The view models and the documents are held by reference and must outlive the view. `sheets` and
// `saveValue` are not kept here but handed to the full value viewer. The accent is moved into
// accent_, so the body reads the member and not the parameter.
SQLQueryWorkbenchView::SQLQueryWorkbenchView(StudioContext &context, StudioConnections &connections,
                                             StudioWorkbench &workbench, StudioStagedEdits &stagedEdits, StudioAI &ai,
                                             ResultExport exportResult, StudioSheetPresenter &sheets,
                                             SaveValue saveValue, QueryTabDocuments &documents, QColor accent,
                                             QWidget *parent)
    : QWidget(parent), context_(context), connections_(connections), workbench_(workbench), stagedEdits_(stagedEdits),
      ai_(ai), exportResult_(std::move(exportResult)), documents_(documents), accent_(std::move(accent))
{
    setObjectName("sqlWorkbench");
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(QMargins());
    column->setSpacing(Metrics::spacingNone);

    tabBar_ = new vorn::VornSurface(vorn::vornOpacity(Qt::black, Roles::tabBarShade), 0, this);
    tabBar_->setObjectName("queryTabBar");
    auto *tabRow = new QHBoxLayout(tabBar_);
    tabRow->setContentsMargins(Metrics::spacingL, Metrics::spacingS, Metrics::spacingL, Metrics::spacingS);
    tabRow->setSpacing(Metrics::spacingXs);
    column->addWidget(tabBar_);
    column->addWidget(new Rule(Tokens::borderSubtle(), this));
    column->addWidget(makeToolbar());
    column->addWidget(new Rule(Tokens::borderSubtle(), this));
    column->addWidget(makeAIBar());
    column->addWidget(new Rule(Tokens::borderSubtle(), this));
    column->addWidget(makeBanner());
    // Kept as a member, unlike the other rules, because refreshAI hides it with the banner;
    // otherwise two lines would meet where the banner was.
    bannerDivider_ = new Rule(Tokens::borderSubtle(), this);
    column->addWidget(bannerDivider_);

    editorBand_ = new vorn::VornSurface(vorn::vornOpacity(Qt::black, Roles::codeEditorShade), 0, this);
    auto *editorBox = new QVBoxLayout(editorBand_);
    editorBox->setContentsMargins(Metrics::spacingL, Metrics::spacingL, Metrics::spacingL, Metrics::spacingL);
    editor_ = new Editor(editorBand_);
    editor_->setObjectName("sqlEditor");
    editor_->setFrameShape(QFrame::NoFrame);
    editor_->setFont(QueryTabDocuments::editorFont());
    editor_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The Tab key types a tab into the script instead of moving the focus to the next widget.
    editor_->setTabChangesFocus(false);
    QPalette editorPalette = editor_->palette();
    // The editor paints no ground of its own, so the shade of the band behind it shows through.
    // The palette, the viewport and the widget attribute each have a part in that.
    editorPalette.setColor(QPalette::Base, Qt::transparent);
    editorPalette.setColor(QPalette::Text, Qt::white);
    editor_->setPalette(editorPalette);
    editor_->viewport()->setAutoFillBackground(false);
    editor_->setAttribute(Qt::WA_TranslucentBackground);
    editorBox->addWidget(editor_);
    editorBand_->setMinimumHeight(Roles::codeEditorMinimumHeight);
    editorBand_->setMaximumHeight(Roles::codeEditorMaximumHeight);
    // The editor gets one share of the free height against the drawer's two, within the band's
    // minimum and maximum height.
    column->addWidget(editorBand_, 1);
    column->addWidget(new Rule(Tokens::borderStrong(), this));
    column->addWidget(makeDrawerHeader());
    column->addWidget(new Rule(Tokens::borderSubtle(), this));

    // setDrawerTab uses the enum's value as the page index, so the pages have to be added in the
    // order of DrawerTab: results, history, snippets.
    drawer_ = new QStackedWidget(this);
    drawer_->setObjectName("workbenchDrawer");
    drawer_->addWidget(makeResultsArea());
    historyList_ = new WorkbenchListView(context_, workbench_, WorkbenchListModel::Kind::history, drawer_);
    historyList_->setObjectName("historyList");
    snippetsList_ = new WorkbenchListView(context_, workbench_, WorkbenchListModel::Kind::snippets, drawer_);
    snippetsList_->setObjectName("snippetsList");
    // An empty list says what fills it, over the list's own area.
    snippetsEmpty_ = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::caption), Tokens::textMuted(),
                                 snippetsList_->viewport());
    snippetsEmpty_->setObjectName("snippetsEmptyState");
    snippetsEmpty_->setAlignment(Qt::AlignCenter);
    snippetsEmpty_->setWordWrap(true);
    // The label sits in a layout on the list's viewport, so it follows the list's size and is
    // centred over the place where rows would be.
    auto *emptyLayout = new QVBoxLayout(snippetsList_->viewport());
    emptyLayout->setContentsMargins(Metrics::spacing5xl, Metrics::spacing5xl, Metrics::spacing5xl, Metrics::spacing5xl);
    emptyLayout->addWidget(snippetsEmpty_);
    snippetsEmpty_->setVisible(snippetsList_->listModel().rowCount() == 0);
    drawer_->addWidget(historyList_);
    drawer_->addWidget(snippetsList_);
    column->addWidget(drawer_, 2);
    makeSnippetPopover();

    connect(historyList_, &WorkbenchListView::used, this, [this](int row) {
        const auto &history = workbench_.history();
        // The row is checked against the list as it is now. A negative row is caught by the same
        // test: -1 cast to an unsigned size is larger than any list.
        if (static_cast<std::size_t>(row) < history.size()) {
            loadSQL(history[static_cast<std::size_t>(row)].sql);
        }
    });
    connect(snippetsList_, &WorkbenchListView::used, this, [this](int row) {
        const auto &snippets = workbench_.snippets();
        if (static_cast<std::size_t>(row) < snippets.size()) {
            loadSQL(snippets[static_cast<std::size_t>(row)].sql);
        }
    });
    connect(snippetsList_, &WorkbenchListView::removed, this, [this](int row) {
        const auto &snippets = workbench_.snippets();
        if (static_cast<std::size_t>(row) < snippets.size()) {
            // Copied out first, so the snippet passed to the deletion does not refer into the very
            // list the deletion is to change.
            const SavedSQLSnippet doomed = snippets[static_cast<std::size_t>(row)];
            workbench_.deleteSnippet(doomed);
        }
    });
    connect(&workbench_, &StudioWorkbench::queryTabsChanged, this, &SQLQueryWorkbenchView::followTabs);
    // The toolbar rates only the active tab's text, so edits to the others need no refresh;
    // followTabs refreshes it when another tab becomes active.
    connect(&workbench_, &StudioWorkbench::queryTabSQLChanged, this, [this](const UUID &id) {
        if (id == workbench_.activeQueryTabID()) {
            refreshToolbar();
        }
    });
    connect(&workbench_, &StudioWorkbench::liveSafetyChanged, this, [this](const UUID &id) {
        if (id == workbench_.activeQueryTabID()) {
            refreshToolbar();
        }
    });
    connect(&workbench_, &StudioWorkbench::historyChanged, this, [this] {
        // Besides the rows, the drawer header must be refreshed, since its button shows the number
        // of entries.
        historyList_->listModel().reload();
        refreshDrawerHeader();
    });
    connect(&workbench_, &StudioWorkbench::snippetsChanged, this, [this] {
        snippetsList_->listModel().reload();
        snippetsEmpty_->setVisible(snippetsList_->listModel().rowCount() == 0);
        refreshDrawerHeader();
    });
    connect(&ai_, &StudioAI::aiChanged, this, &SQLQueryWorkbenchView::refreshAI);
    connect(&ai_, &StudioAI::aiPromptTextChanged, this, &SQLQueryWorkbenchView::refreshAI);
    connect(&connections_, &StudioConnections::connectionStateChanged, this, &SQLQueryWorkbenchView::refreshToolbar);
    connect(&context_, &StudioContext::settingsChanged, this, &SQLQueryWorkbenchView::retranslate);
    // Any other pick, or a clearing, ends the grid's own and one still being copied.
    connect(&stagedEdits_, &StudioStagedEdits::selectedCellChanged, this, [this] {
        // This also runs when the grid's own pick sets the cell. pickCell therefore sets the flag
        // after that call, not before it.
        gridPickShown_ = false;
        // Raising the number makes the pick a worker is still copying out of date, so its late
        // outcome cannot replace the newer selection.
        ++gridPicks_;
    });
    fullValue_ = new FullValueViewer(context_, sheets, accent_, std::move(saveValue), this);
    connect(grid_, &QueryResultView::picked, this, &SQLQueryWorkbenchView::pickCell);
    connect(grid_, &QueryResultView::fullValueRequested, this, &SQLQueryWorkbenchView::showFullValue);
    // These three calls give the widgets their first texts and states. They come last because
    // retranslate and the refresh methods use widgets from each of the sections built above, the
    // popover included.
    retranslate();
    followTabs();
    refreshAI();
}

SQLQueryWorkbenchView::~SQLQueryWorkbenchView()
{
    // The popover may still be open, with the view installed as a filter on the whole application.
    qApp->removeEventFilter(this);
    // The child widgets are deleted by the base destructor, after this class's own members are
    // gone, so a signal from the editor must not reach the view by then.
    disconnect(editor_, nullptr, this, nullptr);
    // The tab's document outlives the view: it keeps where the editor stood for the next view. The editor
    // keeps it until it goes, so the document's layout forgets the editor as it goes.
    keepEditorPlace();
    // The handlers connected to the document use editor_, which does not outlive the view, while
    // the document does.
    if (shownDocument_ != nullptr) {
        disconnect(shownDocument_, nullptr, this, nullptr);
    }
}

// The buttons are made without text here; retranslate fills them in, so a change of language needs
// no rebuilding. The band is returned for the constructor to place in the column.
QWidget *SQLQueryWorkbenchView::makeToolbar()
{
    auto *band = new vorn::VornSurface(vorn::vornOpacity(Qt::black, Roles::toolbarShade), 0, this);
    band->setObjectName("editorToolbar");
    auto *row = new QHBoxLayout(band);
    row->setContentsMargins(Metrics::spacingXl, Roles::toolbarInsetY, Metrics::spacingXl, Roles::toolbarInsetY);
    row->setSpacing(Metrics::spacingM);
    runButton_ = new vorn::VornPrimaryButton(QString(), band);
    runButton_->setObjectName("runButton");
    runButton_->setSymbol(QStringLiteral("play.fill"));
    // The view does not run anything itself: it only asks the workbench, which sets the tab's
    // isExecuting, and the refresh methods read that.
    connect(runButton_, &QAbstractButton::clicked, this, [this] { workbench_.requestRunActiveSQL(); });
    row->addWidget(runButton_);
    formatButton_ = new vorn::VornGlassButton(QString(), false, band);
    formatButton_->setObjectName("formatButton");
    formatButton_->setSymbol(QStringLiteral("text.alignleft"));
    connect(formatButton_, &QAbstractButton::clicked, this, [this] { workbench_.formatActiveSQL(); });
    row->addWidget(formatButton_);
    snippetButton_ = new vorn::VornGlassButton(QString(), false, band);
    snippetButton_->setObjectName("saveSnippetButton");
    snippetButton_->setSymbol(QStringLiteral("bookmark"));
    connect(snippetButton_, &QAbstractButton::clicked, this, &SQLQueryWorkbenchView::openSnippetPopover);
    row->addWidget(snippetButton_);
    // The stretch keeps the buttons at the left and pushes the badge and the timing to the right
    // edge.
    row->addStretch(1);
    badge_ = new vorn::VornCapsuleLabel(band);
    badge_->setObjectName("safetyBadge");
    row->addWidget(badge_);
    timing_ =
        studioLabel(QString(), vorn::vornMonospacedFont(vorn::VornTextStyle::caption), Tokens::textSecondary(), band);
    timing_->setObjectName("resultTiming");
    row->addWidget(timing_);
    return band;
}

QWidget *SQLQueryWorkbenchView::makeAIBar()
{
    auto *band = new vorn::VornSurface(vorn::vornOpacity(accent_, Roles::accentBandTint), 0, this);
    band->setObjectName("aiAssistantBar");
    auto *row = new QHBoxLayout(band);
    row->setContentsMargins(Metrics::spacingXl, Metrics::spacingS, Metrics::spacingXl, Metrics::spacingS);
    row->setSpacing(Metrics::spacingM);
    row->addWidget(new vorn::VornSymbolLabel("sparkles", Roles::titleSymbolSide, accent_, band));
    prompt_ = new QLineEdit(band);
    prompt_->setObjectName("aiPromptField");
    prompt_->setFrame(false);
    prompt_->setFont(vorn::vornFont(vorn::VornTextStyle::caption));
    QPalette palette = prompt_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::PlaceholderText, Tokens::textMuted());
    prompt_->setPalette(palette);
    // textEdited is sent for the user's typing only, not for setText, so the text refreshAI puts
    // into the field is not written back to the model.
    connect(prompt_, &QLineEdit::textEdited, this,
            [this](const QString &text) { ai_.setAIPromptText(text.toStdString()); });
    connect(prompt_, &QLineEdit::returnPressed, this, [this] { ai_.runAIGenerateSQL(); });
    row->addWidget(prompt_, 1);
    aiSpinner_ = new vorn::VornActivitySpinner(Tokens::textSecondary(), Roles::spinnerSide, band);
    aiSpinner_->setObjectName("aiSpinner");
    row->addWidget(aiSpinner_);
    // Makes one button of the row and adds it at once, so the order of the calls below is the
    // order on screen. The lambda holds locals by reference and is used only within this method.
    const auto button = [&](const char *name, bool semibold, auto action) {
        auto *made = new vorn::VornGlassButton(QString(), false, band);
        made->setObjectName(name);
        made->setFont(vorn::vornFont(vorn::VornTextStyle::caption, semibold ? QFont::DemiBold : QFont::Normal));
        connect(made, &QAbstractButton::clicked, this, action);
        row->addWidget(made);
        return made;
    };
    generateButton_ = button("aiGenerateButton", true, [this] { ai_.runAIGenerateSQL(); });
    explainButton_ = button("aiExplainButton", false, [this] { ai_.runAIExplainSQL(); });
    indexesButton_ = button("aiIndexesButton", false, [this] { ai_.runAIRecommendIndexes(); });
    return band;
}

QWidget *SQLQueryWorkbenchView::makeBanner()
{
    banner_ = new vorn::VornSurface(vorn::vornOpacity(Qt::black, Metrics::shadeOpacity), 0, this);
    banner_->setObjectName("aiResponseBanner");
    auto *row = new QHBoxLayout(banner_);
    row->setContentsMargins(Metrics::spacingXl, Metrics::spacingM, Metrics::spacingXl, Metrics::spacingM);
    row->setSpacing(Metrics::spacingL);
    row->addWidget(new vorn::VornSymbolLabel("sparkles", Roles::sectionSymbolSide, accent_, banner_), 0, Qt::AlignTop);
    // The fixed vertical policy makes the size hint the banner's actual height, which is how
    // BannerScroll lets the banner grow with the answer. Without a horizontal bar, long lines have
    // to wrap.
    auto *scroll = new BannerScroll(banner_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    bannerText_ = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::caption), Tokens::textPrimary());
    bannerText_->setObjectName("aiResponseText");
    bannerText_->setWordWrap(true);
    // Plain text shows any markup in the answer as it was written, instead of rendering it.
    bannerText_->setTextFormat(Qt::PlainText);
    bannerText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    bannerText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The label was made without a parent; the scroll area takes ownership of it here.
    scroll->setWidget(bannerText_);
    bannerText_->setAutoFillBackground(false); // the scroll area turned it on
    row->addWidget(scroll, 1);
    auto *close = new vorn::VornSymbolButton(QStringLiteral("xmark"), 9, Tokens::textMuted(), 3, banner_);
    close->setObjectName("aiResponseClose");
    bannerClose_ = close;
    // The banner is not hidden here. The answer is cleared in the model, and refreshAI hides the
    // banner when it finds no text there.
    connect(close, &QAbstractButton::clicked, this, [this] { ai_.setAIResponseText(std::nullopt); });
    row->addWidget(close, 0, Qt::AlignTop);
    return banner_;
}

QWidget *SQLQueryWorkbenchView::makeDrawerHeader()
{
    auto *band = new vorn::VornSurface(vorn::vornOpacity(Qt::black, Roles::sectionHeaderShade), 0, this);
    band->setObjectName("drawerHeader");
    auto *row = new QHBoxLayout(band);
    row->setContentsMargins(Metrics::spacingXl, Metrics::spacingS, Metrics::spacingXl, Metrics::spacingS);
    row->setSpacing(Metrics::spacingM);
    // `tab` is captured by value, since the connection outlives this call, while the outer
    // lambda's references are used only during it.
    const auto tabButton = [&](const char *name, DrawerTab tab) {
        auto *button = new vorn::VornGlassButton(QString(), false, band);
        button->setObjectName(name);
        button->setFont(vorn::vornFont(vorn::VornTextStyle::caption, QFont::DemiBold));
        connect(button, &QAbstractButton::clicked, this, [this, tab] { setDrawerTab(tab); });
        row->addWidget(button);
        return button;
    };
    resultsTabButton_ = tabButton("resultsTabButton", DrawerTab::results);
    historyTabButton_ = tabButton("historyTabButton", DrawerTab::history);
    snippetsTabButton_ = tabButton("snippetsTabButton", DrawerTab::snippets);
    row->addStretch(1);
    exportButton_ = new vorn::VornGlassButton(QString(), false, band);
    exportButton_->setObjectName("exportButton");
    exportButton_->setSymbol(QStringLiteral("square.and.arrow.up"));
    exportButton_->setFont(vorn::vornFont(vorn::VornTextStyle::caption));
    auto *menu = new QMenu(exportButton_);
    menu->setObjectName("exportMenu");
    for (const DataExportFormat format : allDataExportFormats()) {
        QAction *action = menu->addAction(qText(displayName(format)));
        action->setObjectName(QStringLiteral("export-") + qText(rawValue(format)));
        connect(action, &QAction::triggered, this, [this, format] {
            // The tab is looked up when a format is chosen, not when the menu is built, so the
            // export takes the result of the tab that is active then. The tab may be gone or have
            // no result by that time, hence the test.
            const SQLQueryTab *tab = workbench_.currentQueryTab();
            if (tab != nullptr && tab->result) {
                // The callback receives the shared result itself, so the rows are not copied for
                // the export.
                exportResult_(tab->result, format, std::nullopt);
            }
        });
    }
    // Opened without a nested event loop: the menu reports through its actions.
    connect(exportButton_, &QAbstractButton::clicked, this,
            [this, menu] { menu->popup(exportButton_->mapToGlobal(QPoint(0, exportButton_->height()))); });
    row->addWidget(exportButton_);
    return band;
}

// Adds the pages in the order of the Page enum in refreshResults: hint, executing, error, grid,
// summary, blank. A page inserted in between has to be inserted in the enum at the same place.
QWidget *SQLQueryWorkbenchView::makeResultsArea()
{
    results_ = new QStackedWidget(this);
    results_->setObjectName("resultsArea");
    // Puts a label on a page of its own between two stretches, which keeps it in the middle of the
    // height, and adds the page to the results area.
    const auto centred = [this](QLabel *label) {
        auto *page = new QWidget(results_);
        auto *box = new QVBoxLayout(page);
        box->addStretch(1);
        box->addWidget(label);
        box->addStretch(1);
        label->setParent(page);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        results_->addWidget(page);
        return page;
    };
    hint_ = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::caption), Tokens::textMuted());
    hint_->setObjectName("resultsHint");
    centred(hint_);

    executing_ = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::caption), Tokens::textSecondary());
    executing_->setObjectName("resultsExecuting");
    QWidget *running = centred(executing_);
    auto *spinner = new vorn::VornActivitySpinner(Tokens::textSecondary(), Roles::runningSpinnerSide, running);
    spinner->setObjectName("resultsSpinner");
    // The page's layout holds stretch, label, stretch at 0, 1 and 2. Inserting at 1 puts the
    // spinner between the first stretch and the label, so both stay centred as a pair.
    static_cast<QVBoxLayout *>(running->layout())->insertWidget(1, spinner, 0, Qt::AlignHCenter);

    auto *errorScroll = new QScrollArea(results_);
    errorScroll->setFrameShape(QFrame::NoFrame);
    errorScroll->setWidgetResizable(true);
    errorScroll->viewport()->setAutoFillBackground(false);
    // Made without a parent because the scroll area takes ownership of it in setWidget.
    auto *errorPage = new QWidget;
    auto *errorRow = new QHBoxLayout(errorPage);
    errorRow->setContentsMargins(Metrics::spacing2xl, Metrics::spacing2xl, Metrics::spacing2xl, Metrics::spacing2xl);
    errorRow->setSpacing(Metrics::spacingM);
    errorRow->addWidget(
        new vorn::VornSymbolLabel("xmark.octagon.fill", Roles::resultErrorSymbolSide, Tokens::danger(), errorPage), 0,
        Qt::AlignTop);
    error_ =
        studioLabel(QString(), vorn::vornMonospacedFont(vorn::VornTextStyle::caption), Tokens::danger(), errorPage);
    error_->setObjectName("resultsError");
    error_->setWordWrap(true);
    // A database's message can hold characters that look like markup, such as < and >; as plain
    // text they are shown unchanged.
    error_->setTextFormat(Qt::PlainText);
    error_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    errorRow->addWidget(error_, 1);
    errorScroll->setWidget(errorPage);
    errorPage->setAutoFillBackground(false); // the scroll area turned it on
    results_->addWidget(errorScroll);

    auto *gridPage = new QWidget(results_);
    auto *gridBox = new QVBoxLayout(gridPage);
    gridBox->setContentsMargins(QMargins());
    gridBox->setSpacing(Metrics::spacingNone);
    // The note shares the page with the grid and sits above it, so it can be shown or hidden
    // without changing the page index.
    budgetNote_ = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::caption), Tokens::warning(), gridPage);
    budgetNote_->setObjectName("resultsBudgetNote");
    budgetNote_->setWordWrap(true);
    budgetNote_->setContentsMargins(Metrics::spacingXl, Metrics::spacingS, Metrics::spacingXl, Metrics::spacingS);
    gridBox->addWidget(budgetNote_);
    grid_ = new QueryResultView(gridPage);
    grid_->setObjectName("resultGrid");
    gridBox->addWidget(grid_, 1);
    results_->addWidget(gridPage);

    summary_ = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::callout), Qt::white);
    summary_->setObjectName("statementSummary");
    QWidget *done = centred(summary_);
    auto *check =
        new vorn::VornSymbolLabel("checkmark.circle.fill", Roles::resultDoneSymbolSide, Tokens::success(), done);
    // The same insertion as for the spinner: the check mark lands above the summary text.
    static_cast<QVBoxLayout *>(done->layout())->insertWidget(1, check, 0, Qt::AlignHCenter);
    results_->addWidget(new QWidget(results_)); // without an active tab
    return results_;
}

void SQLQueryWorkbenchView::makeSnippetPopover()
{
    // Drawn inside the window, so a picture of the window shows it; a click elsewhere or Escape closes it.
    // Opaque, so the bands under it do not show through.
    auto *card = new vorn::VornSurface(Roles::opaqueGround(), Metrics::radiusXl, this);
    card->setBorder(Tokens::borderStrong());
    // The card is a child of the view but is not added to the column, so it floats over the bands
    // and has to be sized and placed by hand.
    popover_ = card;
    popover_->setObjectName("saveSnippetPopover");
    auto *box = new QVBoxLayout(popover_);
    box->setContentsMargins(Metrics::spacing2xl, Metrics::spacing2xl, Metrics::spacing2xl, Metrics::spacing2xl);
    box->setSpacing(Metrics::spacingL);
    popoverTitle_ = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::headline), Qt::white, popover_);
    box->addWidget(popoverTitle_);
    popoverField_ = new QLineEdit(popover_);
    popoverField_->setObjectName("snippetTitleField");
    popoverField_->setFixedWidth(Roles::popoverFieldWidth);
    vorn::vornGlassInputField(*popoverField_);
    box->addWidget(popoverField_);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    popoverSave_ = new vorn::VornPrimaryButton(QString(), popover_);
    popoverSave_->setObjectName("snippetSaveButton");
    // Only the title comes from the popover; the workbench takes the SQL from the active tab at
    // this moment. The field is read before the popover closes.
    connect(popoverSave_, &QAbstractButton::clicked, this, [this] {
        workbench_.saveActiveSQLAsSnippet(popoverField_->text().toStdString());
        closeSnippetPopover();
    });
    row->addWidget(popoverSave_);
    box->addLayout(row);
    // Hidden explicitly, so showing the view does not show the card as well, as Qt would do with
    // an ordinary child.
    popover_->hide();
}

// Sets the fixed texts again in the context's current language, then runs the refresh methods that
// compose the others. It runs once from the constructor and again after each change of the
// settings, so it must not depend on being the first call.
void SQLQueryWorkbenchView::retranslate()
{
    runButton_->setText(studioText(context_, "Run (", "Çalıştır (") +
                        shortcutText(QKeySequence(Qt::CTRL | Qt::Key_Return)) + QStringLiteral(")"));
    formatButton_->setText(studioText(context_, "Format", "Biçimlendir"));
    snippetButton_->setText(studioText(context_, "Save Snippet", "Şablon Kaydet"));
    generateButton_->setText(studioText(context_, "Generate SQL", "SQL Üret"));
    explainButton_->setText(studioText(context_, "Explain", "Açıkla"));
    indexesButton_->setText(studioText(context_, "Indexes", "İndeksler"));
    exportButton_->setText(studioText(context_, "Export", "Dışa Aktar"));
    const QString run = shortcutText(QKeySequence(Qt::CTRL | Qt::Key_Return));
    // The translation takes standard strings, so the shortcut is converted to UTF-8, joined into
    // both sentences and turned back into a QString.
    hint_->setText(QString::fromStdString(
        context_.t("Press " + run.toStdString() + " or click Run to execute SQL.",
                   "SQL çalıştırmak için " + run.toStdString() + " tuşuna basın veya Çalıştır'a tıklayın.")));
    executing_->setText(studioText(context_, "Executing query…", "Sorgu çalıştırılıyor…"));
    popoverTitle_->setText(studioText(context_, "Save SQL Snippet", "SQL Şablonu Kaydet"));
    popoverField_->setPlaceholderText(studioText(context_, "Snippet name", "Şablon adı"));
    prompt_->setPlaceholderText(studioText(context_,
                                           "Ask VornMind AI: e.g. 'Top 5 customers by completed order revenue'",
                                           "VornMind AI'a sor: örn. 'Tamamlanan sipariş gelirine göre ilk 5 müşteri'"));
    bannerClose_->setToolTip(studioText(context_, "Close", "Kapat"));
    bannerClose_->setAccessibleName(bannerClose_->toolTip());
    popoverSave_->setText(studioText(context_, "Save", "Kaydet"));
    snippetsEmpty_->setText(studioText(context_, "No saved snippets yet. Save an editor's SQL with Save Snippet.",
                                       "Henüz kayıtlı şablon yok. Düzenleyicideki SQL'i Şablon Kaydet ile saklayın."));
    // The chips carry translated tooltips and accessible names that are set only when they are
    // made, so the bar is built anew.
    rebuildTabBar();
    refreshToolbar();
    refreshDrawerHeader();
    refreshResults();
    // The lists are only asked to repaint; their rows are not loaded again.
    historyList_->viewport()->update();
    snippetsList_->viewport()->update();
}

// Empties the bar and builds it again from the workbench's tabs, so no chip ever has to be matched
// to a tab that was renamed, moved or closed.
void SQLQueryWorkbenchView::rebuildTabBar()
{
    auto *row = static_cast<QHBoxLayout *>(tabBar_->layout());
    // takeAt removes the item from the layout and leaves it to the caller, so the item is deleted
    // here. Its widget is separate and goes to discardWidget, since it may be the chip whose click
    // led here. The stretch at the end has no widget.
    while (QLayoutItem *item = row->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            discardWidget(widget);
        }
        delete item;
    }
    const auto &tabs = workbench_.queryTabs();
    for (const SQLQueryTab &tab : tabs) {
        // The id is copied because the chip's actions run long after this loop, when a reference
        // into the tab list may no longer hold.
        const UUID id = tab.id;
        // With a single tab the close text is empty, and TabChip then makes no close button: the
        // last tab cannot be closed from the bar.
        row->addWidget(new TabChip(
            tab, id == workbench_.activeQueryTabID(),
            tabs.size() > 1 ? studioText(context_, "Close Tab", "Sekmeyi Kapat") : QString(), accent_,
            [this, id] { workbench_.setActiveQueryTabID(id); }, [this, id] { workbench_.closeQueryTab(id); }, tabBar_));
    }
    auto *add = new vorn::VornGlassButton(QStringLiteral("+"), false, tabBar_);
    add->setObjectName("newQueryTabButton");
    add->setFont(vorn::vornFont(vorn::VornTextStyle::caption));
    const QString keys = shortcutText(QKeySequence(Qt::CTRL | Qt::Key_T));
    add->setToolTip(studioText(context_, "New SQL Tab (", "Yeni SQL Sekmesi (") + keys + QStringLiteral(")"));
    add->setAccessibleName(add->toolTip());
    connect(add, &QAbstractButton::clicked, this, [this] { workbench_.addQueryTab(std::nullopt, std::string()); });
    row->addWidget(add);
    // The stretch takes the remaining width, so the chips keep their natural size at the left.
    row->addStretch(1);
}

void SQLQueryWorkbenchView::keepEditorPlace()
{
    // Each document remembers where its editor stood, for the next time it is shown.
    if (shownDocument_ != nullptr) {
        QTextDocument *left = shownDocument_->document();
        // Anchor and position are stored separately to keep a selection and its direction: one
        // dragged from 20 back to 5 has its anchor at 20 and its position at 5. followTabs reads
        // the same three property names.
        const QTextCursor cursor = editor_->textCursor();
        left->setProperty("vornAnchor", cursor.anchor());
        left->setProperty("vornPosition", cursor.position());
        left->setProperty("vornScroll", editor_->verticalScrollBar()->value());
    }
}

// Brings the editor in line with the workbench's tabs. shownTab_ and shownDocument_ are set and
// cleared together, so a set tab id means there is a document to disconnect.
void SQLQueryWorkbenchView::followTabs()
{
    if (shownTab_ && workbench_.tab(*shownTab_) == nullptr) { // closed: its document goes
        disconnect(shownDocument_, nullptr, this, nullptr);
        // With a null document the editor makes an empty one of its own, so it does not keep
        // pointing at the closed tab's. With shownDocument_ cleared next, keepEditorPlace below
        // stores nothing for it.
        editor_->setDocument(nullptr);
        shownDocument_ = nullptr;
        shownTab_.reset();
    }
    const SQLQueryTab *active = workbench_.currentQueryTab();
    editorBand_->setVisible(active != nullptr);
    // While the same tab stays active the editor is left alone, so its cursor and scroll place are
    // not disturbed by changes elsewhere. An empty shownTab_ equals no id, so the first tab is
    // always taken up.
    if (active != nullptr && active->id != shownTab_) {
        // Has to come before setDocument, because the place is read from the editor, which
        // afterwards stands in the new document.
        keepEditorPlace();
        if (shownDocument_ != nullptr) {
            disconnect(shownDocument_, nullptr, this, nullptr);
        }
        ByteFaithfulDocument *shown = documents_.documentFor(active->id);
        QTextDocument *document = shown->document();
        QTextCursor cursor(document);
        // A document not shown before has none of these properties, and a missing one reads as 0,
        // so the editor starts at the top with nothing selected. Otherwise the anchor is set first
        // and the move that keeps it rebuilds the selection.
        cursor.setPosition(document->property("vornAnchor").toInt());
        cursor.setPosition(document->property("vornPosition").toInt(), QTextCursor::KeepAnchor);
        // Setting a document gives the editor a new cursor, so the stored one is applied after it.
        // The scroll value comes last, so placing the cursor cannot move the view away from it.
        editor_->setDocument(document);
        // The current state is read once here and later changes come through the signal below, so
        // a document that is still loading cannot be typed into from the start.
        editor_->setReadOnly(shown->isLoading());
        editor_->setTextCursor(cursor);
        editor_->verticalScrollBar()->setValue(document->property("vornScroll").toInt());
        connect(shown, &ByteFaithfulDocument::loadingChanged, this,
                [this](bool loading) { editor_->setReadOnly(loading); });
        // The window lets go of its documents before its workspace: the editor must not show one deleted.
        connect(shown, &QObject::destroyed, this, [this] {
            // The references are cleared first, so nothing that reacts to the editor's change of
            // document can reach the one being destroyed.
            shownDocument_ = nullptr;
            shownTab_.reset();
            editor_->setDocument(nullptr);
        });
        shownDocument_ = shown;
        shownTab_ = active->id;
    }
    // These run even when the active tab is unchanged, since its title, its running state or its
    // result may be what changed.
    rebuildTabBar();
    refreshToolbar();
    refreshResults();
    refreshDrawerHeader();
}

// Sets the badge, the Run button and the timing from the active tab alone, keeping nothing from
// the previous call, so it may be called at any time and in any order with the other refresh
// methods.
void SQLQueryWorkbenchView::refreshToolbar()
{
    const SQLQueryTab *active = workbench_.currentQueryTab();
    // A long script is rated off this thread once typing pauses; until its first rating the badge waits.
    const std::optional<SQLSafetyLevel> rated =
        active != nullptr ? workbench_.liveSafetyLevel(active->id) : std::optional(SQLSafetyLevel::safe);
    // No rating yet hides the badge, while no active tab counts as safe and shows it.
    badge_->setVisible(rated.has_value());
    // The fallback only gives the hidden badge a defined look; it is not shown as a rating.
    const SQLSafetyLevel level = rated.value_or(SQLSafetyLevel::safe);
    const QColor tone = level == SQLSafetyLevel::safe      ? Tokens::success()
                        : level == SQLSafetyLevel::caution ? Tokens::warning()
                                                           : Tokens::danger();
    vorn::VornCapsuleLabel::Look look;
    look.font = vorn::vornMonospacedFont(vorn::VornTextStyle::caption2, QFont::Bold);
    look.textColor = tone;
    look.fill = vorn::vornOpacity(tone, Roles::capsuleFillTint);
    look.horizontalInset = Metrics::spacingM;
    look.verticalInset = Metrics::spacingXs;
    look.symbol = level == SQLSafetyLevel::safe ? QStringLiteral("checkmark.shield.fill")
                                                : QStringLiteral("exclamationmark.shield.fill");
    look.symbolSide = Roles::rowActionSymbolSide;
    look.spacing = Roles::lineItemGap;
    // On a read-only profile the badge says first what the read-only gate will say of the text.
    const std::optional<std::string> refused =
        active != nullptr ? workbench_.liveReadOnlyRefusal(active->id) : std::nullopt;
    // A refusal goes over the rating's colour, fill and symbol but keeps the font and insets set
    // above. A statement rated safe can therefore still show the red lock.
    if (refused) {
        look.textColor = Tokens::danger();
        look.fill = vorn::vornOpacity(Tokens::danger(), Roles::capsuleFillTint);
        look.symbol = QStringLiteral("lock.shield.fill");
    }
    badge_->setLook(look);
    badge_->setText(refused ? studioText(context_, "REFUSED", "REDDEDİLİR") : qText(rawValue(level)).toUpper());
    // The reason is given both as a tooltip and to assistive tools, and both are emptied when
    // there is no refusal, so an old reason does not linger.
    badge_->setToolTip(refused ? qText(*refused) : QString());
    badge_->setAccessibleDescription(refused ? qText(*refused) : QString());
    // Run is disabled only while the active tab executes; a run in another tab does not block it,
    // and without a tab it stays enabled.
    runButton_->setEnabled(active == nullptr || !active->isExecuting);
    // The status tells of the last run: a failed one leaves no time or row count of an earlier one.
    if (active != nullptr && active->result && !active->errorMessage) {
        const QueryResult &result = *active->result;
        // A table counts the rows held in memory, which can be fewer than the query produced if
        // the result was cut at the memory budget. Other statements count the rows they affected.
        const std::int64_t count =
            result.isTabular() ? static_cast<std::int64_t>(result.rows.size()) : result.affectedRows;
        timing_->setText(oneDecimal(result.executionMs) + QStringLiteral(" ms · ") +
                         qText(vorn::vornCountText(count, "row", "rows", "satır", context_.language())));
        timing_->show();
    } else {
        timing_->clear();
        timing_->hide();
    }
}

void SQLQueryWorkbenchView::refreshAI()
{
    const StudioAI &ai = ai_;
    // Typing comes back here through the model's signal with the same text. Setting it again would
    // move the cursor to the end, so a user correcting a word in the middle would be thrown out of
    // it.
    if (prompt_->text().toStdString() != ai.aiPromptText()) {
        prompt_->setText(qText(ai.aiPromptText()));
    }
    const bool running = ai.isRunningAI();
    const bool blank = vorn::UnicodeText::trimmed(ai.aiPromptText()).empty();
    aiSpinner_->setVisible(running);
    // Only generating needs a prompt, and one of nothing but spaces counts as blank. Explain and
    // Indexes wait just for a running request to finish.
    generateButton_->setEnabled(!running && !blank);
    explainButton_->setEnabled(!running);
    indexesButton_->setEnabled(!running);
    // A missing answer and an empty one are treated alike: both hide the banner and its line.
    const bool answered = ai.aiResponseText() && !ai.aiResponseText()->empty();
    banner_->setVisible(answered);
    bannerDivider_->setVisible(answered);
    if (answered) {
        bannerText_->setText(qText(*ai.aiResponseText()));
        bannerText_->setToolTip(qText(ai.aiResponseDetail()));
        bannerText_->setAccessibleDescription(bannerText_->toolTip());
        // New text changes the height the scroll area wants without resizing it, so its resize
        // handler does not run and the layout has to be told here.
        banner_->findChild<QScrollArea *>()->updateGeometry();
    }
}

void SQLQueryWorkbenchView::setDrawerTab(DrawerTab tab)
{
    drawerTab_ = tab;
    // The enum's value is the page index, which relies on the order in which the constructor fills
    // the drawer.
    drawer_->setCurrentIndex(static_cast<int>(tab));
    refreshDrawerHeader();
}

void SQLQueryWorkbenchView::refreshDrawerHeader()
{
    resultsTabButton_->setText(studioText(context_, "Results", "Sonuçlar"));
    // The number is part of the label, as in "History (12)", so this method has to run after each
    // change of either list.
    historyTabButton_->setText(studioText(context_, "History", "Geçmiş") + QStringLiteral(" (") +
                               QString::number(workbench_.history().size()) + QStringLiteral(")"));
    snippetsTabButton_->setText(studioText(context_, "Snippets", "Şablonlar") + QStringLiteral(" (") +
                                QString::number(workbench_.snippets().size()) + QStringLiteral(")"));
    resultsTabButton_->setActive(drawerTab_ == DrawerTab::results);
    historyTabButton_->setActive(drawerTab_ == DrawerTab::history);
    snippetsTabButton_->setActive(drawerTab_ == DrawerTab::snippets);
    const SQLQueryTab *active = workbench_.currentQueryTab();
    // Exporting needs a table on view: the button goes away on the other two drawer pages and for
    // statements that return no rows.
    exportButton_->setVisible(drawerTab_ == DrawerTab::results && active != nullptr && active->result &&
                              active->result->isTabular());
}

void SQLQueryWorkbenchView::refreshResults()
{
    const SQLQueryTab *active = workbench_.currentQueryTab();
    // Pages of the drawer are shown by the drawer only: a result never draws over History or Snippets.
    enum Page { hintPage, executingPage, errorPage, gridPage, summaryPage, blankPage };
    // The hint stays for a tab that has not run yet. The order of the tests decides the rest: a
    // running query hides an earlier error or result, and an error hides a result.
    Page page = hintPage;
    if (active == nullptr) {
        page = blankPage;
    } else if (active->isExecuting) {
        page = executingPage;
    } else if (active->errorMessage) {
        error_->setText(qText(*active->errorMessage));
        page = errorPage;
    } else if (active->result && active->result->isTabular()) {
        // A result larger than the memory budget holds the rows read until then.
        const bool cut = active->result->warning == resultMemoryBudgetWarning;
        // The text is built only for a cut result; otherwise the old text stays in the hidden
        // label.
        if (cut) {
            const std::string rows = std::to_string(active->result->rows.size());
            budgetNote_->setText(QString::fromStdString(
                context_.t("Showing the first " + rows + " rows: the result is larger than VornDB keeps in memory.",
                           "İlk " + rows + " satır gösteriliyor: sonuç VornDB'nin bellekte tuttuğundan büyük.")));
        }
        budgetNote_->setVisible(cut);
        page = gridPage;
    } else if (active->result) {
        const std::string ms = oneDecimal(active->result->executionMs).toStdString();
        // The language is fixed to English because this text is used only in the English sentence;
        // the Turkish one writes its number and noun itself.
        const std::string rows = vorn::vornCountText(active->result->affectedRows, "affected row", "affected rows",
                                                     "satır etkilendi", vorn::VornLanguage::en);
        summary_->setText(
            QString::fromStdString(context_.t("Statement executed in " + ms + " ms · " + rows + ".",
                                              "İfade " + ms + " ms içinde çalıştırıldı · " +
                                                  std::to_string(active->result->affectedRows) + " satır etkilendi.")));
        page = summaryPage;
    }
    // The grid keeps the result object alive and resets only when the tab holds another one.
    std::shared_ptr<const QueryResult> shown =
        active != nullptr && active->result && active->result->isTabular() ? active->result : nullptr;
    // The pointers are compared, not the rows. A refresh for another reason, such as a change of
    // language, finds the same object and leaves the model alone, while a new run brings another
    // object even if its rows are equal.
    if (shown != grid_->resultModel().result()) {
        // A pick made in the grid's former result no longer shows a row of it.
        if (gridPickShown_) {
            // A cell picked elsewhere is left as it is: the flag is set only while the selection
            // came from this grid. Clearing the selection resets the flag through the
            // selectedCellChanged handler.
            stagedEdits_.setSelectedCell(std::nullopt);
        }
        grid_->resultModel().setResult(std::move(shown));
    }
    // The page is switched last, when its text or its model is already up to date. The index
    // relies on makeResultsArea adding the pages in the enum's order.
    results_->setCurrentIndex(page);
}

void SQLQueryWorkbenchView::pickCell(const QModelIndex &index)
{
    // The local shared pointer keeps the rows alive through this call, and through the worker's
    // copy, even if a new run replaces the grid's result.
    std::shared_ptr<const QueryResult> result = grid_->resultModel().result();
    if (!result || !index.isValid()) {
        return;
    }
    // Each pick takes the next number. If pick 5 is still being copied when another click takes 6,
    // the outcome of 5 finds a different number and is dropped.
    const std::uint64_t pick = ++gridPicks_;
    auto show = [this](SelectedCellContext cell) {
        // Setting the cell can run the selectedCellChanged handler, which clears gridPickShown_,
        // so the flag is set afterwards. The other way round, the grid's own pick would be taken
        // for a foreign one and never cleared.
        stagedEdits_.setSelectedCell(std::move(cell)); // moved: it holds the whole row
        gridPickShown_ = true;
    };
    // A row of large values is copied on a worker from the shared result, so the click does not wait for it.
    if (QueryResultModel::rowBytes(*result, index.row()) <= pickOnWorkerAbove) {
        // Up to the limit the row is copied right here, so the selection is in place when the
        // click returns.
        return show(QueryResultModel::pick(*result, index.row(), index.column()));
    }
    // Row and column are passed as plain numbers, because a model index may not be used once the
    // model has been reset. They stay valid for the captured result, which does not change with
    // the grid.
    runOnWorker(
        this, nullptr,
        [result, row = index.row(), column = index.column()] { return QueryResultModel::pick(*result, row, column); },
        [this, pick, result, show](WorkerOutcome<SelectedCellContext> outcome) {
            // The outcome counts only if no later pick was made, the grid still shows the same
            // result and the copy succeeded. Comparing pointers is enough: the captured one keeps
            // the old result alive, so a new result cannot have its address.
            if (pick == gridPicks_ && result == grid_->resultModel().result() && outcome.succeeded()) {
                show(std::move(*outcome.value));
            }
        });
}

void SQLQueryWorkbenchView::showFullValue(const QModelIndex &index)
{
    std::shared_ptr<const QueryResult> result = grid_->resultModel().result();
    if (!result || !index.isValid()) {
        return;
    }
    // A reference into the result, not a copy; it holds because `result` keeps the rows alive
    // until this method returns.
    const DBCellValue &shown = grid_->resultModel().cell(index.row(), index.column());
    std::string column = result->columns[static_cast<std::size_t>(index.column())].name;
    // The sheet holds the result it was opened on: a run meanwhile does not take the value from under it.
    if (const auto bytes = shown.blobValue()) {
        // A byte value opens with a refusal in place of an editing action: the viewer can explain
        // why it cannot be changed, as a query's row need not belong to any one table.
        FullValueViewer::ByteEditing editing;
        editing.refusal = studioText(context_,
                                     "A query's result is shown here, never edited: open the table in the Data "
                                     "view to change its rows.",
                                     "Bir sorgunun sonucu burada yalnızca gösterilir, düzenlenmez: satırlarını "
                                     "değiştirmek için tabloyu Veri görünümünde açın.");
        // The viewer gets the size now and a reader for later, so the bytes are not copied here.
        // The reader captures the shared result with the row and column, and finds the value again
        // when it is called.
        fullValue_->showBytes(
            std::move(column), bytes->size(),
            [result, row = index.row(), column = index.column()](std::string &into) {
                const auto held = QueryResultModel::cell(*result, row, column).blobValue();
                // The reader fills a buffer that must already have the announced size. If it
                // differs, nothing is written and false is returned, so the copy cannot run past
                // the buffer's end.
                if (!held || held->size() != into.size()) {
                    return false;
                }
                std::copy(held->begin(), held->end(), reinterpret_cast<std::uint8_t *>(into.data()));
                return true;
            },
            std::move(editing));
        return;
    }
    const auto text = shown.textValue();
    // A cell that gives neither bytes nor text, a NULL for one, opens no viewer.
    if (!text) {
        return;
    }
    // The same arrangement as for bytes, but without editing options: size first, then a reader
    // that checks the size again before it copies.
    fullValue_->show(std::move(column), text->size(),
                     [result, row = index.row(), column = index.column()](std::string &into) {
                         const auto bytes = QueryResultModel::cell(*result, row, column).textValue();
                         if (!bytes || bytes->size() != into.size()) {
                             return false;
                         }
                         std::copy(bytes->begin(), bytes->end(), into.begin());
                         return true;
                     });
}

// Both the history and the snippets list end here. Without an active tab the text goes nowhere,
// yet the drawer still turns to the results.
void SQLQueryWorkbenchView::loadSQL(const std::string &sql)
{
    // Loading replaces the text and runs nothing.
    if (const SQLQueryTab *active = workbench_.currentQueryTab()) {
        // The text goes to the workbench under the tab's id; the editor widget is not written to
        // here.
        workbench_.setQueryTabSQL(active->id, sql);
    }
    setDrawerTab(DrawerTab::results);
}

void SQLQueryWorkbenchView::openSnippetPopover()
{
    const SQLQueryTab *active = workbench_.currentQueryTab();
    // The tab's title is offered as the snippet's name.
    popoverField_->setText(active != nullptr ? qText(active->title) : QStringLiteral("Snippet"));
    // No layout manages the card, so it takes its size here. That has to come before placing it,
    // because the placing uses its width.
    popover_->adjustSize();
    placeSnippetPopover();
    popover_->show();
    popover_->raise();
    // The card has to be shown before its field can take the focus. With the whole name selected,
    // typing replaces it at once.
    popoverField_->setFocus();
    popoverField_->selectAll();
    // The filter sits on the application to see clicks on any widget, and only while the card is
    // open, as it is then called for each event. Opening twice does no harm: Qt keeps one entry
    // per filter object.
    qApp->installEventFilter(this);
}

// Under the Save Snippet button, wherever the layout puts the button.
void SQLQueryWorkbenchView::placeSnippetPopover()
{
    // The button lies inside the toolbar, so its position is mapped to the view, whose child the
    // card is.
    const QPoint under = snippetButton_->mapTo(this, QPoint(0, snippetButton_->height() + Metrics::spacingXs));
    // Keeps the card within the right edge: with a view 800 wide, a card 300 wide and the button
    // at 600, the card goes to 500. If the card is wider than the view, the inner limit gives 0
    // and it starts at the left edge.
    popover_->move(std::min(under.x(), std::max(0, width() - popover_->width())), under.y());
}

// The one way out for saving, Escape and a click elsewhere, so the application filter is removed
// with each of them.
void SQLQueryWorkbenchView::closeSnippetPopover()
{
    qApp->removeEventFilter(this);
    popover_->hide();
}

bool SQLQueryWorkbenchView::eventFilter(QObject *watched, QEvent *event)
{
    // isHidden tells whether the card itself was hidden, whether or not the window around it is
    // visible, so it matches what the open and close methods did.
    if (!popover_->isHidden()) {
        // The button moves when the window is resized or a translated label changes its width; the
        // card then follows it.
        if (watched == snippetButton_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
            placeSnippetPopover();
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            closeSnippetPopover();
            // Escape is used up here, so it closes the card and does nothing else.
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress) {
            // An application filter also sees events sent to objects that are not widgets. A press
            // reaches the native window object first; without this cast and the null test, even a
            // click inside the card would close it.
            auto *widget = qobject_cast<QWidget *>(watched);
            if (widget != nullptr && widget != popover_ && !popover_->isAncestorOf(widget)) {
                // The press is not swallowed: it goes on to the widget under the pointer, so one
                // click both closes the card and does its usual work.
                closeSnippetPopover();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vorndb
