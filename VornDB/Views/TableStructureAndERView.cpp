/*
 * Builds the page that describes the selected table as cards (columns, foreign keys, indexes, DDL)
 * and, in its other mode, draws the database's ER graph or shows the graph's Mermaid source. The
 * browser owns the data: its signals call the refresh methods, which read the current schema and
 * graph again. Two mode flags, the sub mode and the Mermaid switch, choose the page in two nested
 * stacks, and refreshHeader applies the outer choice together with the header's state. The
 * constructor creates each widget first and fills texts and content last, because the refresh
 * methods use the widgets without null checks. Work outside the GUI thread is limited to finding
 * and launching VornCanvas.
 */
#include "VornDB/Views/TableStructureAndERView.h"

#include "VornDB/ViewModel/StudioContext.h"
#include "VornDB/ViewModel/StudioTableBrowser.h"
#include "VornDB/Views/ERCanvasView.h"
#include "VornDB/Views/StudioViewParts.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/Suite/VornSuiteLaunch.h"
#include "VornKit/UI/Desktop/VornBackgroundWork.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassCard.h"
#include "VornKit/UI/Glass/VornGlassRoles.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornPrimaryButton.h"
#include "VornKit/UI/Glass/VornSurface.h"
#include "VornKit/UI/Glass/VornSymbolLabel.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vorndb {

using Tokens = vorn::VornGlassTokens;
using Roles = vorn::VornGlassRoles;
using Metrics = vorn::VornGlassMetrics;

namespace {


// A width of zero or less leaves the label at its natural size; a positive width pins it, which is
// how cells of separate rows line up as table columns.
QLabel *fixedLabel(const QString &text, const QFont &font, const QColor &color, int width, QWidget *parent)
{
    auto *label = studioLabel(text, font, color, parent);
    if (width > 0) {
        label->setFixedWidth(width);
    }
    return label;
}

// A card's title: the symbol and the text in the headline style.
QWidget *cardTitle(const char *symbolName, const QString &text, const char *objectName, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(QMargins());
    layout->setSpacing(Metrics::spacingS);
    layout->addWidget(new vorn::VornSymbolLabel(symbolName, Roles::titleSymbolSide, Qt::white, row));
    auto *label = studioLabel(text, vorn::vornFont(vorn::VornTextStyle::headline), Qt::white, row);
    // The object name goes on the text label, not on the returned row, so a lookup by that name
    // finds the label itself.
    label->setObjectName(objectName);
    layout->addWidget(label);
    return row;
}

// The layout is installed on the row as it is constructed, so the row must not have a layout yet.
// The horizontal margin is used for both left and right, the vertical one for both top and bottom.
QHBoxLayout *rowLayout(QWidget *row, int horizontal, int vertical, int spacing)
{
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(horizontal, vertical, horizontal, vertical);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

// The accent parameter is moved into the member before the body runs, so the body must use accent_
// and not the parameter. The copy callback must hold a function: it is called without a check, and
// an empty std::function throws when called.
TableStructureAndERView::TableStructureAndERView(StudioContext &context, StudioTableBrowser &browser,
                                                 std::function<void()> copyMermaidForCanvas, QColor accent,
                                                 QWidget *parent)
    : QWidget(parent), context_(context), browser_(browser), copyMermaidForCanvas_(std::move(copyMermaidForCanvas)),
      accent_(std::move(accent))
{
    setObjectName("tableStructureAndER");
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(QMargins());
    column->setSpacing(Metrics::spacingNone);

    auto *header = new vorn::VornSurface(vorn::vornOpacity(Qt::black, Roles::sectionHeaderShade), 0, this);
    header->setObjectName("structureHeader");
    header_ = header;
    // The layout is kept in a member because placeHeaderItems later turns it from a row into a
    // column.
    bar_ = rowLayout(header, Metrics::spacingXl, Metrics::spacingM, Metrics::spacingM);
    auto *bar = bar_;
    // The available width is known only from the header's own resize events, so this widget
    // watches them and places the header's items again on each one.
    header->installEventFilter(this);
    modes_ = new QWidget(header);
    auto *modeRow = rowLayout(modes_, 0, 0, Metrics::spacingM);
    // Created without text; retranslate and refreshHeader supply the texts, so a language change
    // and the first fill take the same path.
    structureButton_ = new vorn::VornGlassButton(QString(), true, modes_);
    structureButton_->setObjectName("structureModeButton");
    structureButton_->setSymbol("list.bullet.rectangle");
    modeRow->addWidget(structureButton_);
    erButton_ = new vorn::VornGlassButton(QString(), false, modes_);
    erButton_->setObjectName("erModeButton");
    erButton_->setSymbol("point.3.connected.trianglepath.dotted");
    modeRow->addWidget(erButton_);
    bar->addWidget(modes_);
    // The stretch pushes the diagram's controls to the right end while the header is a single row.
    bar->addStretch(1);

    erControls_ = new QWidget(header);
    // Close-set, so the group fits beside the sidebar and the inspector.
    auto *controls = rowLayout(erControls_, 0, 0, Metrics::spacingS);
    zoomOut_ = new vorn::VornGlassButton(QString(), false, erControls_);
    zoomOut_->setObjectName("erZoomOut");
    zoomOut_->setSymbol("minus.magnifyingglass");
    // The zoom buttons and their label sit in a layout of their own, so they can stand closer
    // together than the rest of the group.
    auto *zoom = new QHBoxLayout;
    zoom->setSpacing(Metrics::spacing2xs);
    controls->addLayout(zoom);
    zoom->addWidget(zoomOut_);
    // The fixed width keeps the zoom buttons from shifting when the text changes length, for
    // example from 75% to 100%.
    zoomLabel_ = fixedLabel(QString(), vorn::vornMonospacedFont(vorn::VornTextStyle::caption), Tokens::textSecondary(),
                            Roles::zoomLabelWidth, erControls_);
    zoomLabel_->setObjectName("erZoomLabel");
    zoomLabel_->setAlignment(Qt::AlignCenter);
    zoom->addWidget(zoomLabel_);
    zoomIn_ = new vorn::VornGlassButton(QString(), false, erControls_);
    zoomIn_->setObjectName("erZoomIn");
    zoomIn_->setSymbol("plus.magnifyingglass");
    zoom->addWidget(zoomIn_);
    mermaidToggle_ = new vorn::VornGlassButton("Mermaid", false, erControls_);
    mermaidToggle_->setObjectName("erMermaidToggle");
    mermaidToggle_->setSymbol("chevron.left.forwardslash.chevron.right");
    controls->addWidget(mermaidToggle_);
    copyForCanvas_ = new vorn::VornPrimaryButton(QString(), erControls_);
    copyForCanvas_->setObjectName("erCopyForCanvas");
    copyForCanvas_->setSymbol("doc.on.doc");
    controls->addWidget(copyForCanvas_);
    openCanvas_ = new vorn::VornGlassButton("VornCanvas", false, erControls_);
    openCanvas_->setObjectName("erOpenCanvas");
    openCanvas_->setSymbol("scribble.variable");
    // Hidden until refreshHeader shows it, which takes both the diagram mode and a lookup that
    // found VornCanvas installed.
    openCanvas_->hide();
    controls->addWidget(openCanvas_);
    bar->addWidget(erControls_);
    column->addWidget(header);
    column->addWidget(new StudioDivider(Qt::Horizontal, this));

    // Three pages: the hint for no selection, the structure cards and the diagram. refreshHeader
    // alone chooses between them.
    content_ = new QStackedWidget(this);
    noTable_ = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::callout), Tokens::textMuted(), content_);
    noTable_->setObjectName("structureNoTable");
    noTable_->setAlignment(Qt::AlignCenter);
    content_->addWidget(noTable_);
    details_ = new QScrollArea(content_);
    details_->setObjectName("structureDetails");
    // The cards follow the viewport's width instead of keeping their own size, so a wider window
    // widens the cards.
    details_->setWidgetResizable(true);
    details_->setFrameShape(QFrame::NoFrame);
    details_->viewport()->setAutoFillBackground(false);
    content_->addWidget(details_);

    // A second stack inside the diagram page holds the canvas and the Mermaid source, so switching
    // between those two leaves the outer page choice alone.
    diagram_ = new QStackedWidget(content_);
    canvasArea_ = new QScrollArea(diagram_);
    canvasArea_->setObjectName("erCanvasArea");
    canvasArea_->setFrameShape(QFrame::NoFrame);
    // The canvas keeps its own size here, unlike the structure cards, and the area scrolls over it
    // when it is larger than the viewport.
    canvasArea_->setWidgetResizable(false);
    // QScrollArea turns on background filling for the widget it is given, which would cover the
    // viewport's shade. This rule keeps the canvas transparent. It selects by object name, so
    // renaming the area means changing the rule too.
    canvasArea_->setStyleSheet(
        QStringLiteral("QScrollArea#erCanvasArea > QWidget > QWidget { background: transparent; }"));
    QPalette shade = canvasArea_->palette();
    shade.setColor(QPalette::Window, vorn::vornOpacity(Qt::black, Roles::canvasShade));
    // The shade is painted by the viewport, not the canvas, so it also covers the space around a
    // canvas smaller than the viewport.
    canvasArea_->viewport()->setPalette(shade);
    canvasArea_->viewport()->setAutoFillBackground(true);
    // Created without a parent; setWidget on the next line hands ownership to the scroll area.
    canvas_ = new ERCanvasView(accent_);
    canvasArea_->setWidget(canvas_);
    diagram_->addWidget(canvasArea_);
    mermaid_ = new QPlainTextEdit(diagram_);
    mermaid_->setObjectName("erMermaidSource");
    mermaid_->setReadOnly(true);
    mermaid_->setFont(vorn::vornMonospacedFont(vorn::VornTextStyle::callout));
    mermaid_->setFrameShape(QFrame::NoFrame);
    // The margin belongs to the document, so it scrolls with the text instead of framing the
    // editor.
    mermaid_->document()->setDocumentMargin(Metrics::spacing2xl);
    QPalette well = mermaid_->palette();
    well.setColor(QPalette::Base, vorn::vornOpacity(Qt::black, Roles::codeWellShade));
    well.setColor(QPalette::Text, Qt::white);
    mermaid_->setPalette(well);
    diagram_->addWidget(mermaid_);
    content_->addWidget(diagram_);
    column->addWidget(content_, 1);

    connect(structureButton_, &QAbstractButton::clicked, this, [this] { setSubMode(SubMode::structure); });
    connect(erButton_, &QAbstractButton::clicked, this, [this] { setSubMode(SubMode::erDiagram); });
    // Steps start from the stored percentage, and setZoomPercent does the limiting, so a click at
    // either limit changes nothing.
    connect(zoomOut_, &QAbstractButton::clicked, this, [this] { setZoomPercent(zoomPercent_ - zoomStepPercent); });
    connect(zoomIn_, &QAbstractButton::clicked, this, [this] { setZoomPercent(zoomPercent_ + zoomStepPercent); });
    // The header refresh updates the button's active look, and the diagram refresh swaps the page;
    // neither does the other's part.
    connect(mermaidToggle_, &QAbstractButton::clicked, this, [this] {
        showMermaid_ = !showMermaid_;
        refreshHeader();
        refreshDiagram();
    });
    connect(copyForCanvas_, &QAbstractButton::clicked, this, [this] { copyMermaidForCanvas_(); });
    connect(openCanvas_, &QAbstractButton::clicked, this, &TableStructureAndERView::openCanvas);
    // A new schema can change the cards, the drawing and the node count in the ER button's text,
    // so all three are refreshed.
    connect(&browser_, &StudioTableBrowser::schemaChanged, this, [this] {
        refreshStructure();
        refreshDiagram();
        refreshHeader();
    });
    // This signal needs no check of what changed: refreshStructure compares the schema and leaves
    // the cards standing when it is the same.
    connect(&browser_, &StudioTableBrowser::tableBrowserChanged, this, &TableStructureAndERView::refreshStructure);
    connect(&context_, &StudioContext::settingsChanged, this, &TableStructureAndERView::retranslate);
    // Must come after all widgets and layouts exist, since it also places the header's items and
    // selects a content page. It does not fill the diagram, which is why refreshDiagram follows.
    retranslate();
    refreshDiagram();
}

bool TableStructureAndERView::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed: it still goes to the base class, whose result is returned, so
    // the header handles its resize as usual.
    if (watched == header_ && event->type() == QEvent::Resize) {
        placeHeaderItems();
    }
    return QWidget::eventFilter(watched, event);
}

void TableStructureAndERView::placeHeaderItems()
{
    // The diagram's controls go below the mode buttons when one row cannot hold them (longer texts).
    const QMargins margins = bar_->contentsMargins();
    // The width one row needs: both margins, both groups at their preferred widths, and two
    // spacings. With margins of 16, groups of 300 and 420 and a spacing of 12, that is 32 + 720 +
    // 24 = 776, so a header 700 wide stacks the groups.
    const int needed = margins.left() + margins.right() + modes_->sizeHint().width() + erControls_->sizeHint().width() +
                       2 * bar_->spacing();
    // isVisibleTo asks whether the controls would show if the header did, so the answer is right
    // even before the window is on screen. Hidden controls take no room and never cause stacking.
    const bool stacked = erControls_->isVisibleTo(header_) && header_->width() < needed;
    const auto direction = stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    // Leaving early when the direction already fits avoids needless layout changes during a
    // resize. Direction and alignment are always set together, so an unchanged direction means the
    // alignment is right too.
    if (bar_->direction() == direction) {
        return;
    }
    bar_->setDirection(direction);
    for (QWidget *item : {modes_, erControls_}) {
        // In a column, left alignment keeps each group at its preferred width at the left edge;
        // the empty alignment used for a row lets the layout size the groups again.
        bar_->setAlignment(item, stacked ? Qt::AlignLeft : Qt::Alignment());
    }
}

void TableStructureAndERView::retranslate()
{
    structureButton_->setText(studioText(context_, "Table Structure & DDL", "Tablo Yapısı & DDL"));
    zoomOut_->setToolTip(studioText(context_, "Zoom Out", "Uzaklaştır"));
    // The button carries only a symbol, so its tooltip doubles as the name that assistive
    // technology reads out.
    zoomOut_->setAccessibleName(zoomOut_->toolTip());
    zoomIn_->setToolTip(studioText(context_, "Zoom In", "Yakınlaştır"));
    zoomIn_->setAccessibleName(zoomIn_->toolTip());
    copyForCanvas_->setText(studioText(context_, "Copy for VornCanvas", "VornCanvas İçin Kopyala"));
    noTable_->setText(studioText(context_, "Select a table from the sidebar to view structure & DDL.",
                                 "Yapı & DDL görmek için sol panelden bir tablo seçin."));
    refreshHeader();
    // The schema is the same in another language, so the comparison in refreshStructure would keep
    // the cards with their old texts. Forgetting the shown schema forces them to be built again.
    shownSchema_.reset();
    refreshStructure();
}

void TableStructureAndERView::setSubMode(SubMode mode)
{
    subMode_ = mode;
    // The lookup answers later and refreshes the header itself. Until then the header uses the
    // previous answer. Leaving the diagram needs no lookup, as the VornCanvas button is hidden in
    // structure mode.
    if (mode == SubMode::erDiagram) {
        lookUpCanvas();
    }
    refreshHeader();
    refreshStructure();
}

void TableStructureAndERView::setZoomPercent(int percent)
{
    // Each zoom change passes through this clamp, so the stored value, the canvas and the label
    // agree. A value of 125 within the limits gives a scale of 1.25 and the label 125%. Dividing
    // by 100.0 matters: integer division would turn 75 into 0.
    zoomPercent_ = std::clamp(percent, minimumZoomPercent, maximumZoomPercent);
    canvas_->setZoom(zoomPercent_ / 100.0);
    refreshHeader();
}

// Sets the header and the content page from the current flags and browser state, without building
// anything, so it can be called at any time and repeatedly.
void TableStructureAndERView::refreshHeader()
{
    const bool er = subMode_ == SubMode::erDiagram;
    structureButton_->setActive(!er);
    erButton_->setActive(er);
    erButton_->setText(studioText(context_, "ER Diagram", "ER Diyagramı") +
                       QStringLiteral(" (%1)").arg(browser_.erGraph().nodes.size()));
    // Visibility has to be set before the items are placed, because placeHeaderItems stacks only
    // when the controls are to be shown.
    erControls_->setVisible(er);
    placeHeaderItems();
    zoomLabel_->setText(QStringLiteral("%1%").arg(zoomPercent_));
    mermaidToggle_->setActive(showMermaid_);
    openCanvas_->setVisible(er && canvasInstalled_);
    // Diagram mode wins whether or not a table is selected, since the graph does not depend on the
    // selection. Otherwise a schema leads to the cards, and no schema to the hint. The casts give
    // the three widget types one common type, which the conditional operator requires.
    content_->setCurrentWidget(er                               ? static_cast<QWidget *>(diagram_)
                               : browser_.selectedTableSchema() ? static_cast<QWidget *>(details_)
                                                                : static_cast<QWidget *>(noTable_));
}

void TableStructureAndERView::refreshDiagram()
{
    const ERDiagramGraph &graph = browser_.erGraph();
    canvas_->setGraph(graph);
    const QString source = QString::fromStdString(graph.mermaidSource);
    // setPlainText resets the cursor, selection and scroll position, so the text is replaced only
    // when it differs.
    if (mermaid_->toPlainText() != source) {
        mermaid_->setPlainText(source);
    }
    diagram_->setCurrentWidget(showMermaid_ ? static_cast<QWidget *>(mermaid_) : static_cast<QWidget *>(canvasArea_));
}

void TableStructureAndERView::refreshStructure()
{
    // Done before the early returns below, so the right page shows even when no cards are built.
    refreshHeader();
    const auto &schema = browser_.selectedTableSchema();
    if (!schema) {
        // The old cards stay in the hidden page. Forgetting their schema makes the next selection
        // build new ones, even for the same table.
        shownSchema_.reset();
        return;
    }
    // Built again only when the description itself changed, so the scroll stays put otherwise.
    if (shownSchema_ && *shownSchema_ == *schema) {
        return;
    }
    // Kept as the value to compare with at the next refresh; it must be set whenever cards are
    // built, or each signal would build them again and lose the scroll position.
    shownSchema_ = *schema;
    auto *stack = new QWidget;
    stack->setObjectName("structureCards");
    auto *cards = new QVBoxLayout(stack);
    cards->setContentsMargins(Metrics::spacing2xl, Metrics::spacing2xl, Metrics::spacing2xl, Metrics::spacing2xl);
    cards->setSpacing(Metrics::spacing2xl);
    const QFont caption = vorn::vornMonospacedFont(vorn::VornTextStyle::caption);
    const QFont captionBold = vorn::vornMonospacedFont(vorn::VornTextStyle::caption, QFont::Bold);
    const QFont caption2 = vorn::vornMonospacedFont(vorn::VornTextStyle::caption2);

    // Adds an empty card to the end of the stack and returns its inner widget, the parent for the
    // content, with the layout that takes the lines. Cards appear in the order of these calls, so
    // the blocks below fix the order on screen.
    const auto card = [&](const char *name) {
        auto *inner = new QWidget;
        auto *lines = new QVBoxLayout(inner);
        lines->setContentsMargins(QMargins());
        lines->setSpacing(Metrics::spacingM);
        auto *glass = new vorn::VornGlassCard(Metrics::spacing2xl, Metrics::radiusXl, inner, stack);
        glass->setObjectName(name);
        cards->addWidget(glass);
        return std::make_pair(inner, lines);
    };

    // Columns.
    {
        auto [inner, lines] = card("structureColumnsCard");
        auto *title = new QWidget(inner);
        auto *titleRow = rowLayout(title, 0, 0, Metrics::spacingM);
        titleRow->addWidget(cardTitle("tablecells",
                                      qText(schema->qualifiedName()) + " · " +
                                          studioText(context_, "Columns", "Sütunlar") +
                                          QStringLiteral(" (%1)").arg(schema->columns.size()),
                                      "structureColumnsTitle", title));
        titleRow->addStretch(1);
        // Tests whether a count is present, not its value: a table without a known count gets no
        // label.
        if (schema->rowCount) {
            auto *count =
                studioLabel(qText(vorn::vornCountText(*schema->rowCount, "row", "rows", "satır", context_.language())),
                            caption, accent_, title);
            count->setObjectName("structureRowCount");
            titleRow->addWidget(count);
        }
        lines->addWidget(title);
        for (const auto &info : schema->columns) {
            auto *row = new vorn::VornSurface(Tokens::surface1(), Metrics::radiusMedium, inner);
            row->setObjectName(QStringLiteral("structureColumn_%1").arg(qText(info.name)));
            auto *layout = rowLayout(row, Metrics::spacingM, Roles::tableRowInset, Metrics::spacingL);
            auto *name = new QWidget(row);
            // The key symbol and the name share one cell of fixed width, so a primary key's symbol
            // moves only the name beside it, and the data types still line up from row to row.
            name->setFixedWidth(Roles::nameColumnWidth);
            auto *nameRow = rowLayout(name, 0, 0, Roles::tableRowInset);
            if (info.isPrimaryKey) {
                auto *key = new vorn::VornSymbolLabel("key.fill", Roles::inlineSymbolSide, Tokens::warning(), name);
                key->setObjectName("structureKeySymbol");
                nameRow->addWidget(key);
            }
            nameRow->addWidget(studioLabel(qText(info.name), captionBold, Qt::white, name));
            nameRow->addStretch(1);
            layout->addWidget(name);
            layout->addWidget(fixedLabel(qText(info.dataType), caption, accent_, Roles::typeColumnWidth, row));
            layout->addWidget(fixedLabel(info.isNullable ? "NULLABLE" : "NOT NULL",
                                         vorn::vornMonospacedFont(vorn::VornTextStyle::caption2, QFont::DemiBold),
                                         info.isNullable ? Tokens::textMuted() : Tokens::success(),
                                         Roles::nullMarkColumnWidth, row));
            // The default comes last and has no fixed width, so a long one does not disturb the
            // aligned cells before it. A default of 0 reads DEFAULT 0, and a column without one
            // gets a dash.
            layout->addWidget(
                studioLabel(info.defaultValue ? "DEFAULT " + qText(*info.defaultValue) : QStringLiteral("—"), caption2,
                            Tokens::textSecondary(), row));
            layout->addStretch(1);
            lines->addWidget(row);
        }
    }

    // Foreign keys.
    {
        auto [inner, lines] = card("structureForeignKeysCard");
        lines->addWidget(cardTitle("link",
                                   studioText(context_, "Foreign Keys", "Yabancı Anahtarlar") +
                                       QStringLiteral(" (%1)").arg(schema->foreignKeys.size()),
                                   "structureForeignKeysTitle", inner));
        // The card is present even with no keys; the note then explains the count of 0 in the
        // title.
        if (schema->foreignKeys.empty()) {
            lines->addWidget(studioLabel(studioText(context_, "No foreign key constraints on this table.",
                                                    "Bu tabloda yabancı anahtar kısıtlaması yok."),
                                         vorn::vornFont(vorn::VornTextStyle::caption), Tokens::textMuted(), inner));
        }
        for (const auto &key : schema->foreignKeys) {
            auto *row = new vorn::VornSurface(Tokens::surface1(), Metrics::radiusMedium, inner);
            auto *layout = rowLayout(row, Metrics::spacingM, Metrics::spacingM, Metrics::spacingM);
            // Each entry gives one row. A column customer_id that refers to id in customers with
            // the action CASCADE reads: customer_id, arrow, customers.id, and at the right end ON
            // DELETE CASCADE.
            layout->addWidget(studioLabel(qText(key.column), captionBold, accent_, row));
            layout->addWidget(new vorn::VornSymbolLabel("arrow.right", Roles::inlineSymbolSide, Tokens::textMuted(), row));
            layout->addWidget(
                studioLabel(qText(key.referencedTable + "." + key.referencedColumn), caption, Qt::white, row));
            layout->addStretch(1);
            layout->addWidget(studioLabel("ON DELETE " + qText(key.onDelete), caption2, Tokens::warning(), row));
            lines->addWidget(row);
        }
    }

    // Indexes.
    {
        auto [inner, lines] = card("structureIndexesCard");
        lines->addWidget(cardTitle("bolt.fill",
                                   studioText(context_, "Indexes", "İndeksler") +
                                       QStringLiteral(" (%1)").arg(schema->indexes.size()),
                                   "structureIndexesTitle", inner));
        if (schema->indexes.empty()) {
            lines->addWidget(
                studioLabel(studioText(context_, "No secondary indexes defined.", "Tanımlı ikincil indeks yok."),
                            vorn::vornFont(vorn::VornTextStyle::caption), Tokens::textMuted(), inner));
        }
        for (const auto &index : schema->indexes) {
            auto *row = new vorn::VornSurface(Tokens::surface1(), Metrics::radiusMedium, inner);
            auto *layout = rowLayout(row, Metrics::spacingM, Metrics::spacingM, Metrics::spacingM);
            layout->addWidget(studioLabel(qText(index.name), captionBold, Qt::white, row));
            // Only unique indexes carry a badge; the others go straight from the name to the
            // columns.
            if (index.isUnique) {
                vorn::VornCapsuleLabel::Look look;
                look.font = vorn::vornMonospacedFont(vorn::VornTextStyle::tag, QFont::Bold);
                look.textColor = Tokens::success();
                look.fill = vorn::vornOpacity(Tokens::success(), Metrics::tintOpacity);
                look.border = Qt::transparent;
                look.horizontalInset = Roles::tableRowInset;
                look.verticalInset = Metrics::spacing2xs;
                auto *badge = new vorn::VornCapsuleLabel(row);
                badge->setLook(look);
                badge->setText("UNIQUE");
                badge->setObjectName("structureUniqueBadge");
                layout->addWidget(badge);
            }
            // Without this test an index that lists no columns would show an empty pair of
            // brackets. Columns keep the order of the index, so last_name and first_name read
            // (last_name, first_name).
            if (!index.columns.empty()) {
                QStringList names;
                for (const auto &name : index.columns) {
                    names << qText(name);
                }
                layout->addWidget(studioLabel("(" + names.join(", ") + ")", caption, accent_, row));
            }
            layout->addStretch(1);
            lines->addWidget(row);
        }
    }

    // DDL.
    if (schema->ddl && !schema->ddl->empty()) {
        auto [inner, lines] = card("structureDDLCard");
        auto *title = new QWidget(inner);
        auto *titleRow = rowLayout(title, 0, 0, Metrics::spacingM);
        titleRow->addWidget(
            cardTitle("chevron.left.forwardslash.chevron.right", "CREATE DDL", "structureDDLTitle", title));
        titleRow->addStretch(1);
        auto *copy = new vorn::VornGlassButton(studioText(context_, "Copy DDL", "DDL Kopyala"), false, title);
        copy->setObjectName("copyDDLButton");
        connect(copy, &QAbstractButton::clicked, this, &TableStructureAndERView::copyDDL);
        titleRow->addWidget(copy);
        lines->addWidget(title);
        auto *well = new vorn::VornSurface(vorn::vornOpacity(Qt::black, Roles::codeWellShade), Metrics::radiusLarge, inner);
        auto *wellLayout = rowLayout(well, Metrics::spacingL, Metrics::spacingL, 0);
        auto *ddl = studioLabel(qText(*schema->ddl), vorn::vornMonospacedFont(vorn::VornTextStyle::code),
                                Tokens::textPrimary(), well);
        ddl->setObjectName("structureDDL");
        ddl->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // Wrapping keeps a long statement from forcing the card wider than the viewport; the
        // stretch given to the label below lets it wrap at the full width of the well.
        ddl->setWordWrap(true);
        wellLayout->addWidget(ddl, 1);
        lines->addWidget(well);
    }
    // Takes up the spare height so short content stays at the top. It must follow the last card,
    // as cards are appended to the same layout.
    cards->addStretch(1);
    // Handed over only once its layout is complete, as QScrollArea expects; until this call the
    // stack has no parent. The scroll area owns it from here on.
    details_->setWidget(stack); // the previous cards go with it
}

void TableStructureAndERView::copyDDL()
{
    // Reads the schema from the browser at the moment of the click instead of keeping a copy of
    // the text in the button.
    const auto &schema = browser_.selectedTableSchema();
    if (schema && schema->ddl) {
        // The context may have no platform, so the pointer is tested before the clipboard is used.
        if (StudioPlatform *platform = context_.platform()) {
            platform->copyToClipboard(*schema->ddl);
        }
    }
    context_.showToast(context_.t("DDL copied", "DDL kopyalandı"), false);
}

void TableStructureAndERView::lookUpCanvas()
{
    // A file lookup: off the GUI thread, once each time the diagram shows.
    vorn::vornRunInBackground(
        this, [] { return vorn::isSuiteAppInstalled(vorn::VornSuiteApp::vornCanvas); },
        [this](bool installed) {
            canvasInstalled_ = installed;
            refreshHeader();
            emit canvasLookupFinished();
        });
}

void TableStructureAndERView::openCanvas()
{
    // The copy callback returns before the launch is even requested, so its work does not race
    // with VornCanvas starting up.
    copyMermaidForCanvas_();
    // The session bus and the start of a program: off the GUI thread.
    vorn::vornRunInBackground(
        this, [] { return vorn::activateOrStartSuiteApp(vorn::VornSuiteApp::vornCanvas); },
        [this](bool launched) { emit canvasLaunchFinished(launched); });
}

} // namespace vorndb
