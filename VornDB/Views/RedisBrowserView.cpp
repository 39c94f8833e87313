/*
 * Builds the Redis browser's panes and keeps them in step with the StudioRedis model: user actions
 * call the model, and its signals come back through refreshFromModel, addCollectionPage and
 * addTranscriptEntry. syncEditors loads the inspected key into the editors and remembers what they
 * showed then; save compares with that memory to decide what to write. The texts being edited also
 * live in uiState_, whose signal offers them back to the fields. The constructor builds the
 * widgets before the first refresh, because the refresh methods use them without null checks.
 */
#include "VornDB/Views/RedisBrowserView.h"

#include "VornDB/ViewModel/StudioConnections.h"
#include "VornDB/ViewModel/StudioContext.h"
#include "VornDB/ViewModel/StudioRedis.h"
#include "VornDB/Views/ByteFaithfulDocument.h"
#include "VornDB/Views/DBVisualStyle.h"
#include "VornDB/Views/RedisBrowserFields.h"
#include "VornDB/Views/RedisBrowserLists.h"
#include "VornDB/Views/RedisBrowserText.h"
#include "VornDB/Views/RedisNewKeySheet.h"
#include "VornDB/Views/RedisWriteConflictPanel.h"
#include "VornDB/Views/StudioSheetPresenter.h"
#include "VornDB/Views/StudioViewParts.h"
#include "VornDB/Views/ValuePreview.h"
#include "VornKit/Text/Utf8.h"
#include "VornKit/UI/Emblems/VornProductPalette.h"
#include "VornKit/UI/Glass/VornCapsuleLabel.h"
#include "VornKit/UI/Glass/VornDisplayText.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassRoles.h"
#include "VornKit/UI/Glass/VornGlassShape.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornGroundBackground.h"
#include "VornKit/UI/Glass/VornPrimaryButton.h"
#include "VornKit/UI/Glass/VornSurface.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <limits>

namespace vorndb {

using Metrics = vorn::VornGlassMetrics;
using Roles = vorn::VornGlassRoles;

namespace {

// Limits for previewing the inspected key. The header passes 1024 as both limits, so no shorter
// line limit cuts a key before the total does; the tooltip passes 4096 with 512 for a line.
constexpr std::size_t keyHeadBytes = 1024;
constexpr std::size_t keyTipBytes = 4096;
constexpr std::size_t keyTipLine = 512;

// The glass button with only its symbol, drawn in the danger colour.
class DangerSymbolButton : public vorn::VornGlassButton {
public:
    DangerSymbolButton(const QString &symbol, QWidget *parent) : vorn::VornGlassButton(QString(), false, parent)
    {
        setSymbol(symbol);
    }

protected:
    // Replaces the base painting entirely, so shape, focus mark and label are all drawn here, in
    // that order from back to front.
    void paintEvent(QPaintEvent * /*event*/) override
    {
        QPainter painter(this);
        // Disabled is tested first and wins over pressed. The opacity is set before anything is
        // drawn, so it dims the shape, the focus mark and the symbol alike.
        painter.setOpacity(!isEnabled() ? disabledOpacity : isDown() ? pressedOpacity : 1.0);
        vorn::paintVornGlassShape(painter, rect(), shape().cornerRadius, vorn::VornGlassTokens::surface2(),
                                  vorn::VornGlassTokens::borderSubtle());
        paintFocus(painter);
        paintLabel(painter, vorn::VornGlassTokens::danger());
    }
};

// A hidden row under a value shown in part: a caption with its sizes and a button for the rest.
struct RowCaption {
    const char *name;
    // Where captionRow stores the label it makes: the address of the view's own pointer, which is
    // unset until the row is built.
    QLabel **label;
};
struct RowButton {
    const char *name;
    const char *symbol;
    // Filled by captionRow in the same way; the button itself belongs to the row through its Qt
    // parent.
    vorn::VornGlassButton **button;
};
// Makes the row with its label and button and hands these two back through the pointers in caption
// and button. Their texts stay empty here: retranslate names the button, and the caption is
// written when there are sizes to tell.
QWidget *captionRow(QWidget *parent, const char *name, RowCaption caption, RowButton button)
{
    auto *row = new QWidget(parent);
    row->setObjectName(name);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(QMargins());
    layout->setSpacing(Metrics::spacingM);
    *caption.label = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::caption),
                                 vorn::VornGlassTokens::textSecondary(), row);
    (*caption.label)->setObjectName(caption.name);
    // The caption takes all spare width, which keeps the button at the right edge.
    layout->addWidget(*caption.label, 1);
    *button.button = new vorn::VornGlassButton(QString(), false, row);
    (*button.button)->setObjectName(button.name);
    (*button.button)->setSymbol(QString::fromLatin1(button.symbol));
    layout->addWidget(*button.button);
    // Starts hidden, because a freshly built row has no value to describe. syncEditors shows the
    // row of a cut value, refreshPageRow the one of a paged collection.
    row->hide();
    return row;
}

// Counts the members held for the detail's type; any type other than hash, list and zset falls
// through to the set's members. addCollectionPage uses the count as an index into the same vector
// that collectionText walks, so the two must choose their vector by the same types.
std::size_t memberCount(const RedisKeyDetail &detail)
{
    return detail.type == "hash"   ? detail.hashEntries.size()
           : detail.type == "list" ? detail.listItems.size()
           : detail.type == "zset" ? detail.zsetMembers.size()
                                   : detail.setMembers.size();
}

// A list's, set's or sorted set's members from `from` on, one a line, each previewed.
QString collectionText(const RedisKeyDetail &detail, std::size_t from)
{
    QStringList lines;
    if (detail.type == "zset") {
        // A start at or past the end adds no line and gives an empty text. With 1,000 members
        // shown and 1,500 now held, a start of 1000 yields the members at 1000 to 1499.
        for (std::size_t at = from; at < detail.zsetMembers.size(); ++at) {
            const RedisSortedSetMember &member = detail.zsetMembers[at];
            // The score is previewed like the member and follows it in parentheses, so member "a"
            // with score "2" reads "a (2)".
            lines.append(redisMemberPreview(member.member) + " (" + redisMemberPreview(member.score) + ")");
        }
    } else {
        const auto &items = detail.type == "list" ? detail.listItems : detail.setMembers;
        for (std::size_t at = from; at < items.size(); ++at) {
            lines.append(redisMemberPreview(items[at]));
        }
    }
    // Line breaks stand between members only. addCollectionPage relies on that: appendPlainText
    // opens a new paragraph itself, and a break at either end would leave an empty line.
    return lines.join(u'\n');
}

} // namespace

// uiState_ is made before the body runs because makeInspector already connects the TTL field to
// it. As a child of the view it goes with the view, which is why the sheet's callbacks hold it
// through a guarded pointer.
RedisBrowserView::RedisBrowserView(StudioContext &context, StudioConnections &connections, StudioRedis &redis,
                                   StudioSheetPresenter &sheets, QColor accent, QWidget *parent)
    : QWidget(parent), context_(context), connections_(connections), redis_(redis), sheets_(sheets),
      accent_(std::move(accent)), uiState_(new RedisBrowserUIState(this))
{
    setObjectName("redisBrowser");
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(QMargins());
    column->setSpacing(Metrics::spacingNone);
    column->addWidget(makeToolbar());
    column->addWidget(new StudioDivider(Qt::Horizontal, this));

    auto *body = new QHBoxLayout;
    body->setSpacing(Metrics::spacingNone);
    auto *listPane = new QWidget(this);
    listPane->setObjectName("redisKeyListPane");
    // The key list keeps its width; the inspector has the only stretch in this row and takes up
    // every change in the window's width.
    listPane->setFixedWidth(keyListWidth);
    auto *listLayout = new QVBoxLayout(listPane);
    listLayout->setContentsMargins(QMargins());
    listLayout->setSpacing(Metrics::spacingNone);
    emptyKeys_ = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::caption),
                             vorn::VornGlassTokens::textMuted(), listPane);
    emptyKeys_->setObjectName("redisEmptyKeys");
    emptyKeys_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    emptyKeys_->setWordWrap(true);
    // The label's own margin: the styling pass once the view is shown sets its contents margins back to none.
    emptyKeys_->setMargin(Metrics::spacing4xl + Metrics::spacingM);
    // The empty text and the list share this pane, and refreshFromModel shows exactly one of them,
    // depending on whether there are keys.
    listLayout->addWidget(emptyKeys_);
    keyModel_ = new RedisKeyListModel(this);
    keyList_ = new RedisKeyListView(*keyModel_, accent_, listPane);
    keyList_->setObjectName("redisKeyList");
    listLayout->addWidget(keyList_, 1);
    // A scan that ended at one of its limits says so and offers to go on.
    scanNotice_ = new QWidget(listPane);
    scanNotice_->setObjectName("redisScanNotice");
    auto *noticeColumn = new QVBoxLayout(scanNotice_);
    noticeColumn->setContentsMargins(Metrics::spacingL, Metrics::spacingM, Metrics::spacingL, Metrics::spacingL);
    noticeColumn->setSpacing(Metrics::spacingS);
    scanNoticeText_ = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::caption),
                                  vorn::VornGlassTokens::textSecondary(), scanNotice_);
    scanNoticeText_->setObjectName("redisScanNoticeText");
    scanNoticeText_->setWordWrap(true);
    noticeColumn->addWidget(scanNoticeText_);
    scanOnButton_ = new vorn::VornGlassButton(QString(), false, scanNotice_);
    scanOnButton_->setObjectName("redisScanOnButton");
    noticeColumn->addWidget(scanOnButton_, 0, Qt::AlignLeft);
    scanNotice_->hide();
    // The notice has its place below the list and is switched on its own, so it can stand under an
    // empty list too: a scan may stop early without having found a match.
    listLayout->addWidget(scanNotice_);
    body->addWidget(listPane);
    body->addWidget(new StudioDivider(Qt::Vertical, this));
    body->addWidget(makeInspector(), 1);
    column->addLayout(body, 1);

    auto *strong = new StudioDivider(Qt::Horizontal, this);
    column->addWidget(strong);
    column->addWidget(makeConsole());

    // The key as scanned, byte for byte: a key that is not UTF-8 would not survive a trip through its shown text.
    connect(keyList_, &RedisKeyListView::rowChosen, this, [this](int row) {
        // The row comes as a signed number. A negative one would turn into a huge index when cast
        // to an unsigned size, so both ends are checked before the key is read.
        if (row >= 0 && row < static_cast<int>(keyModel_->keys().size())) {
            redis_.inspectRedisKey(keyModel_->keys()[static_cast<std::size_t>(row)].key);
        }
    });
    connect(scanOnButton_, &QAbstractButton::clicked, this, [this] { redis_.scanRedisKeysOn(); });
    // redisChanged leads to a full refresh, while redisPageChanged has its own slot that appends
    // to what is shown and leaves the editors alone.
    connect(&redis_, &StudioRedis::redisChanged, this, &RedisBrowserView::refreshFromModel);
    connect(&redis_, &StudioRedis::redisInputChanged, this, &RedisBrowserView::refreshInputs);
    connect(&redis_, &StudioRedis::redisTranscriptAdded, this, &RedisBrowserView::addTranscriptEntry);
    connect(&redis_, &StudioRedis::redisPageChanged, this, &RedisBrowserView::addCollectionPage);
    // Whether writing is allowed depends on which connection is active and on its readOnly flag,
    // so both connection signals recompute it.
    connect(&connections_, &StudioConnections::connectionStateChanged, this, &RedisBrowserView::refreshWritable);
    connect(&connections_, &StudioConnections::connectionsChanged, this, &RedisBrowserView::refreshWritable);
    connect(&context_, &StudioContext::settingsChanged, this, &RedisBrowserView::retranslate);
    // The way back from the state to the fields. Typing stores the text in uiState_, which signals
    // here while the field already holds that text; setTextIfChanged then has nothing to set, and
    // the loop ends. Setting it regardless would move the cursor on each keystroke.
    connect(uiState_, &RedisBrowserUIState::editorsChanged, this, [this] {
        setTextIfChanged(*valueEditor_, uiState_->editedStringValue());
        setTextIfChanged(*ttlField_, uiState_->editedTTLText());
    });

    // The first fill, in the order the view needs: the fixed texts, the model's input lines, then
    // keys and inspected value. retranslate copes with running first because shownDetail_ is still
    // empty and it then skips the captions of a value.
    retranslate();
    refreshInputs();
    // Calls syncEditors only if the model's detail differs from shownDetail_. With nothing
    // inspected both are empty and it is skipped, so the direct call further down is what sets the
    // editors' load state in that case.
    refreshFromModel();
    // Exchanges made before this view existed are still in the model and are taken over whole;
    // later ones arrive one at a time through addTranscriptEntry.
    transcriptModel_->setEntries(redis_.redisTranscript());
    // The parent is the box around the list. Hiding the box instead of the list also gives back
    // its margins and its fixed height.
    transcript_->parentWidget()->setVisible(!redis_.redisTranscript().empty());
    // A browser placed again shows the inspected key in its fields, so a Save here keeps the stored value.
    syncEditors(redis_.selectedRedisDetail());
    refreshWritable();
    // Registered once uiState_ and the widgets exist, since the sheet's callbacks read the state
    // and call createKey on this view.
    registerNewKeySheet();
}

// The sheet is registered with this view as its owner: it leaves with the view.
RedisBrowserView::~RedisBrowserView() = default;

// The sheet that is up now, or null. Having built a dialog is not enough: it counts only while the
// presenter names it as the current sheet, so one that was closed or replaced reads as gone.
// createKey and its late answer both depend on this.
QDialog *RedisBrowserView::newKeySheet() const
{
    return newKeySheet_ != nullptr && newKeySheet_ == sheets_.currentSheet() ? newKeySheet_.data() : nullptr;
}

// Builds the row with the pattern, the scan and the new-key button. The pattern goes to the model
// on each edit, so a scan takes no argument and uses what is stored there.
QWidget *RedisBrowserView::makeToolbar()
{
    auto *toolbar = new vorn::VornSurface(vorn::vornOpacity(Qt::black, Roles::toolbarShade), 0, this);
    toolbar->setObjectName("redisScanToolbar");
    auto *row = new QHBoxLayout(toolbar);
    row->setContentsMargins(Metrics::spacingXl, Metrics::spacingM, Metrics::spacingXl, Metrics::spacingM);
    row->setSpacing(Metrics::spacingM);

    auto *group = new vorn::VornSurface(vorn::VornGlassTokens::surface2(), Metrics::radiusLarge, toolbar);
    auto *groupRow = new QHBoxLayout(group);
    groupRow->setContentsMargins(Roles::filterBoxInset, Metrics::spacingS, Roles::filterBoxInset, Metrics::spacingS);
    groupRow->setSpacing(Metrics::spacingS);
    matchLabel_ = studioLabel(QStringLiteral("MATCH"), vorn::vornMonospacedFont(Roles::smallLabelPoints, QFont::Bold),
                              accent_, group);
    groupRow->addWidget(matchLabel_);
    patternField_ = new QLineEdit(group);
    patternField_->setObjectName("redisPatternField");
    patternField_->setPlaceholderText(QStringLiteral("*"));
    patternField_->setAccessibleName(QStringLiteral("MATCH"));
    plainField(*patternField_, vorn::vornMonospacedFont(vorn::VornTextStyle::caption));
    groupRow->addWidget(patternField_, 1);
    row->addWidget(group, 1);

    scanButton_ = new vorn::VornPrimaryButton(QStringLiteral("SCAN"), toolbar);
    scanButton_->setObjectName("redisScanButton");
    scanButton_->setSymbol(QStringLiteral("arrow.clockwise"));
    row->addWidget(scanButton_);
    newKeyButton_ = new vorn::VornGlassButton(QString(), false, toolbar);
    newKeyButton_->setObjectName("redisNewKeyButton");
    newKeyButton_->setSymbol(QStringLiteral("plus"));
    row->addWidget(newKeyButton_);

    // textEdited fires for the user's typing and not for setText, so the text that refreshInputs
    // puts into the field is not sent back to the model.
    connect(patternField_, &QLineEdit::textEdited, this,
            [this](const QString &text) { redis_.setRedisScanPattern(text.toStdString()); });
    connect(patternField_, &QLineEdit::returnPressed, this, [this] { redis_.refreshRedisKeys(); });
    connect(scanButton_, &QAbstractButton::clicked, this, [this] { redis_.refreshRedisKeys(); });
    connect(newKeyButton_, &QAbstractButton::clicked, this, &RedisBrowserView::openNewKeySheet);
    return toolbar;
}

// Builds the two pages of the inspector: the placeholder at index 0 and the detail at index 1.
// refreshDetail switches to the detail by its index, so the order in which the pages are added
// matters.
QWidget *RedisBrowserView::makeInspector()
{
    inspector_ = new QStackedWidget(this);
    inspector_->setObjectName("redisInspector");

    inspectorPlaceholder_ = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::callout),
                                        vorn::VornGlassTokens::textMuted(), inspector_);
    inspectorPlaceholder_->setObjectName("redisInspectorPlaceholder");
    inspectorPlaceholder_->setAlignment(Qt::AlignCenter);
    inspectorPlaceholder_->setWordWrap(true);
    inspectorPlaceholder_->setContentsMargins(Metrics::spacingXl, Metrics::spacingXl, Metrics::spacingXl,
                                              Metrics::spacingXl);
    inspector_->addWidget(inspectorPlaceholder_);

    auto *detail = new QWidget(inspector_);
    detail->setObjectName("redisDetail");
    auto *stack = new QVBoxLayout(detail);
    stack->setContentsMargins(Metrics::spacingXl, Metrics::spacingXl, Metrics::spacingXl, Metrics::spacingXl);
    stack->setSpacing(Metrics::spacingL);

    auto *header = new QHBoxLayout;
    header->setSpacing(Metrics::spacingM);
    detailKey_ = studioLabel(QString(), vorn::vornMonospacedFont(vorn::VornTextStyle::headline, QFont::DemiBold),
                             Qt::white, detail);
    detailKey_->setObjectName("redisDetailKey");
    detailKey_->setTextFormat(Qt::PlainText); // a key is shown as stored, never read as markup
    detailKey_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Its whole text when there is room; a long key gives way to the tags beside it (the tooltip has it all).
    detailKey_->setMinimumWidth(1);
    header->addWidget(detailKey_);
    detailType_ = new vorn::VornCapsuleLabel(detail);
    detailType_->setObjectName("redisDetailType");
    header->addWidget(detailType_);
    detailTTL_ = studioLabel(QString(), vorn::vornMonospacedFont(vorn::VornTextStyle::caption2),
                             vorn::VornGlassTokens::textSecondary(), detail);
    detailTTL_->setObjectName("redisDetailTTL");
    header->addWidget(detailTTL_);
    // The stretch holds key, type and TTL together at the left and pushes the delete button to the
    // right edge.
    header->addStretch(1);
    auto *trash = new DangerSymbolButton(QStringLiteral("trash"), detail);
    trash->setObjectName("redisDeleteButton");
    deleteButton_ = trash;
    header->addWidget(deleteButton_);
    stack->addLayout(header);
    conflictPanel_ = new RedisWriteConflictPanel(context_, detail);
    // Placed between header and body, so an offer about a conflicting write is visible whichever
    // body page is up, and the edited text stays in view below it.
    stack->addWidget(conflictPanel_);
    // The answers go to the model alone. The editors are reloaded only if the inspected detail
    // changes as a result, through refreshFromModel.
    connect(conflictPanel_, &RedisWriteConflictPanel::loadRequested, this, [this] { redis_.loadConflictingValue(); });
    connect(conflictPanel_, &RedisWriteConflictPanel::keepRequested, this, [this] { redis_.dismissWriteConflict(); });

    // Pages by index: 0 is the string editor, 1 the hash view, 2 the raw text. refreshDetail
    // selects them by these numbers, so a new page belongs at the end or the numbers there must
    // change too.
    body_ = new QStackedWidget(detail);
    body_->setObjectName("redisDetailBody");

    auto *stringPage = new QWidget(body_);
    stringPage->setObjectName("redisStringPage");
    auto *stringColumn = new QVBoxLayout(stringPage);
    stringColumn->setContentsMargins(QMargins());
    stringColumn->setSpacing(Metrics::spacingL);
    binaryNotice_ = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::caption),
                                vorn::VornGlassTokens::textSecondary(), stringPage);
    binaryNotice_->setObjectName("redisBinaryNotice");
    binaryNotice_->setWordWrap(true);
    binaryNotice_->hide();
    stringColumn->addWidget(binaryNotice_);
    valueEditor_ = new QPlainTextEdit;
    valueEditor_->setObjectName("redisValueEditor");
    plainEditor(*valueEditor_, vorn::vornMonospacedFont(vorn::VornTextStyle::callout), Qt::white);
    // The editor's own child: it goes after the editor that shows it.
    valueDocument_ = new ByteFaithfulDocument(
        ByteFaithfulDocument::TypedLineBreak::crlfWhereAllAre,
        [font = valueEditor_->font()](QTextDocument &made) {
            // QPlainTextEdit needs a document whose layout is a QPlainTextDocumentLayout, and a
            // plain QTextDocument does not come with one. It is therefore set on a document as it
            // is made, before the editor gets it.
            made.setDocumentLayout(new QPlainTextDocumentLayout(&made));
            // The font was copied from the editor after plainEditor had styled it. A new document
            // would otherwise start with the application's default font.
            made.setDefaultFont(font);
        },
        std::numeric_limits<std::size_t>::max(), valueEditor_);
    valueEditor_->setDocument(valueDocument_->document());
    stringColumn->addWidget(boxed(valueEditor_, vorn::vornOpacity(Qt::black, Roles::valueEditorShade),
                                  Metrics::radiusLarge, Metrics::spacingM, stringPage),
                            1);
    cutRow_ = captionRow(stringPage, "redisValueCutRow", {"redisValueCaption", &valueCaption_},
                         {"redisCopyValueButton", "doc.on.doc", &copyValueButton_});
    stringColumn->addWidget(cutRow_);
    // A widget of its own, so refreshWritable hides label, field and Save in one step on a
    // read-only connection. Being part of the string page, it is offered for strings and not for
    // collections.
    ttlRow_ = new QWidget(stringPage);
    ttlRow_->setObjectName("redisTTLRow");
    auto *ttlLayout = new QHBoxLayout(ttlRow_);
    ttlLayout->setContentsMargins(QMargins());
    ttlLayout->setSpacing(Metrics::spacingM);
    ttlLabel_ = studioLabel(QStringLiteral("TTL (s):"), vorn::vornFont(vorn::VornTextStyle::caption),
                            vorn::VornGlassTokens::textSecondary(), ttlRow_);
    ttlLayout->addWidget(ttlLabel_);
    ttlField_ = new QLineEdit;
    ttlField_->setObjectName("redisTTLField");
    ttlField_->setAccessibleName(QStringLiteral("TTL (s)"));
    plainField(*ttlField_, vorn::vornMonospacedFont(vorn::VornTextStyle::caption));
    auto *ttlBox =
        boxed(ttlField_, vorn::VornGlassTokens::surface2(), Metrics::radiusMedium, Metrics::spacingS, ttlRow_);
    ttlBox->setFixedWidth(Roles::shortNumberFieldWidth);
    ttlLayout->addWidget(ttlBox);
    ttlLayout->addStretch(1);
    saveButton_ = new vorn::VornPrimaryButton(QString(), ttlRow_);
    saveButton_->setObjectName("redisSaveButton");
    ttlLayout->addWidget(saveButton_);
    stringColumn->addWidget(ttlRow_);
    body_->addWidget(stringPage);

    hashModel_ = new RedisHashModel(this);
    hashView_ = new RedisHashView(*hashModel_, accent_, body_);
    hashView_->setObjectName("redisHashView");
    body_->addWidget(hashView_);

    rawPreview_ = new QPlainTextEdit;
    rawPreview_->setObjectName("redisRawPreview");
    plainEditor(*rawPreview_, vorn::vornMonospacedFont(vorn::VornTextStyle::callout), Qt::white);
    rawPreview_->setReadOnly(true);
    // Set after setReadOnly, which replaces the interaction flags with its own; in the other
    // order, selecting by keyboard could be lost.
    rawPreview_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    rawPreview_->document()->setDocumentMargin(Metrics::spacingL);
    body_->addWidget(boxed(rawPreview_, vorn::vornOpacity(Qt::black, Roles::valueWellShade), Metrics::radiusLarge,
                           Metrics::spacingNone, body_));
    stack->addWidget(body_, 1);
    pageRow_ = captionRow(detail, "redisCollectionPageRow", {"redisCollectionCaption", &pageCaption_},
                          {"redisLoadMoreButton", "chevron.down", &loadMoreButton_});
    // The row sits below body_ and not inside one of its pages, so hashes on page 1 and lists,
    // sets and sorted sets on page 2 share it.
    stack->addWidget(pageRow_);
    inspector_->addWidget(detail);

    // textChanged also fires when a value is loaded by code, so uiState_ follows every change of
    // the editor, typed or loaded.
    connect(valueEditor_, &QPlainTextEdit::textChanged, this,
            [this] { uiState_->setEditedStringValue(redisEditorText(*valueEditor_)); });
    // The TTL field reports typing alone. Its loaded text travels the other way: syncEditors sets
    // it in uiState_, and editorsChanged puts it into the field.
    connect(ttlField_, &QLineEdit::textEdited, uiState_, &RedisBrowserUIState::setEditedTTLText);
    connect(saveButton_, &QAbstractButton::clicked, this, &RedisBrowserView::save);
    connect(deleteButton_, &QAbstractButton::clicked, this, &RedisBrowserView::deleteInspected);
    connect(copyValueButton_, &QAbstractButton::clicked, this, &RedisBrowserView::copyValue);
    connect(loadMoreButton_, &QAbstractButton::clicked, this, [this] { redis_.loadMoreRedisMembers(); });
    return inspector_;
}

// Builds the command line and the list of past exchanges below it. Like the scan pattern, the
// typed command is stored in the model on each edit, and Enter and Send merely tell the model to
// run it.
QWidget *RedisBrowserView::makeConsole()
{
    auto *console = new vorn::VornSurface(vorn::vornOpacity(Qt::black, Roles::consoleShade), 0, this);
    console->setObjectName("redisConsole");
    auto *column = new QVBoxLayout(console);
    column->setContentsMargins(QMargins());
    column->setSpacing(Metrics::spacingS);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(Metrics::spacingXl, Metrics::spacingM, Metrics::spacingXl, 0);
    row->setSpacing(Metrics::spacingM);
    row->addWidget(studioLabel(QStringLiteral("redis>"),
                               vorn::vornMonospacedFont(vorn::VornTextStyle::caption, QFont::Bold), accent_, console));
    consoleInput_ = new QLineEdit(console);
    consoleInput_->setObjectName("redisConsoleInput");
    consoleInput_->setAccessibleName(QStringLiteral("redis>"));
    plainField(*consoleInput_, vorn::vornMonospacedFont(vorn::VornTextStyle::caption));
    row->addWidget(consoleInput_, 1);
    sendButton_ = new vorn::VornGlassButton(QString(), false, console);
    sendButton_->setObjectName("redisConsoleSend");
    row->addWidget(sendButton_);
    column->addLayout(row);

    // A list of exchanges, each previewed once: a long reply costs its preview, and a new one leaves the
    // rows before it as they are.
    transcriptModel_ = new RedisTranscriptModel(
        vorn::vornMonospacedFont(vorn::VornTextStyle::caption),
        [this](std::size_t shown, std::size_t total) { return valueShownCaption(context_.language(), shown, total); },
        this);
    transcript_ = new QListView;
    transcript_->setObjectName("redisTranscript");
    transcript_->setModel(transcriptModel_);
    transcript_->setFrameShape(QFrame::NoFrame);
    // Exchanges have different numbers of lines, so each row is measured by itself; uniform sizes
    // would give them all the height of the first.
    transcript_->setUniformItemSizes(false);
    transcript_->setTextElideMode(Qt::ElideNone);
    // A long line keeps its shape and is reached by scrolling sideways.
    transcript_->setWordWrap(false);
    // One exchange can be taller than the box. Scrolling by whole items would jump over the part
    // of it that does not fit.
    transcript_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    transcript_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    transcript_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Exchanges are picked whole; Ctrl+C copies the picked ones as they read.
    transcript_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto *copyExchanges = new QAction(transcript_);
    copyExchanges->setShortcut(QKeySequence::Copy);
    // Limited to the list having the focus, so the same keys in the command line or the value
    // editor still copy from there.
    copyExchanges->setShortcutContext(Qt::WidgetShortcut);
    transcript_->addAction(copyExchanges);
    connect(copyExchanges, &QAction::triggered, this, [this] {
        QModelIndexList picked = transcript_->selectionModel()->selectedRows();
        // The selection model gives rows in the order of picking. Sorting the indexes brings them
        // back to the order on screen, from top to bottom, so the newest picked exchange comes
        // first.
        std::sort(picked.begin(), picked.end());
        QStringList texts;
        for (const QModelIndex &index : picked) {
            texts.append(index.data().toString());
        }
        // With nothing picked the clipboard keeps what it had; setting an empty text would wipe
        // it.
        if (!texts.isEmpty()) {
            QGuiApplication::clipboard()->setText(texts.join(QStringLiteral("\n\n")));
        }
    });
    transcript_->setAttribute(Qt::WA_TranslucentBackground);
    // The viewport paints its own background, so it has to be switched off as well for the
    // console's shade to show through the list.
    transcript_->viewport()->setAutoFillBackground(false);
    {
        QPalette palette = transcript_->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, vorn::VornGlassTokens::textPrimary());
        transcript_->setPalette(palette);
    }
    auto *transcriptBox = new QWidget(console);
    transcriptBox->setObjectName("redisTranscriptBox");
    auto *transcriptLayout = new QVBoxLayout(transcriptBox);
    transcriptLayout->setContentsMargins(Metrics::spacingXl, 0, Metrics::spacingXl, Metrics::spacingM);
    transcriptLayout->addWidget(transcript_);
    // The console takes the same height whether one exchange or many are kept; longer contents
    // scroll inside the box.
    transcriptBox->setFixedHeight(transcriptHeight);
    transcriptBox->hide();
    column->addWidget(transcriptBox);
    // The row's foot while the transcript is hidden.
    column->addSpacing(Metrics::spacingXs);

    connect(consoleInput_, &QLineEdit::textEdited, this,
            [this](const QString &text) { redis_.setRedisRawCommandInput(text.toStdString()); });
    connect(consoleInput_, &QLineEdit::returnPressed, this, [this] { redis_.runRawRedisCommand(); });
    connect(sendButton_, &QAbstractButton::clicked, this, [this] { redis_.runRawRedisCommand(); });
    return console;
}

// Sets the words that depend on the language, at construction and after each change of settings.
// Texts built from values are made anew from shownDetail_ and binaryBytes_, without loading the
// editors again, so unsaved edits survive a change of language.
void RedisBrowserView::retranslate()
{
    newKeyButton_->setText(studioText(context_, "New Key", "Yeni Anahtar"));
    inspectorPlaceholder_->setText(studioText(context_, "Select a Redis key to inspect or edit its value.",
                                              "Değerini görmek veya düzenlemek için bir Redis anahtarı seçin."));
    saveButton_->setText(studioText(context_, "Save String Value", "Değeri Kaydet"));
    deleteButton_->setToolTip(studioText(context_, "Delete Key", "Anahtarı Sil"));
    // Read back from the tooltip set just before, so a screen reader gets the same words in the
    // same language.
    deleteButton_->setAccessibleName(deleteButton_->toolTip());
    consoleInput_->setPlaceholderText(studioText(context_,
                                                 "Run raw command (e.g. SET hello \"world\" EX 60, INFO server)",
                                                 "Ham komut çalıştır (örn. SET hello \"world\" EX 60, INFO server)"));
    sendButton_->setText(studioText(context_, "Send", "Gönder"));
    ttlField_->setPlaceholderText(studioText(context_, "optional", "opsiyonel"));
    scanNoticeText_->setText(
        studioText(context_, "The scan stopped before the end of the database; more keys may match.",
                   "Tarama veritabanının sonuna varmadan durdu; eşleşen başka anahtarlar olabilir."));
    scanOnButton_->setText(studioText(context_, "Scan On", "Taramayı Sürdür"));
    copyValueButton_->setText(studioText(context_, "Copy Value", "Değeri Kopyala"));
    loadMoreButton_->setText(studioText(context_, "Load More", "Daha Fazla Yükle"));
    refreshPageRow();
    conflictPanel_->retranslate();
    // syncEditors writes this caption when a value is loaded; here the same sizes are put into the
    // new language.
    if (shownDetail_ && shownDetail_->stringCut) {
        valueCaption_->setText(
            valueShownCaption(context_.language(), shownBytes_, static_cast<std::size_t>(shownDetail_->stringBytes)));
    }
    refreshEmptyText();
    refreshBinaryNotice();
}

// An empty list means different things after a full scan and after one that stopped early. In the
// second case matches may still lie ahead, so the text speaks only of the part already scanned.
void RedisBrowserView::refreshEmptyText()
{
    emptyKeys_->setText(
        redis_.redisScanStoppedEarly()
            ? studioText(context_, "No matching keys in the part scanned so far.",
                         "Şimdiye kadar taranan kısımda eşleşen anahtar yok.")
            : studioText(context_, "No keys found for pattern.", "Desenle eşleşen anahtar bulunamadı."));
}

// Decides by binaryBytes_, so syncEditors must set it and shownDetail_ before calling. retranslate
// calls it as well, to renew the words.
void RedisBrowserView::refreshBinaryNotice()
{
    if (!binaryBytes_) {
        binaryNotice_->hide();
        return;
    }
    // The size is the stored value's full length, which can exceed the bytes held in binaryBytes_.
    // A negative length is written as 0.
    const std::string size = std::to_string(shownDetail_ ? std::max<std::int64_t>(shownDetail_->stringBytes, 0) : 0);
    binaryNotice_->setText(studioText(
        context_, "Binary value (" + size + " bytes, not UTF-8): shown in hexadecimal, not editable as text.",
        "İkili değer (" + size + " bayt, UTF-8 değil): onaltılık gösterilir, metin olarak düzenlenemez."));
    binaryNotice_->show();
}

// No active connection counts as not writable, the same as a read-only one.
bool RedisBrowserView::isWritable() const
{
    const auto active = connections_.activeConnection();
    return active && !active->readOnly;
}

// The controls that write are hidden, not just disabled. save and deleteInspected still ask
// isWritable again, so they do not depend on this having run after the latest change of
// connection.
void RedisBrowserView::refreshWritable()
{
    const bool writable = isWritable();
    newKeyButton_->setVisible(writable);
    deleteButton_->setVisible(writable);
    ttlRow_->setVisible(writable);
}

// Brings the model's two input lines into their fields, for changes that did not come from typing
// there. A field that already matches is left alone, which keeps its cursor and selection.
void RedisBrowserView::refreshInputs()
{
    setTextIfChanged(*patternField_, qText(redis_.redisScanPattern()));
    setTextIfChanged(*consoleInput_, qText(redis_.redisRawCommandInput()));
}

// The full pass after the model changed. It may run at any time and for reasons unrelated to the
// inspected key, such as the end of a scan, so it must not disturb edits unless that key's detail
// really changed.
void RedisBrowserView::refreshFromModel()
{
    keyModel_->setKeys(redis_.redisKeys());
    keyModel_->setSelectedKey(redis_.selectedRedisKey());
    const bool empty = redis_.redisKeys().empty();
    emptyKeys_->setVisible(empty);
    keyList_->setVisible(!empty);
    scanNotice_->setVisible(redis_.redisScanStoppedEarly());
    // Disabled while the model is loading, as the scan button is below, so the two buttons cannot
    // start a second scan on top of a running one.
    scanOnButton_->setEnabled(!redis_.isLoadingRedis());
    refreshEmptyText();
    scanButton_->setEnabled(!redis_.isLoadingRedis());
    // The console's line may have been cleared after a reply.
    refreshInputs();
    // Compares the whole detail, not just the key. An equal one is not loaded again, since loading
    // would overwrite unsaved edits; a value read anew with other contents does replace them.
    if (redis_.selectedRedisDetail() != shownDetail_) {
        syncEditors(redis_.selectedRedisDetail());
    }
    // The edits stay as typed while the offer is up: only the user's choice replaces them.
    conflictPanel_->setConflict(redis_.redisWriteConflict());
}

// Loads a detail into the editors and records the baseline for save: editorKey_, storedValue_,
// loadedTTL_ and loadedText_. These have to be set together, because a baseline from another key
// would make save misjudge what was edited. Without a detail everything is emptied and the
// placeholder appears.
void RedisBrowserView::syncEditors(const std::optional<RedisKeyDetail> &detail)
{
    shownDetail_ = detail;
    editorKey_ = detail ? std::optional(detail->key) : std::nullopt;
    // Bytes that are not text are shown, never edited: no text of them would write them back.
    binaryBytes_ = detail ? detail->binaryValue : std::nullopt;
    // Only a value read whole is ever written back; of a longer one the editor shows a preview.
    const bool cut = detail && detail->stringCut;
    // Stays empty for binary values, cut values and keys that are not strings. save takes the
    // empty optional to mean that the value must not be written.
    storedValue_ = detail && !binaryBytes_ && !cut ? detail->stringValue : std::nullopt;
    // The bytes received, as against the full length in stringBytes: of a 200,000-byte value read
    // up to 65,536, the caption is given 65,536 and 200,000.
    shownBytes_ = binaryBytes_ ? binaryBytes_->size() : detail && detail->stringValue ? detail->stringValue->size() : 0;
    // The stored bytes go into the editor as they are, so a save changes only the bytes edited.
    valueDocument_->load(binaryBytes_   ? redisHexDump(*binaryBytes_).toStdString()
                         : cut          ? ValuePreview::of(detail->stringValue.value_or("")).text.toStdString()
                         : storedValue_ ? *storedValue_
                                        : std::string(),
                         0);
    // Taken from the editor and not from the stored bytes, as the editor's text can differ from
    // them, for instance in its line breaks. loadedText_ below is read the same way, so an
    // untouched value compares equal.
    uiState_->setEditedStringValue(redisEditorText(*valueEditor_));
    cutRow_->setVisible(cut);
    // A copy of the previous key may still be waiting for its answer and have left the button
    // disabled; the new key must not inherit that.
    copyValueButton_->setEnabled(true);
    if (cut) {
        valueCaption_->setText(
            valueShownCaption(context_.language(), shownBytes_, static_cast<std::size_t>(detail->stringBytes)));
    }
    // Only a positive number of seconds is shown. Redis answers -1 for a key without expiry, and
    // that leaves the field empty; 45 is written as "45".
    uiState_->setEditedTTLText(detail && detail->ttlSeconds > 0 ? QString::number(detail->ttlSeconds) : QString());
    // Parsed from the field's text by the function save uses, so an untouched field gives an equal
    // result: "45" gives 45 both times, and an empty field gives no TTL both times.
    loadedTTL_ = redisTTLFromText(uiState_->editedTTLText().toStdString());
    // What the editor shows of the stored value: a save writes only what changed from it.
    loadedText_ = redisEditorText(*valueEditor_);
    // Neither a hexadecimal dump nor a preview can stand for the stored bytes, so neither may be
    // typed into.
    valueEditor_->setReadOnly(binaryBytes_.has_value() || cut);
    refreshBinaryNotice();
    refreshDetail();
}

// Shows shownDetail_: header, body page and page row. It does not fill the string editor, which
// syncEditors has done before calling it.
void RedisBrowserView::refreshDetail()
{
    if (!shownDetail_) {
        inspector_->setCurrentWidget(inspectorPlaceholder_);
        return;
    }
    const RedisKeyDetail &detail = *shownDetail_;
    // A key may be megabytes long: the header shows its head, the tooltip a longer one.
    detailKey_->setText(ValuePreview::of(detail.key, keyHeadBytes, keyHeadBytes).text);
    detailKey_->setToolTip(vorn::vornPlainToolTip(ValuePreview::of(detail.key, keyTipBytes, keyTipLine).text));
    // One colour per type, used in full for the tag's text and thinned for its fill.
    const QColor tone = DBVisualStyle::color(detail.type);
    vorn::VornCapsuleLabel::Look look;
    look.font = vorn::vornMonospacedFont(vorn::VornTextStyle::caption2, QFont::Bold);
    look.textColor = tone;
    look.fill = vorn::vornOpacity(tone, Roles::valueTypeCapsuleTint);
    look.horizontalInset = Metrics::spacingS;
    look.verticalInset = Metrics::spacing2xs;
    detailType_->setLook(look);
    detailType_->setText(qText(detail.type).toUpper());
    detailTTL_->setText(redisTTLCaption(detail.ttlSeconds));
    if (detail.type == "string") {
        body_->setCurrentIndex(0);
    } else if (detail.type == "hash") {
        hashModel_->setEntries(detail.hashEntries);
        body_->setCurrentIndex(1);
    } else {
        const bool members = detail.type == "list" || detail.type == "set" || detail.type == "zset";
        // Types with members are listed from the first one on; any remaining type is shown by the
        // raw preview that the model supplied.
        setTextIfChanged(*rawPreview_, members ? collectionText(detail, 0) : qText(detail.rawPreview));
        body_->setCurrentIndex(2);
    }
    refreshPageRow();
    inspector_->setCurrentIndex(1);
}

// Shows how much of a paged collection is held. A detail that is not paged, or none at all, hides
// the row and leaves the old caption unread.
void RedisBrowserView::refreshPageRow()
{
    const bool paged = shownDetail_ && shownDetail_->collectionPaged;
    pageRow_->setVisible(paged);
    if (!paged) {
        return;
    }
    pageCaption_->setText(redisCollectionCaption(context_.language(), memberCount(*shownDetail_),
                                                 shownDetail_->collectionSize, shownDetail_->memoryUsage));
    // A cursor is there as long as more pages can be asked for. After the last page the button
    // goes while the caption stays.
    loadMoreButton_->setVisible(shownDetail_->collectionCursor.has_value());
    // Off while a page is on its way, so a second click does not ask again before the cursor has
    // moved on.
    loadMoreButton_->setEnabled(!redis_.isLoadingRedisPage());
}

// Extends the shown collection in place after a page was read. Going through refreshFromModel
// instead would load the editors anew and lay out all members again, at a cost that grows with
// each page.
void RedisBrowserView::addCollectionPage()
{
    const auto &detail = redis_.selectedRedisDetail();
    // Appending makes sense only to the same key with the same type. If the selection moved or the
    // key now holds another type, the full refresh replaces what is shown.
    if (!detail || !shownDetail_ || detail->key != shownDetail_->key || detail->type != shownDetail_->type) {
        return refreshFromModel();
    }
    // Only the members that came with the page are made and laid out; the rows shown stay.
    const std::size_t before = memberCount(*shownDetail_);
    // A signal that brought no new members, such as the start or failure of a page load, appends
    // nothing and just renews the row below.
    if (memberCount(*detail) > before) {
        if (detail->type == "hash") {
            // The hash model is given the complete list of entries, unlike the raw text, which
            // gets only the part from the old count on.
            hashModel_->appendEntries(detail->hashEntries);
        } else {
            rawPreview_->appendPlainText(collectionText(*detail, before));
        }
    }
    // Must follow the count taken above, which needs the old detail. It also makes the next
    // refreshFromModel see equal details and leave the members as they are.
    shownDetail_ = detail;
    refreshPageRow();
}

// Adds the newest exchange, which the model keeps at the front. It takes that one entry per
// signal, so the rows already shown need not be rebuilt.
void RedisBrowserView::addTranscriptEntry()
{
    const auto &entries = redis_.redisTranscript();
    if (entries.empty()) {
        return;
    }
    // The limit goes along so that the list can be held to the same length as the model's
    // transcript.
    transcriptModel_->prepend(entries.front().text, entries.front().totalBytes, StudioRedis::redisTranscriptLimit);
    transcript_->scrollToTop();
    // The box is hidden until there is a first exchange; later calls find it visible already.
    transcript_->parentWidget()->setVisible(true);
}

// Writes the edits to the inspected key. Value and TTL are judged separately: an unchanged value
// is not sent, and an unchanged TTL is passed as keepTTL.
void RedisBrowserView::save()
{
    // Only a value that came from the inspected key goes back to it, with the texts as they are now.
    const auto &detail = redis_.selectedRedisDetail();
    // editorKey_ names the key whose value is in the editors. If the model has moved on to another
    // key and the editors have not followed yet, the two differ and nothing is written, so one
    // key's text cannot land in another. An empty editorKey_ never equals a key.
    if (!detail || !shownDetail_ || editorKey_ != detail->key || !isWritable()) {
        return;
    }
    const QString edited = uiState_->editedStringValue();
    const auto ttl = redisTTLFromText(uiState_->editedTTLText().toStdString());
    // A TTL field left as the key filled it keeps the key's expiry as it is, not the seconds it showed then.
    const bool ttlEdited = ttl != loadedTTL_;
    if (!storedValue_ || edited == loadedText_) { // the value as it is: only the TTL is written
        ttlEdited ? redis_.saveRedisTTL(detail->key, ttl) : redis_.saveRedisTTL(detail->key, StudioRedis::keepTTL);
        return;
    }
    // The bytes come from the document and not from the edited text, because its QString form does
    // not keep every detail of the stored bytes. The text serves only to tell whether there was an
    // edit.
    ttlEdited ? redis_.saveRedisString(detail->key, valueDocument_->bytes(), ttl)
              : redis_.saveRedisString(detail->key, valueDocument_->bytes(), StudioRedis::keepTTL);
}

// Fetches the value again instead of copying from the editor, which for a cut value holds a
// preview and for a binary one a hexadecimal dump.
void RedisBrowserView::copyValue()
{
    if (!shownDetail_ || shownDetail_->type != "string") {
        return;
    }
    // Off until the answer comes, so repeated clicks do not fetch a large value several times.
    copyValueButton_->setEnabled(false);
    redis_.fetchRedisString(
        shownDetail_->key, [self = QPointer<RedisBrowserView>(this)](std::optional<std::string> bytes) {
            // The answer can arrive after the view is gone; the guarded pointer is then null and
            // nothing of the view may be touched.
            if (self.isNull()) {
                return;
            }
            // Enabled before the result is looked at, so the user can try again after a failed
            // fetch. In that case the clipboard keeps its contents.
            self->copyValueButton_->setEnabled(true);
            if (!bytes) {
                return;
            }
            // Text as text; other bytes as they are, which no text form would keep.
            auto *copied = new QMimeData;
            if (vorn::utf8::isValid(*bytes)) {
                // The length is passed explicitly, so a zero byte inside the value does not end
                // the text early.
                copied->setText(QString::fromUtf8(bytes->data(), static_cast<qsizetype>(bytes->size())));
            } else {
                copied->setData(QStringLiteral("application/octet-stream"),
                                QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size())));
            }
            // The clipboard takes ownership of the data, which is why it is not deleted here.
            QGuiApplication::clipboard()->setMimeData(copied);
        });
}

// Acts on the key the model has selected at the time of the click, and does nothing without one or
// without a writable connection.
void RedisBrowserView::deleteInspected()
{
    const auto &detail = redis_.selectedRedisDetail();
    if (detail && isWritable()) {
        redis_.deleteRedisKey(detail->key);
    }
}

void RedisBrowserView::openNewKeySheet()
{
    // Emptied before the sheet is raised, so it opens blank and not with the texts of its last
    // use.
    uiState_->setNewKeyName(QString());
    uiState_->setNewKeyValue(QString());
    // Raising the flag is all that is needed: its signal is what the sheet was registered with. If
    // the flag is already up, nothing is signalled.
    uiState_->setShowNewKeySheet(true);
}

// Sends the new key and keeps the sheet waiting for the answer. The sheet calls it with replace as
// the user chose there.
void RedisBrowserView::createKey(const QString &name, const QString &value, bool replace)
{
    // Spaces around the name are dropped and a name of nothing but spaces is refused; the value is
    // sent exactly as typed.
    const QString trimmedName = name.trimmed();
    QDialog *sheet = newKeySheet();
    // Found by its object name and cast without a check, so that name must belong to a
    // RedisNewKeySheet and nothing else in the dialog.
    auto *content = sheet != nullptr
                        ? static_cast<RedisNewKeySheet *>(sheet->findChild<QWidget *>("redisNewKeySheetContent"))
                        : nullptr;
    if (trimmedName.isEmpty() || content == nullptr) {
        return; // the sheet stays open
    }
    // The sheet stays up until the answer: a name already taken is said there.
    content->setBusy(true);
    // Kept for the answer as well, so a conflict names the key that was sent even if the name
    // field has changed since.
    const std::string key = trimmedName.toStdString();
    redis_.createRedisString(key, value.toStdString(), replace,
                             [self = QPointer<RedisBrowserView>(this), sheet = QPointer<QDialog>(sheet), content,
                              key](std::optional<std::string> existingType) {
                                 // content is a plain pointer and lives only as long as its sheet,
                                 // so the sheet is checked before content is used. The last test
                                 // also drops the answer if this sheet is no longer the one on
                                 // show.
                                 if (self.isNull() || sheet.isNull() || sheet.data() != self->newKeySheet()) {
                                     return; // closed meanwhile
                                 }
                                 content->setBusy(false);
                                 // A type here means that the name is taken. The sheet stays up
                                 // with the conflict and is no longer busy, so the user can pick
                                 // another name or replace the key.
                                 if (existingType) {
                                     content->showConflict(std::pair(key, *existingType));
                                     return;
                                 }
                                 // Lowering the flag is how the sheet is closed; the texts stay in
                                 // uiState_ until openNewKeySheet clears them.
                                 self->uiState_->setShowNewKeySheet(false);
                             });
}

void RedisBrowserView::registerNewKeySheet()
{
    // Read through a guard: the state is one of the view's children, and may go before the presenter
    // hears that the view went.
    const QPointer<RedisBrowserUIState> state = uiState_;
    // Ties the sheet to one flag: opening, success and dismissal each just set it, and
    // newKeySheetChanged is the signal given for re-reading isRaised. With the view as owner, the
    // registration ends when the view does.
    sheets_.registerSheet(
        {.name = QStringLiteral("redisNewKeySheet"),
         .isRaised = [state] { return state != nullptr && state->showNewKeySheet(); },
         .build = [this](QDialog &dialog) -> QWidget * {
             // Remembered so that newKeySheet can tell this dialog from other sheets the presenter
             // may be showing.
             newKeySheet_ = &dialog;
             return new RedisNewKeySheet(
                 context_, *uiState_,
                 [this](bool replace) { createKey(uiState_->newKeyName(), uiState_->newKeyValue(), replace); },
                 &dialog);
         },
         // Escape and the window's own close end here.
         .dismiss =
             [state] {
                 // Closing can come while the view is being torn down, when the state may already
                 // be gone; there is then no flag left to lower.
                 if (state != nullptr) {
                     state->setShowNewKeySheet(false);
                 }
             },
         .fixedSize = QSize(newKeySheetWidth, newKeySheetHeight),
         .owner = this},
        uiState_, &RedisBrowserUIState::newKeySheetChanged);
}

} // namespace vorndb
