/*
 * Shows the cell picked in a grid in full, with the other columns of its row beneath, and copies
 * either to the clipboard. A new pick, a change of workspace mode or a change of settings leads to
 * refresh, which throws the old page away and builds a new one. Values are cut to prefixes before
 * layout so that large ones stay cheap. Larger JSON is laid out on a worker, and a generation
 * number, raised at each refresh, keeps a late result from landing on a newer page.
 */
#include "VornDB/Views/RowInspectorPaneView.h"

#include "VornDB/ViewModel/StudioContext.h"
#include "VornDB/ViewModel/StudioStagedEdits.h"
#include "VornDB/ViewModel/StudioWorker.h"
#include "VornDB/Views/StudioViewParts.h"
#include "VornDB/Views/ValuePreview.h"
#include "VornDB/Views/WrappedPlainText.h"
#include "VornDBCore/DataExport/DataExportEngine.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassCard.h"
#include "VornKit/UI/Glass/VornGlassRoles.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornSurface.h"
#include "VornKit/UI/Glass/VornSymbolLabel.h"
#include "VornKit/UI/Glass/VornSymbols.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace vorndb {

using Metrics = vorn::VornGlassMetrics;
using Roles = vorn::VornGlassRoles;
using Tokens = vorn::VornGlassTokens;

namespace {

// JSON up to this size is laid out on a worker; above it the raw preview is shown, as parsing costs memory
// many times the text. Small JSON is laid out at once, so the card does not change under the user's eyes.
constexpr std::size_t prettyJSONLimit = 1024 * 1024;
// Both limits are inclusive and count stored bytes. An object of 10 KiB is parsed while the page
// is built, one of 200 KiB starts as raw text and is replaced when the worker is done, and one of
// 2 MiB stays raw.
constexpr std::size_t prettyJSONAtOnce = 16 * 1024;
// The card lays out a prefix this long, about 250 lines of the narrow column: more is not read there, and
// the whole value is a double-click away in the viewer.
constexpr std::size_t cardPreviewBytes = 8 * 1024;
// A column entry shows three lines of a narrow pane: a short prefix lays them out.
constexpr std::size_t entryPreviewBytes = 2048;
// A second bound that only the column entries pass on; the card calls ValuePreview::of without it.
constexpr std::size_t entryPreviewLineCharacters = 512;

// The cell's text when it is one, without copying it; its display text otherwise (short for every other kind).
std::string_view cellText(const DBCellValue &value, std::string &scratch)
{
    if (const auto text = value.textValue()) {
        return *text;
    }
    // The view returned now points into scratch, so the caller's string has to live as long as the
    // view is read.
    scratch = value.displayString();
    return scratch;
}

// A cheap look at the two ends, made before any parsing. An object with blanks around it passes, a
// bare number or quoted string does not, and "{oops]" passes too, so the parser still has the last
// word.
bool mayBeJSON(const DBCellValue &value)
{
    const auto text = value.textValue();
    if (!text) {
        return false;
    }
    const auto first = text->find_first_not_of(" \t\r\n");
    const auto last = text->find_last_not_of(" \t\r\n");
    // Empty or blank text has no first character; testing that first keeps the indexing below from
    // running with npos.
    return first != std::string::npos && ((*text)[first] == '{' || (*text)[first] == '[') &&
           ((*text)[last] == '}' || (*text)[last] == ']');
}

QString sizeText(const StudioContext &context, std::size_t bytes)
{
    return valueSizeText(bytes, context.language() == vorn::VornLanguage::tr);
}

// What the worker hands back. The preview is cut there as well, to spare the interface thread, and
// is filled only when the text did parse.
struct LaidOutJSON {
    std::optional<std::string> pretty;
    ValuePreview preview;
};

// A value cut after its third line as laid out at the label's width, so one long line is cut too.
class ThreeLineLabel : public QLabel {
public:
    static constexpr int maximumLines = 3;

    // `more`: the value goes on past `value`, so the last line shown ends in an ellipsis.
    ThreeLineLabel(QString value, bool more, QWidget *parent) : QLabel(parent), full_(std::move(value)), more_(more)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        // The full text stands only until the first resize, which swaps in the lines that fit.
        setText(full_);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int forWidth) const override
    {
        const QMargins margins = contentsMargins();
        // Margins wider than the label would give a width of zero or less; at least one pixel is
        // left to lay out in.
        const int inner = std::max(1, forWidth - margins.left() - margins.right());
        // Lines are counted from the full value, not from the text now shown, so an earlier cut at
        // a narrow width does not make the label too short when it widens. Three lines at a
        // spacing of 15, without margins, ask for 45.
        const auto lines = static_cast<int>(shownLines(inner).size());
        return lines * fontMetrics().lineSpacing() + margins.top() + margins.bottom();
    }
    QSize sizeHint() const override
    {
        const QSize hint = QLabel::sizeHint();
        // Before the first layout there may be no width, and the base hint's stands in for it.
        return {hint.width(), heightForWidth(width() > 0 ? width() : hint.width())};
    }
    // Narrow as the column: a long word is cut, never widens the pane.
    QSize minimumSizeHint() const override
    {
        // Four ellipses wide, whatever the value holds; the height is still that of the lines
        // shown.
        return {fontMetrics().horizontalAdvance(QString(4, QChar(0x2026))), sizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // Laid out from the full value each time, so widening the pane brings back words that a
        // narrower one had cut.
        const QString shown = shownLines(contentsRect().width()).join(QLatin1Char('\n'));
        // Setting a text makes the label ask for a new layout, which may resize it again; leaving
        // an equal text alone ends that circle.
        if (shown != text()) {
            setText(shown);
        }
    }

private:
    // The lines the label shows at the width, the last one ending in an ellipsis when the value goes on.
    QStringList shownLines(int available) const
    {
        QStringList lines;
        const QFontMetrics metrics = fontMetrics();
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // QTextLayout does not break at a newline, so each paragraph gets a layout of its own. An
        // empty paragraph still takes one of the three lines.
        const QStringList paragraphs = full_.split(QLatin1Char('\n'));
        for (qsizetype at = 0; at < paragraphs.size(); ++at) {
            QTextLayout textLayout(paragraphs[at], font());
            textLayout.setTextOption(option);
            textLayout.beginLayout();
            for (QTextLine line = textLayout.createLine(); line.isValid(); line = textLayout.createLine()) {
                // The width has to be set before the line's start and length are read, since this
                // is what fills the line.
                line.setLineWidth(available);
                // Two lines are already stored, so this is the third. It takes the paragraph's
                // whole remainder, not just the words that fit, so that eliding can tell whether
                // anything is lost.
                if (lines.size() == maximumLines - 1) {
                    // The last line shown: the rest of the value, cut when it does not fit or more follows.
                    const QString rest = paragraphs[at].mid(line.textStart());
                    QString last = metrics.elidedText(rest, Qt::ElideRight, available);
                    // The remainder fits, yet the value goes on in another paragraph or past the
                    // prefix. In "a", "b", "c", "d" on four lines, the third fits by itself, so
                    // the mark must be added by hand: "c…".
                    if (last == rest && (more_ || at + 1 < paragraphs.size())) {
                        const QString mark(QChar(0x2026));
                        last = metrics.elidedText(rest, Qt::ElideRight, available - metrics.horizontalAdvance(mark));
                        // Eliding to the narrower width may have put the mark there already; a
                        // second one would be wrong.
                        if (!last.endsWith(mark)) {
                            last += mark;
                        }
                    }
                    lines.append(last);
                    // The early return skips the endLayout after the loop, so the layout is closed
                    // here.
                    textLayout.endLayout();
                    return lines;
                }
                lines.append(paragraphs[at].mid(line.textStart(), line.textLength()));
            }
            textLayout.endLayout();
        }
        // Reached only with fewer than three lines, as the third returns from the loop. A prefix
        // can end that early while the value goes on: a single line "ab" then becomes "ab…", cut
        // first if the mark would not fit.
        if (more_ && !lines.isEmpty() && !lines.last().endsWith(QChar(0x2026))) {
            const QString mark(QChar(0x2026));
            lines.last() =
                metrics.elidedText(lines.last(), Qt::ElideRight, available - metrics.horizontalAdvance(mark));
            if (!lines.last().endsWith(mark)) {
                lines.last() += mark;
            }
        }
        return lines;
    }

    QString full_;
    bool more_;
};

// Marks a value that is an edit staged and not yet committed.
QLabel *stagedTag(const StudioContext &context, const char *name, QWidget *parent)
{
    auto *tag = studioLabel(studioText(context, "STAGED", "BEKLEMEDE"),
                            vorn::vornMonospacedFont(vorn::VornTextStyle::tag, QFont::Bold), Tokens::warning(), parent);
    tag->setObjectName(name);
    return tag;
}

// Marks a row that changed in the database since its staged changes were read.
QLabel *conflictTag(const StudioContext &context, QWidget *parent)
{
    auto *tag = studioLabel(studioText(context, "CHANGED IN DATABASE", "VERİTABANINDA DEĞİŞTİ"),
                            vorn::vornMonospacedFont(vorn::VornTextStyle::tag, QFont::Bold), Tokens::danger(), parent);
    tag->setObjectName("inspectedConflictTag");
    return tag;
}

// The edit staged on a cell of a row in conflict, beside the value the database holds now.
QLabel *stagedBeside(const StudioContext &context, const DBCellValue &staged, const char *name, QWidget *parent)
{
    // Text goes through cellLine with a bound, since a staged text can be long; the other kinds
    // use their display string.
    const auto stored = staged.textValue();
    const QString shown =
        stored ? ValuePreview::cellLine(*stored, 200) : QString::fromStdString(staged.displayString());
    auto *line = studioLabel(studioText(context, "Staged: ", "Bekleyen: ") + shown,
                             vorn::vornMonospacedFont(vorn::VornTextStyle::caption), Tokens::warning(), parent);
    line->setObjectName(name);
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    return line;
}

// Returns the label it was given, so that a call can be wrapped around its making. Plain format
// shows markup inside a value as characters.
QLabel *selectable(QLabel *label)
{
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

// The scroll area and its viewport are left unpainted so that the surface behind shows through.
// setWidget turns the fill on again for the content, so callers switch that off after handing it
// over.
QScrollArea *clearScroll(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    return scroll;
}

} // namespace

RowInspectorPaneView::RowInspectorPaneView(StudioContext &context, StudioStagedEdits &stagedEdits, QColor accent,
                                           QWidget *parent)
    : QWidget(parent), context_(context), stagedEdits_(stagedEdits), accent_(std::move(accent))
{
    setObjectName("rowInspector");
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(QMargins());
    column->setSpacing(Metrics::spacingNone);

    auto *header = new vorn::VornSurface(vorn::vornOpacity(Qt::black, Roles::detailHeaderShade), 0, this);
    header->setObjectName("rowInspectorHeader");
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(Metrics::spacingXl, Roles::detailHeaderInset, Metrics::spacingXl, Roles::detailHeaderInset);
    // A plain label rather than a symbol label: it centres its picture in the header's height.
    auto *symbol = new QLabel(header);
    symbol->setPixmap(vorn::vornSymbolPixmap("doc.text.magnifyingglass",
                                             QSize(Roles::titleSymbolSide, Roles::titleSymbolSide), Qt::white,
                                             devicePixelRatioF()));
    row->addWidget(symbol);
    title_ = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::caption, QFont::Bold), Qt::white, header);
    title_->setObjectName("rowInspectorTitle");
    row->addWidget(title_);
    row->addStretch(1);
    rowJSONButton_ = new vorn::VornGlassButton(QString(), false, header);
    rowJSONButton_->setObjectName("copyRowJSONButton");
    rowJSONButton_->setSymbol(QStringLiteral("curlybraces"));
    connect(rowJSONButton_, &QAbstractButton::clicked, this, &RowInspectorPaneView::copyRowAsJSON);
    row->addWidget(rowJSONButton_);
    column->addWidget(header);
    column->addWidget(new StudioDivider(Qt::Horizontal, this));

    // The order of the pages matters: refresh picks the hint by index 0 and the selection by index
    // 1.
    content_ = new QStackedWidget(this);
    auto *hintPage = new QWidget(content_);
    auto *hintBox = new QVBoxLayout(hintPage);
    hintBox->setContentsMargins(Metrics::spacing4xl, Metrics::spacing4xl, Metrics::spacing4xl, Metrics::spacing4xl);
    hintBox->setSpacing(Metrics::spacingM);
    hintBox->addStretch(1);
    hintBox->addWidget(
        new vorn::VornSymbolLabel("cursorarrow.click.2", Roles::hintSymbolSide, Tokens::textMuted(), hintPage), 0,
        Qt::AlignHCenter);
    hint_ = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::caption), Tokens::textMuted(), hintPage);
    hint_->setObjectName("rowInspectorHint");
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setWordWrap(true);
    hintBox->addWidget(hint_);
    hintBox->addStretch(1);
    content_->addWidget(hintPage);
    selection_ = clearScroll(content_);
    selection_->setObjectName("rowInspectorSelection");
    // The page has to fit the pane's width; values wrap or are cut, and laid-out JSON has a
    // sideways scroll of its own.
    selection_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content_->addWidget(selection_);
    column->addWidget(content_, 1);

    connect(&stagedEdits_, &StudioStagedEdits::selectedCellChanged, this, &RowInspectorPaneView::refresh);
    connect(&context_, &StudioContext::workspaceModeChanged, this, &RowInspectorPaneView::refresh);
    connect(&context_, &StudioContext::settingsChanged, this, &RowInspectorPaneView::retranslate);
    // Also the first fill: it sets the fixed texts and ends in refresh, so a cell picked before
    // the pane existed is shown at once.
    retranslate();
}

void RowInspectorPaneView::retranslate()
{
    title_->setText(studioText(context_, "Row Inspector", "Satır İnceleyici"));
    rowJSONButton_->setToolTip(studioText(context_, "Copy entire row as JSON", "Tüm satırı JSON olarak kopyala"));
    rowJSONButton_->setAccessibleName(rowJSONButton_->toolTip());
    hint_->setText(studioText(context_, "Click any cell to inspect JSON, blobs, and full row values.",
                              "JSON, blob ve tam satır değerlerini görmek için herhangi bir hücreye tıklayın."));
    refresh();
}

// The pick, if it belongs to the workspace on view, else null. The pointer leads into the pick
// that the staged edits hold, so it is asked for anew at each use and not kept over a change of
// selection.
const SelectedCellContext *RowInspectorPaneView::shownPick() const
{
    const auto &cell = stagedEdits_.selectedCell();
    if (!cell) {
        return nullptr;
    }
    const WorkspaceMode mode = context_.workspaceMode();
    // A pick with a table name comes from the data workspace, one without from the SQL workspace.
    // In any other mode neither is shown, though the pick itself stays.
    const bool here = cell->tableName ? mode == WorkspaceMode::data : mode == WorkspaceMode::sql;
    return here ? &*cell : nullptr;
}

void RowInspectorPaneView::refresh()
{
    const SelectedCellContext *cell = shownPick();
    rowJSONButton_->setVisible(cell != nullptr);
    // From here on a worker started for the old page holds a lower number, and its result is
    // dropped.
    ++generation_;
    // The laid-out text belongs to the old pick; left in place, copyCell could put it on the
    // clipboard for the new one.
    pretty_.reset();
    valueHolder_ = nullptr;
    if (QWidget *old = selection_->takeWidget()) {
        // Deleted later rather than now, because a refresh may come while the Revert button on
        // this very page is still handling its click.
        old->deleteLater();
    }
    if (!cell) {
        content_->setCurrentIndex(0);
        return;
    }
    // Sets valueHolder_ and perhaps pretty_ as it builds, so both had to be cleared before this
    // call.
    QWidget *made = makeSelection(*cell);
    if (content_->currentIndex() != 1) {
        // A hidden page keeps its first size: sized as it will show, the value is laid out at the width
        // it is drawn at rather than at that size's too.
        selection_->setGeometry(content_->rect());
    }
    selection_->setWidget(made);
    selection_->widget()->setAutoFillBackground(false); // the scroll area turned it on
    content_->setCurrentIndex(1);
}

// Builds the page for one pick: the card with the value, then an entry for each column of the row.
// The page has no parent until the scroll area takes it over.
QWidget *RowInspectorPaneView::makeSelection(const SelectedCellContext &cell)
{
    auto *page = new QWidget;
    auto *stack = new QVBoxLayout(page);
    stack->setContentsMargins(Metrics::spacingL, Metrics::spacingL, Metrics::spacingL, Metrics::spacingL);
    stack->setSpacing(Metrics::spacingXl);

    auto *cardContent = new QWidget;
    auto *cardBox = new QVBoxLayout(cardContent);
    cardBox->setContentsMargins(QMargins());
    cardBox->setSpacing(Metrics::spacingM);
    auto *cardHeader = new QHBoxLayout;
    auto *name = studioLabel(qText(cell.columnName),
                             vorn::vornMonospacedFont(vorn::VornTextStyle::caption, QFont::Bold), accent_, cardContent);
    name->setObjectName("inspectedColumnName");
    cardHeader->addWidget(name, 1);
    // Staged edits are keyed by column index, the same index that marks the picked column in the
    // entries below.
    const auto pickedStaged = cell.stagedValues.find(cell.columnIndex);
    // In conflict the tag gives way to a line with the staged value under the card's value. Revert
    // is offered either way, as the edit is still staged.
    if (!cell.inConflict && pickedStaged != cell.stagedValues.end()) {
        cardHeader->addWidget(stagedTag(context_, "inspectedStagedTag", cardContent));
    }
    if (pickedStaged != cell.stagedValues.end()) {
        auto *revert = new vorn::VornGlassButton(studioText(context_, "Revert", "Geri Al"), false, cardContent);
        revert->setObjectName("revertCellEditButton");
        revert->setSymbol(QStringLiteral("arrow.uturn.backward"));
        revert->setFont(vorn::vornFont(vorn::VornTextStyle::caption2));
        revert->setToolTip(studioText(context_, "Revert Staged Edit", "Bekleyen Düzenlemeyi Geri Al"));
        connect(revert, &QAbstractButton::clicked, this, [this] { stagedEdits_.revertSelectedCellEdit(); });
        cardHeader->addWidget(revert);
    }
    auto *copy = new vorn::VornGlassButton(studioText(context_, "Copy", "Kopyala"), false, cardContent);
    copy->setObjectName("copyCellButton");
    copy->setSymbol(QStringLiteral("doc.on.doc"));
    copy->setFont(vorn::vornFont(vorn::VornTextStyle::caption2));
    connect(copy, &QAbstractButton::clicked, this, &RowInspectorPaneView::copyCell);
    cardHeader->addWidget(copy);
    cardBox->addLayout(cardHeader);
    // On a line of its own: beside the name and both buttons it would push them out of a narrow pane.
    if (cell.inConflict || cell.conflictUnknown) {
        cardBox->addWidget(conflictTag(context_, cardContent), 0, Qt::AlignLeft);
    }
    if (cell.conflictUnknown) {
        // The value read would pass for what the database holds: until Refresh, that is not known.
        auto *unknown = studioLabel(studioText(context_, "What the database holds now is unknown until Refresh.",
                                               "Veritabanının şimdi ne tuttuğu yenilenene dek bilinmiyor."),
                                    vorn::vornFont(vorn::VornTextStyle::caption), Tokens::danger(), cardContent);
        unknown->setObjectName("inspectedConflictUnknown");
        unknown->setWordWrap(true);
        cardBox->addWidget(unknown);
    }

    auto *valueHolder = new QWidget(cardContent);
    valueHolder->setObjectName("inspectedValueHolder");
    auto *holderBox = new QVBoxLayout(valueHolder);
    holderBox->setContentsMargins(QMargins());
    holderBox->setSpacing(Metrics::spacing2xs);
    // Set before anything fills the holder: showPrettyJSON and addCaption take no holder argument
    // and write into this one.
    valueHolder_ = valueHolder;
    const DBCellValue &cellValue = cell.value;
    const std::size_t textSize = cellValue.textValue() ? cellValue.textValue()->size() : 0;
    // The size is tested first, so text above the limit is never offered to the parser here. Other
    // kinds count as size 0 and are turned away by mayBeJSON.
    const bool json = textSize <= prettyJSONLimit && mayBeJSON(cellValue);
    if (json && textSize <= prettyJSONAtOnce) {
        // Stays empty when the text does not parse, and the raw preview below is used instead.
        pretty_ = cellValue.prettyJSONIfPossible();
    }
    if (pretty_) {
        showPrettyJSON(ValuePreview::of(*pretty_, cardPreviewBytes));
    } else {
        std::string scratch;
        const ValuePreview preview = ValuePreview::of(cellText(cellValue, scratch), cardPreviewBytes);
        auto *well = new vorn::VornSurface(vorn::vornOpacity(Qt::black, Roles::valueWellShade), Roles::entryBoxRadius,
                                           valueHolder);
        auto *wellBox = new QVBoxLayout(well);
        wellBox->setContentsMargins(Metrics::spacingM, Metrics::spacingM, Metrics::spacingM, Metrics::spacingM);
        auto *text = new WrappedPlainText(preview.text, well);
        text->setObjectName("inspectedValue");
        text->setAccessibleName(qText(cell.columnName));
        text->setFont(vorn::vornMonospacedFont(vorn::VornTextStyle::code));
        QPalette palette = text->palette();
        // The muted colour tells a NULL from a text that happens to read the same.
        palette.setColor(QPalette::WindowText, cellValue.isNull() ? Tokens::textMuted() : QColor(Qt::white));
        text->setPalette(palette);
        text->setMenuTexts(studioText(context_, "Copy", "Kopyala"), studioText(context_, "Select All", "Tümünü Seç"));
        wellBox->addWidget(text);
        holderBox->addWidget(well);
        // Has to follow the well, since the caption is placed just before the last item of the
        // holder.
        addCaption(preview);
        if (json) {
            // Laid out on a worker; the raw preview stays until it is done, and for text that is no JSON.
            const std::uint64_t generation = generation_;
            runOnWorker(
                this, nullptr,
                [copy = cellValue] {
                    // Works on its own copy of the value, because the selection may change while
                    // the worker runs.
                    LaidOutJSON laid;
                    laid.pretty = copy.prettyJSONIfPossible();
                    if (laid.pretty) {
                        laid.preview = ValuePreview::of(*laid.pretty, cardPreviewBytes);
                    }
                    return laid;
                },
                [this, generation](WorkerOutcome<LaidOutJSON> outcome) {
                    // Success is tested before the value is read. The result is also dropped when
                    // the page has been rebuilt, when the text was no JSON, or when the holder is
                    // gone; the raw preview then stays.
                    if (generation != generation_ || !outcome.succeeded() || !outcome.value->pretty ||
                        valueHolder_ == nullptr) {
                        return;
                    }
                    // Kept whole beside the cut preview, so that Copy gives the full laid-out
                    // text.
                    pretty_ = std::move(outcome.value->pretty);
                    showPrettyJSON(outcome.value->preview);
                });
        }
    }
    cardBox->addWidget(valueHolder);
    if (cell.inConflict && pickedStaged != cell.stagedValues.end()) {
        cardBox->addWidget(stagedBeside(context_, pickedStaged->second, "inspectedStagedBeside", cardContent));
    }
    stack->addWidget(new vorn::VornGlassCard(Metrics::spacingL, Metrics::spacingL, cardContent, page));

    // Row indexes count from 0 and the title from 1: index 0 reads ROW #1.
    const std::string number = std::to_string(static_cast<long long>(cell.rowIndex) + 1);
    auto *section = studioCapitalsTitle(
        QString::fromStdString(context_.t("ALL COLUMNS (ROW #" + number + ")", "TÜM SÜTUNLAR (SATIR #" + number + ")")),
        vorn::vornFont(vorn::VornTextStyle::caption2, QFont::Bold), Tokens::textMuted(), page);
    section->setObjectName("inspectedRowTitle");
    stack->addWidget(section);

    auto *entries = new QVBoxLayout;
    entries->setSpacing(Roles::entryGap);
    static const DBCellValue missing;
    for (const QueryColumn &column : cell.rowColumns) {
        const bool picked = column.index == cell.columnIndex;
        const auto staged = cell.stagedValues.find(column.index);
        // A staged value wins, except in conflict, where the row's own value stays and the staged
        // one goes on a line beneath. An index outside the row, such as 5 with three values, falls
        // back to the empty cell instead of reading past the end.
        const DBCellValue &value = staged != cell.stagedValues.end() && !cell.inConflict ? staged->second
                                   : column.index >= 0 && static_cast<std::size_t>(column.index) < cell.rowValues.size()
                                       ? cell.rowValues[static_cast<std::size_t>(column.index)]
                                       : missing;
        auto *entry =
            new vorn::VornSurface(picked ? vorn::vornOpacity(accent_, Metrics::tintOpacity) : Tokens::surface1(),
                                  Roles::entryBoxRadius, page);
        entry->setObjectName("inspectedColumn");
        auto *entryBox = new QVBoxLayout(entry);
        entryBox->setContentsMargins(Roles::entryInset, Roles::entryInset, Roles::entryInset, Roles::entryInset);
        entryBox->setSpacing(Metrics::spacing2xs);
        auto *entryHeader = new QHBoxLayout;
        entryHeader->setSpacing(Metrics::spacingS);
        entryHeader->addWidget(studioLabel(qText(column.name),
                                           vorn::vornMonospacedFont(Roles::smallLabelPoints, QFont::DemiBold),
                                           picked ? accent_ : Tokens::textSecondary(), entry),
                               1);
        // Unlike the card's header, an entry keeps this tag in conflict too.
        if (staged != cell.stagedValues.end()) {
            entryHeader->addWidget(stagedTag(context_, "inspectedColumnStagedTag", entry));
        }
        entryBox->addLayout(entryHeader);
        std::string scratch;
        const ValuePreview preview =
            ValuePreview::of(cellText(value, scratch), entryPreviewBytes, entryPreviewLineCharacters);
        // The cut flag tells the label that the value goes on, so a prefix that happens to fit
        // still ends in an ellipsis.
        auto *text = new ThreeLineLabel(preview.text, preview.cut, entry);
        text->setFont(vorn::vornMonospacedFont(vorn::VornTextStyle::caption));
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, value.isNull() ? Tokens::textMuted() : QColor(Qt::white));
        text->setPalette(palette);
        text->setAttribute(Qt::WA_TranslucentBackground);
        selectable(text)->setObjectName("inspectedColumnValue");
        entryBox->addWidget(text);
        if (cell.inConflict && staged != cell.stagedValues.end()) {
            entryBox->addWidget(stagedBeside(context_, staged->second, "inspectedColumnStagedBeside", entry));
        }
        // Names the size of the whole value, not of the prefix laid out above; small values go
        // without it.
        if (preview.totalBytes > ValuePreview::defaultBytes) {
            auto *size = studioLabel(studioText(context_, "Size: ", "Boyut: ") + sizeText(context_, preview.totalBytes),
                                     vorn::vornFont(vorn::VornTextStyle::caption2), Tokens::textMuted(), entry);
            size->setObjectName("inspectedColumnSize");
            entryBox->addWidget(size);
        }
        entries->addWidget(entry);
    }
    stack->addLayout(entries);
    // Takes up the spare height, so that a short row stays at the top instead of spreading its
    // entries.
    stack->addStretch(1);
    return page;
}

// Swaps the holder's content for the laid-out JSON. It serves a holder still empty while the page
// is built and one that already shows the raw preview when the worker reports back. valueHolder_
// must be set, as it is not tested here.
void RowInspectorPaneView::showPrettyJSON(const ValuePreview &preview)
{
    auto *holder = valueHolder_.data();
    auto *holderBox = static_cast<QVBoxLayout *>(holder->layout());
    // Taking an item out of a layout frees neither the item nor its widget, so each is dropped on
    // its own. Without this the raw preview would stay above the JSON.
    while (QLayoutItem *item = holderBox->takeAt(0)) {
        if (item->widget() != nullptr) {
            item->widget()->deleteLater();
        }
        delete item;
    }
    auto *tag = studioLabel(QStringLiteral("JSON"), vorn::vornMonospacedFont(vorn::VornTextStyle::tag, QFont::Bold),
                            Tokens::success(), holder);
    tag->setObjectName("inspectedJSONTag");
    holderBox->addWidget(tag);
    // The holder's layout already leaves spacing2xs between the tag and the well; this adds the
    // rest of spacingM.
    holderBox->addSpacing(Metrics::spacingM - Metrics::spacing2xs);
    auto *well =
        new vorn::VornSurface(vorn::vornOpacity(Qt::black, Roles::codeWellShade), Roles::entryBoxRadius, holder);
    auto *wellBox = new QVBoxLayout(well);
    wellBox->setContentsMargins(Metrics::spacingM, Metrics::spacingM, Metrics::spacingM, Metrics::spacingM);
    auto *scroll = clearScroll(well);
    // No vertical bar inside the card: the text gets its full height below, and the pane around it
    // does the scrolling. Long lines scroll sideways here.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *text =
        selectable(studioLabel(preview.text, vorn::vornMonospacedFont(vorn::VornTextStyle::caption), Qt::white));
    text->setObjectName("inspectedValue");
    scroll->setWidget(text);
    text->setAutoFillBackground(false); // the scroll area turned it on
    // Room for the horizontal bar is added to the text's height, as the bar would otherwise cover
    // the last line, and no vertical bar is there to reach it.
    scroll->setMinimumHeight(text->sizeHint().height() + scroll->horizontalScrollBar()->sizeHint().height());
    wellBox->addWidget(scroll);
    holderBox->addWidget(well);
    addCaption(preview);
}

// Adds nothing for a value shown whole. Otherwise it says how much of the value is shown, and for
// a large stored text how to open the rest.
void RowInspectorPaneView::addCaption(const ValuePreview &preview)
{
    if (!preview.cut) {
        return;
    }
    // Above the preview it speaks of, which may run hundreds of lines: read before any scrolling.
    auto *box = static_cast<QVBoxLayout *>(valueHolder_->layout());
    // The well is the last item, so this is the place just above it. Raw text has the well alone:
    // count 1, place 0. JSON has tag, spacer and well: count 3, place 2, under the tag. The lower
    // bound covers an empty holder.
    int at = std::max(box->count() - 1, 0);
    auto *caption = studioLabel(valueShownCaption(context_.language(), preview.shownBytes, preview.totalBytes),
                                vorn::vornFont(vorn::VornTextStyle::caption2), Tokens::textMuted(), valueHolder_);
    caption->setObjectName("inspectedValueCaption");
    caption->setWordWrap(true);
    box->insertWidget(at++, caption);
    // The table browser and the result grid open a text this large in the full-value viewer.
    const SelectedCellContext *cell = shownPick();
    // Judged by the stored text and not by the preview, since laid-out JSON can be longer than
    // what is stored. During a build the pick is the one being drawn.
    const auto stored = cell != nullptr ? cell->value.textValue() : std::nullopt;
    if (stored && stored->size() > ValuePreview::defaultBytes) {
        auto *hint = studioLabel(studioText(context_, "Double-click the cell or press Return to see the whole value.",
                                            "Değerin tamamını görmek için hücreye çift tıklayın ya da Return'e basın."),
                                 vorn::vornFont(vorn::VornTextStyle::caption2), Tokens::textMuted(), valueHolder_);
        hint->setObjectName("inspectedValueOpenHint");
        hint->setWordWrap(true);
        box->insertWidget(at, hint);
    }
}

// Copies the value whole even where the card shows only a prefix of it.
void RowInspectorPaneView::copyCell()
{
    const SelectedCellContext *cell = shownPick();
    if (cell == nullptr || context_.platform() == nullptr) {
        return;
    }
    // The whole stored value: JSON above the layout bound goes as it is stored, as the card shows it.
    const DBCellValue &value = cell->value;
    const auto stored = value.textValue();
    // The same limit as for the card, so text too large to lay out there is not parsed for a copy
    // either.
    if (stored && stored->size() > prettyJSONLimit) {
        context_.platform()->copyToClipboard(std::string(*stored));
    } else if (pretty_) {
        context_.platform()->copyToClipboard(*pretty_);
    } else {
        // Covers a worker that is not done yet as well as values that are no JSON: the layout is
        // tried here, and the display string is used if there is none.
        context_.platform()->copyToClipboard(value.prettyJSONIfPossible().value_or(value.displayString()));
    }
    context_.showToast(context_.t("Copied cell value", "Hücre değeri kopyalandı"), false);
}

void RowInspectorPaneView::copyRowAsJSON()
{
    // A shared handle keeps the pick alive for the worker even if another cell is chosen before it
    // is done.
    auto cell = stagedEdits_.sharedSelectedCell();
    // Has to come before the worker starts, which dereferences the pick without testing it.
    if (shownPick() == nullptr || context_.platform() == nullptr) {
        return;
    }
    // Written on a worker, from the pick as it was clicked: a row holding a large blob takes a while to
    // write out. The last copy asked for wins.
    const std::uint64_t copy = ++rowCopies_;
    runOnWorker(
        this, nullptr,
        [cell = std::move(cell)] {
            QueryResult row;
            row.columns = (*cell)->rowColumns;
            QueryRow only;
            only.id = 0;
            only.values = (*cell)->rowValues;
            for (const auto &[index, value] : (*cell)->stagedValues) { // the row as the inspector shows it
                // Edits are laid over the row's values by index: 1, 2, 3 with x staged at index 1
                // gives 1, x, 3. An index outside the row is passed over, and in conflict the
                // row's own values are written, as in the entries.
                if (!(*cell)->inConflict && index >= 0 && static_cast<std::size_t>(index) < only.values.size()) {
                    only.values[static_cast<std::size_t>(index)] = value;
                }
            }
            row.rows.push_back(std::move(only));
            return DataExportEngine::exportJSON(row);
        },
        [this, copy](WorkerOutcome<std::string> outcome) {
            // The platform is tested again because it may have changed while the worker ran. A
            // failed or outdated copy ends here without a message and leaves the clipboard alone.
            if (copy != rowCopies_ || !outcome.succeeded() || context_.platform() == nullptr) {
                return;
            }
            context_.platform()->copyToClipboard(std::move(*outcome.value));
            context_.showToast(context_.t("Row copied as JSON", "Satır JSON olarak kopyalandı"), false);
        });
}

} // namespace vorndb
