/*
 * Builds the studio's root widget and keeps it in step with one view model. The constructor lays
 * out header, sidebar, centre and inspector, puts the toast and the drop frame over them, and ties
 * the model's signals to refresh methods that read the current state again. The centre is replaced
 * only when a key made from connection and mode changes, while the inspector is merely shown or
 * hidden. One progress number drives the toast: the animation writes it and placeOverlays() turns
 * it into position and opacity. Sheets are handed to the presenter as callbacks that ask the model
 * when to be up and tell it when they are dismissed.
 */
#include "VornDB/Views/MainDBStudioView.h"

#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/ConnectionEditorSheetView.h"
#include "VornDB/Views/DBSettingsView.h"
#include "VornDB/Views/DBSidebarView.h"
#include "VornDB/Views/DBVisualStyle.h"
#include "VornDB/Views/DiscoverySheetView.h"
#include "VornDB/Views/LeaveQuestionSheet.h"
#include "VornDB/Views/LinkConnectionSheet.h"
#include "VornDB/Views/QueryTabDocuments.h"
#include "VornDB/Views/RedisBrowserView.h"
#include "VornDB/Views/RowInspectorPaneView.h"
#include "VornDB/Views/SQLQueryWorkbenchView.h"
#include "VornDB/Views/SafetyConfirmationSheet.h"
#include "VornDB/Views/StudioHeaderBar.h"
#include "VornDB/Views/StudioSheetPresenter.h"
#include "VornDB/Views/StudioViewParts.h"
#include "VornDB/Views/StudioWelcomeView.h"
#include "VornDB/Views/TableDataBrowserView.h"
#include "VornDB/Views/TableStructureAndERView.h"
#include "VornKit/UI/Glass/VornCapsuleLabel.h"
#include "VornKit/UI/Glass/VornGlassRoles.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornGroundBackground.h"
#include "VornKit/UI/Glass/VornSymbols.h"
#include "VornKit/UI/Glass/VornTextStyle.h"
#include "VornKit/UI/Glass/VornToastBanner.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace vorndb {

using Metrics = vorn::VornGlassMetrics;
using Roles = vorn::VornGlassRoles;

namespace {

// Length of every toast movement. A movement that starts partway takes the same time over a
// shorter distance.
constexpr int toastMilliseconds = 200;

} // namespace

// A dashed accent frame inside the view, its hint on a capsule at the frame's foot, clear of what the
// view shows in its middle (the welcome's title and buttons); it never takes the drop.
class MainDBStudioView::DropHighlight : public QWidget {
public:
    // The painted frame and the hint's placement both measure from this, so the two stay aligned.
    static constexpr int inset = vorn::VornGlassMetrics::spacingL;

    // Sets the capsule's look once but leaves its text empty; the text comes with retranslate(),
    // which the view calls at the end of its own constructor. The model is kept by reference and
    // must outlive this widget.
    DropHighlight(DBStudioViewModel &model, QColor accent, QWidget *parent)
        : QWidget(parent), model_(model), accent_(std::move(accent)), hint_(new vorn::VornCapsuleLabel(this))
    {
        setObjectName("dropHighlight");
        // The highlight covers the whole view while it is shown, so mouse events have to pass on
        // to the widgets below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hint_->setObjectName("dropHint");
        vorn::VornCapsuleLabel::Look look;
        look.font = vorn::vornFont(vorn::VornTextStyle::headline);
        look.textColor = vorn::VornGlassTokens::textPrimary();
        look.fill = vorn::vornOpacity(Qt::black, vorn::VornGlassMetrics::wellOpacity);
        look.border = vorn::vornOpacity(accent_, vorn::VornGlassMetrics::tintEdge);
        look.horizontalInset = vorn::VornGlassMetrics::spacing2xl;
        look.verticalInset = vorn::VornGlassMetrics::spacingS;
        look.symbol = QStringLiteral("cylinder.split.1x2.fill");
        look.symbolColor = accent_;
        look.symbolSide = vorn::VornGlassMetrics::spacing3xl;
        look.spacing = vorn::VornGlassMetrics::spacingM;
        hint_->setLook(look);
        // Without this the child would appear together with its parent; it waits for
        // setDropTargeted(true).
        hide();
    }
    QString hint() const { return hint_->text(); }
    void retranslate()
    {
        // The language is looked up at each call, so calling this again is enough after a change
        // of language.
        hint_->setText(studioText(model_.context(), "Drop .sqlite, .db, .duckdb, or .sql files to open",
                                  "Açmak için .sqlite, .db, .duckdb veya .sql dosyalarını bırakın"));
        // A new text has a new size hint, and no layout holds the capsule, so it is placed again
        // at once.
        placeHint();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // No layout manages the hint, so each resize has to move it by hand.
        placeHint();
    }
    void paintEvent(QPaintEvent * /*event*/) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        // The wash goes down first so that the dashes drawn later lie on top of it at full
        // strength.
        painter.fillRect(frame, vorn::vornOpacity(accent_, vorn::VornGlassMetrics::washOpacity));

        constexpr qreal line = vorn::VornGlassMetrics::borderHeavy;
        QPen pen(accent_, line, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(vorn::VornGlassMetrics::spacingL);
        pen.setDashPattern({vorn::VornGlassMetrics::spacingM / line, vorn::VornGlassMetrics::spacingS / line});
        pen.setDashOffset(0);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A stroke is centred on its path, so the path is drawn in by half a line to keep the
        // outer edge of the dashes on the frame. The radius shrinks by the same half, which leaves
        // the outer curve at radiusSheet.
        const QRectF inside = frame.adjusted(line / 2, line / 2, -line / 2, -line / 2);
        constexpr qreal radius = vorn::VornGlassMetrics::radiusSheet - line / 2;
        painter.drawRoundedRect(inside, radius, radius);
    }

private:
    // Centred at the frame's foot, as wide as its text up to the frame's width.
    void placeHint()
    {
        const QRect frame = rect().adjusted(inset, inset, -inset, -inset);
        // In a very narrow view this turns negative; the next line then uses 0, so the capsule
        // never gets a negative width. With room for 300, a hint that wants 400 gets 300 and one
        // that wants 200 keeps 200.
        const int room = frame.width() - 2 * vorn::VornGlassMetrics::spacing5xl;
        const QSize size(std::min(hint_->sizeHint().width(), std::max(room, 0)), hint_->sizeHint().height());
        hint_->setGeometry(frame.center().x() - size.width() / 2,
                           frame.bottom() - vorn::VornGlassMetrics::spacing6xl - size.height(), size.width(),
                           size.height());
    }

    DBStudioViewModel &model_;
    QColor accent_;
    vorn::VornCapsuleLabel *hint_;
};

// The order of steps counts. The presenter must exist before the sheets are registered and before
// the first workspace is made, since workspaces are handed a reference to it; the refresh calls
// come last because they touch nearly every widget made above them. The editor documents are made
// with the view and not with a workspace, so they stay when the centre is replaced.
MainDBStudioView::MainDBStudioView(DBStudioViewModel &model, QColor accent, QWidget *parent)
    : QWidget(parent), model_(model), accent_(std::move(accent)),
      queryDocuments_(new QueryTabDocuments(model_.workbench(), this))
{
    setObjectName("mainStudioView");
    // The view itself holds the first focus, so no button shows as focused until Tab reaches it.
    setFocusPolicy(Qt::StrongFocus);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(QMargins());
    ground_ = new vorn::VornGroundBackground(vorn::VornProductPalette::deepIndigo, this);
    ground_->setObjectName("studioGround");
    outer->addWidget(ground_);

    auto *column = new QVBoxLayout(ground_);
    column->setContentsMargins(QMargins());
    column->setSpacing(Metrics::spacingNone);
    header_ = new StudioHeaderBar(model_, accent_, ground_);
    column->addWidget(header_);
    column->addWidget(new StudioDivider(Qt::Horizontal, ground_));

    auto *body = new QHBoxLayout;
    body->setSpacing(Metrics::spacingNone);
    sidebar_ = new DBSidebarView(model_, accent_, ground_);
    body->addWidget(sidebar_);
    body->addWidget(new StudioDivider(Qt::Vertical, ground_));
    // This host stays for the view's whole life while its single child, the current workspace, is
    // swapped inside it.
    centreHost_ = new QWidget(ground_);
    centreHost_->setObjectName("centreWorkspace");
    auto *centreLayout = new QVBoxLayout(centreHost_);
    centreLayout->setContentsMargins(QMargins());
    // The stretch gives the centre the spare width; the sidebar, the dividers and the inspector
    // have none.
    body->addWidget(centreHost_, 1);
    inspectorDivider_ = new StudioDivider(Qt::Vertical, ground_);
    body->addWidget(inspectorDivider_);
    // Made once and then only shown or hidden, so the pane is not rebuilt when the connection or
    // the workspace changes.
    inspector_ = new RowInspectorPaneView(model_.context(), model_.stagedEdits(), accent_, ground_);
    inspector_->setFixedWidth(Roles::inspectorPaneWidth);
    body->addWidget(inspector_);
    column->addLayout(body, 1);

    // The toast and the drop frame are children of the view itself and in none of its layouts.
    // They can therefore lie over header and body, but placeOverlays() has to give them their
    // geometry.
    toast_ = new vorn::VornToastBanner(QString(), false, this);
    toast_->setObjectName("studioToast");
    // Clicks pass through the toast to whatever lies under it, unless it has a detail to open.
    toast_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The detail opened stays up while read, the toast growing to hold it.
    connect(toast_, &vorn::VornToastBanner::detailsShownChanged, this, [this](bool shown) {
        model_.context().holdToast(shown);
        placeOverlays();
    });
    // Fades the banner as a whole, its child widgets included. The toast owns the effect once it
    // is set.
    toastOpacity_ = new QGraphicsOpacityEffect(toast_);
    toast_->setGraphicsEffect(toastOpacity_);
    toast_->hide();
    toastAnimation_ = new QVariantAnimation(this);
    toastAnimation_->setDuration(toastMilliseconds);
    toastAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    // Each tick only stores the progress; place and opacity are both worked out from it, so they
    // can't drift apart.
    connect(toastAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        toastProgress_ = value.toReal();
        placeOverlays();
    });
    connect(toastAnimation_, &QVariantAnimation::finished, this, [this] {
        // The signal also comes at the end of a slide in, when the progress is 1 and the toast
        // must stay. Only an arrival at 0 hides it.
        if (toastProgress_ <= 0) {
            toast_->hide();
        }
    });

    dropHighlight_ = new DropHighlight(model_, accent_, this);
    // Has to come before the register calls below and before retranslate(), which builds the first
    // centre.
    sheets_ = new StudioSheetPresenter(*this, this);
    registerSafetySheet();
    registerLeaveQuestionSheet();
    registerLinkConnectionSheet();
    registerSettingsSheet();
    registerConnectionEditorSheet();
    registerDiscoverySheet();

    // Centre and inspector both depend on the active connection, so both are refreshed. Repeated
    // signals cost little: refreshCentre() stops as soon as it finds its key unchanged.
    connect(&model_.connections(), &StudioConnections::connectionStateChanged, this, [this] {
        refreshCentre();
        refreshInspector();
    });
    connect(&model_.connections(), &StudioConnections::connectionsChanged, this, [this] {
        refreshCentre();
        refreshInspector();
    });
    connect(&model_.context(), &StudioContext::workspaceModeChanged, this, [this] { refreshCentre(); });
    connect(&model_, &DBStudioViewModel::inspectorPaneChanged, this, [this] { refreshInspector(); });
    connect(&model_.context(), &StudioContext::toastChanged, this, [this] { refreshToast(); });
    connect(&model_.context(), &StudioContext::settingsChanged, this, [this] { retranslate(); });
    // Also makes the first centre, because refreshCentre() finds none yet. The connections above
    // are in place by then, so changes from here on are followed.
    retranslate();
    refreshInspector();
    refreshToast();
}

// The widgets and the animation go with their Qt parents; the model is only referenced and is left
// alone.
MainDBStudioView::~MainDBStudioView() = default;

// Runs for every settings change, not just for a new language. The drop hint is the text this view
// has to set again itself.
void MainDBStudioView::retranslate()
{
    dropHighlight_->retranslate();
    // The workspace re-labels itself in place.
    refreshCentre();
}

// Can be called repeatedly during one drag: a call that changes nothing returns before touching
// the widget.
void MainDBStudioView::setDropTargeted(bool targeted)
{
    if (dropTargeted_ == targeted) {
        return;
    }
    dropTargeted_ = targeted;
    dropHighlight_->setVisible(targeted);
    if (targeted) {
        // The toast raises itself whenever it gets a message, so the frame has to be lifted above
        // it anew each time.
        dropHighlight_->raise();
    }
}

// Returns a new widget owned by centreHost_, neither stored nor added to the layout;
// refreshCentre() does both. Whatever decides the choice here must also be part of the key there,
// or a change of it would leave the old workspace up.
QWidget *MainDBStudioView::makeCentre()
{
    const auto active = model_.connections().activeConnection();
    if (!active) {
        return new StudioWelcomeView(
            model_.context(), model_.discovery(),
            [this] {
                // The edited profile is cleared before the flag goes up, because the sheet reads
                // it when it is built. The other way round, the editor could open on the profile
                // edited last instead of on a new connection.
                model_.setEditingConnection(std::nullopt);
                model_.setShowConnectionEditorSheet(true);
            },
            centreHost_);
    }
    switch (model_.context().workspaceMode()) {
    case WorkspaceMode::sql:
        // The export and save callbacks hold the model and not this view, unlike those of the
        // other workspaces. The shared documents are passed in so that the open tabs' editors
        // carry over when this workspace is made again.
        return new SQLQueryWorkbenchView(
            model_.context(), model_.connections(), model_.workbench(), model_.stagedEdits(), model_.ai(),
            [&model = model_](auto r, auto f, auto &t) { model.exportResult(std::move(r), f, t); }, *sheets_,
            [&model = model_](auto bytes) { model.browser().saveValueToFile(std::move(bytes)); }, *queryDocuments_,
            accent_, centreHost_);
    case WorkspaceMode::structureER:
        return new TableStructureAndERView(
            model_.context(), model_.browser(), [this] { model_.copyERMermaidForVornCanvas(); }, accent_, centreHost_);
    case WorkspaceMode::redis:
        return new RedisBrowserView(model_.context(), model_.connections(), model_.redis(), *sheets_, accent_,
                                    centreHost_);
    case WorkspaceMode::data: break;
    }
    // The Data workspace, also for a mode value no case names.
    if (model_.workspaceSet() == WorkspaceSet::redis) {
        return new RedisBrowserView(model_.context(), model_.connections(), model_.redis(), *sheets_, accent_,
                                    centreHost_);
    }
    return new TableDataBrowserView(
        model_.context(), model_.connections(), model_.browser(), model_.stagedEdits(),
        [this](auto result, auto format, auto &table) { model_.exportResult(std::move(result), format, table); },
        sheets(), accent_, centreHost_);
}

void MainDBStudioView::refreshCentre()
{
    // A workspace starts afresh only when what it shows changes: another connection or mode. A language
    // change re-labels it in place, so an editor keeps its undo and a grid its scroll.
    const auto active = model_.connections().activeConnection();
    // Either "welcome" or connection id, workspace set and mode joined by slashes. Going from data
    // to SQL on one connection alters the last part and rebuilds; renaming the profile leaves the
    // id and so the workspace as they are. The set is read without a test, so it must have a value
    // whenever a connection is active.
    const QString key = !active ? QStringLiteral("welcome")
                                : QString::fromStdString(active->id.uuidString()) + "/" +
                                      qText(rawValue(*model_.workspaceSet())) + "/" +
                                      qText(rawValue(model_.context().workspaceMode()));
    // The null test lets the very first call through, when there is no widget yet to keep.
    if (centre_ != nullptr && key == centreKey_) {
        return;
    }
    centreKey_ = key;
    if (centre_ != nullptr) {
        // The pointer is replaced just below and must not be used in between.
        discardWidget(centre_);
    }
    centre_ = makeCentre();
    centreHost_->layout()->addWidget(centre_);
    // A child made after its parent is already on screen does not appear with it, so it is shown
    // explicitly.
    centre_->show();
}

void MainDBStudioView::refreshInspector()
{
    const auto active = model_.connections().activeConnection();
    const auto set = model_.workspaceSet();
    // All four must hold: the pane is switched on, a connection is active, its workspace set is
    // known, and that set has an inspector. The set is tested before it is read.
    const bool shown = model_.showInspectorPane() && active && set && hasInspector(*set);
    // The divider goes with the pane; left alone it would draw a line at the view's right edge.
    inspectorDivider_->setVisible(shown);
    inspector_->setVisible(shown);
}

// Brings the toast in line with the context: a message slides it in, no message slides it out.
// While the view is not visible it is put at its end position without moving.
void MainDBStudioView::refreshToast()
{
    const auto &message = model_.context().toastMessage();
    // Without a message the banner keeps its last text, which therefore stays readable while it
    // slides out.
    if (message) {
        toast_->setMessage(QString::fromStdString(*message), model_.context().toastIsError());
        toast_->setDetail(QString::fromStdString(model_.context().toastDetail()));
        toast_->setDetailsLabel(studioText(model_.context(), "Details", "Ayrıntılar"));
        toast_->resize(toast_->sizeForWidth(width() - 2 * Roles::toastSideInset));
    }
    const qreal target = message ? 1 : 0;
    if (message) {
        toast_->show();
        // Puts a new message above the drop frame and anything else raised since.
        toast_->raise();
    }
    if (!isVisible()) {
        // Nothing to watch move: the toast simply is where it ends.
        finishAnimations();
        // Finishing a running movement writes that movement's own target, so the new one is stored
        // after it. If a slide in was cut short by the message going away, the jump sets 1 and
        // this line then sets 0.
        toastProgress_ = target;
        if (!message) {
            toast_->hide();
        }
        placeOverlays();
        return;
    }
    // Stopping before the end does not emit finished(), so a slide out interrupted by a new
    // message does not hide the toast.
    toastAnimation_->stop();
    // A message that replaces one fully shown starts again from 0.6, which makes the change
    // visible as a short nudge. Otherwise the movement goes on from where it stands: a message
    // arriving at 0.3 of a slide out runs from 0.3 to 1, and a dismissal at rest runs from 1 to 0.
    toastAnimation_->setStartValue(message && toastProgress_ >= 1 ? 0.6 : toastProgress_);
    toastAnimation_->setEndValue(target);
    toastAnimation_->start();
}

void MainDBStudioView::finishAnimations()
{
    if (toastAnimation_->state() == QAbstractAnimation::Running) {
        // Jumping to the end makes the animation send its last value and finished(), so the usual
        // handlers do the final placing and hiding. An idle animation is left untouched.
        toastAnimation_->setCurrentTime(toastAnimation_->duration());
    }
}

void MainDBStudioView::placeOverlays()
{
    dropHighlight_->setGeometry(rect());
    const int toastWidth = width() - 2 * Roles::toastSideInset;
    // The banner asks for its own size at this width and is then cut to the view, so a long opened
    // detail can't grow taller than the window.
    const QSize size = toast_->sizeForWidth(toastWidth).boundedTo(QSize(toastWidth, height()));
    // The top edge of the toast at rest. In a view 600 high with an inset of 20 and a toast 40
    // high this is 540. At progress 0 the offset below adds 60, which puts the toast just under
    // the bottom edge at 600; at 0.5 it stands at 570 and at 1 on 540.
    const int rest = height() - Roles::toastBottomInset - size.height();
    // Slides in from the bottom edge as it fades in.
    const int y = rest + static_cast<int>(std::round((1 - toastProgress_) * (size.height() + Roles::toastBottomInset)));
    toast_->setGeometry((width() - size.width()) / 2, y, size.width(), size.height());
    toastOpacity_->setOpacity(toastProgress_);
}

void MainDBStudioView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The layouts move everything else; the two overlays have to be placed by hand.
    placeOverlays();
}

// The Safety Guard before a risky statement, staged commit or console line: raised while the guard holds an
// action; a new action builds the sheet anew. Closing or Escape cancels it.
void MainDBStudioView::registerSafetySheet()
{
    // The callbacks read the guard at the time they are called and keep no copy of the action, so
    // they can't show or cancel an outdated one.
    sheets_->registerSheet({.name = "safetyConfirmationSheet",
                            .isRaised = [this] { return model_.guard().held().has_value(); },
                            .build = [this](QDialog &) -> QWidget * {
                                return new SafetyConfirmationSheet(model_.context(), model_.guard());
                            },
                            .dismiss = [this] { model_.guard().cancel(); },
                            .identity =
                                [this] {
                                    // Two actions held one after the other leave isRaised true
                                    // throughout; only the differing id tells them apart. The
                                    // string is empty while nothing is held.
                                    const auto &held = model_.guard().held();
                                    return held ? QString::fromStdString(held->id.uuidString()) : QString();
                                },
                            .fixedSize = {SafetyConfirmationSheet::sheetWidth, SafetyConfirmationSheet::sheetHeight}},
                           &model_.guard(), &StudioSafetyGuard::heldChanged);
}

// Before staged changes would be cleared: up while the question is asked; closing or Escape cancels.
void MainDBStudioView::registerLeaveQuestionSheet()
{
    // Works like the safety sheet: the question's id is the identity, so a second question is told
    // from the first even if the sheet never went down between them.
    sheets_->registerSheet({.name = "leaveQuestionSheet",
                            .isRaised = [this] { return model_.leaveQuestion().question().has_value(); },
                            .build = [this](QDialog &) -> QWidget * {
                                return new LeaveQuestionSheet(model_.context(), model_.leaveQuestion());
                            },
                            .dismiss = [this] { model_.leaveQuestion().cancel(); },
                            .identity =
                                [this] {
                                    const auto &question = model_.leaveQuestion().question();
                                    return question ? QString::fromStdString(question->id.uuidString()) : QString();
                                },
                            .fixedSize = {LeaveQuestionSheet::sheetWidth, LeaveQuestionSheet::sheetHeight}},
                           &model_.leaveQuestion(), &StudioLeaveQuestion::questionChanged);
}

// A followed link's new server profile waits here until the user connects or cancels.
void MainDBStudioView::registerLinkConnectionSheet()
{
    sheets_->registerSheet(
        {.name = "linkConnectionSheet",
         .isRaised = [this] { return model_.pendingLinkConnection().has_value(); },
         .build = [this](QDialog &) -> QWidget * {
             // An empty profile is used if nothing is pending when the sheet is built, so the
             // optional is not read while empty. The sheet's Cancel and the dialog's dismissal
             // both end in cancelPendingLinkConnection().
             return new LinkConnectionSheet(
                 model_.context(), model_.pendingLinkConnection().value_or(DatabaseConnectionProfile{}),
                 [this] { model_.confirmPendingLinkConnection(); }, [this] { model_.cancelPendingLinkConnection(); });
         },
         .dismiss = [this] { model_.cancelPendingLinkConnection(); },
         .identity =
             [this] {
                 const auto &pending = model_.pendingLinkConnection();
                 return pending ? QString::fromStdString(pending->id.uuidString()) : QString();
             },
         .fixedSize = {LinkConnectionSheet::sheetWidth, LinkConnectionSheet::sheetHeight}},
        &model_, &DBStudioViewModel::pendingLinkConnectionChanged);
}

// Settings: its own close button (and Escape) lower the flag; so does closing the dialog.
void MainDBStudioView::registerSettingsSheet()
{
    // Registered without an identity, as there is just one settings sheet, and without a fixed
    // size, because the user may resize it.
    sheets_->registerSheet({.name = "settingsSheet",
                            .isRaised = [this] { return model_.showSettingsSheet(); },
                            .build = [this](QDialog &dialog) -> QWidget * {
                                // Opens at its ideal size; the user may make it larger or down to its minimum.
                                dialog.resize(DBSettingsView::idealWidth, DBSettingsView::idealHeight);
                                return new DBSettingsView(
                                    model_, [this] { model_.setShowSettingsSheet(false); }, DBVisualStyle::accent());
                            },
                            .dismiss = [this] { model_.setShowSettingsSheet(false); }},
                           &model_, &DBStudioViewModel::settingsSheetChanged);
}

// The connection editor, for a new connection or the profile being edited; another profile while it is up
// builds it anew. Escape and its own close and Cancel lower the flag and save nothing.
void MainDBStudioView::registerConnectionEditorSheet()
{
    sheets_->registerSheet(
        {.name = "connectionEditorDialog",
         .isRaised = [this] { return model_.showConnectionEditorSheet(); },
         .build = [this](QDialog &) -> QWidget * {
             // The profile is taken from the model at this moment, so callers set it before they
             // raise the flag, as the welcome view's callback does.
             auto *sheet = new ConnectionEditorSheetView(
                 model_.context(), model_.connections(), model_.discovery(), model_.editingConnection(),
                 [this] { model_.setShowConnectionEditorSheet(false); }, DBVisualStyle::accent());
             // Asked once per build, so the password field takes the focus only as the sheet
             // opens.
             if (model_.editorAsksForPassword()) {
                 sheet->focusPassword();
             }
             return sheet;
         },
         .dismiss = [this] { model_.setShowConnectionEditorSheet(false); },
         .identity =
             [this] {
                 // A new connection has the empty identity and an edited profile its id, so going
                 // from one to the other counts as a different sheet.
                 const auto &editing = model_.editingConnection();
                 return editing ? QString::fromStdString(editing->id.uuidString()) : QString();
             },
         .fixedSize = {ConnectionEditorSheetView::sheetWidth, ConnectionEditorSheetView::sheetHeight}},
        &model_, &DBStudioViewModel::connectionEditorChanged);
}

// What local discovery found; whoever raises the flag starts the scan, the sheet only shows it.
void MainDBStudioView::registerDiscoverySheet()
{
    // No identity is given, so the sheet isn't tied to any particular result of the scan and stays
    // the same one while results come in.
    sheets_->registerSheet({.name = "discoveryDialog",
                            .isRaised = [this] { return model_.discovery().showDiscoverySheet(); },
                            .build = [this](QDialog &) -> QWidget * {
                                return new DiscoverySheetView(
                                    model_.context(), model_.discovery(),
                                    [this] { model_.discovery().setShowDiscoverySheet(false); },
                                    DBVisualStyle::accent());
                            },
                            .dismiss = [this] { model_.discovery().setShowDiscoverySheet(false); },
                            .fixedSize = {DiscoverySheetView::sheetWidth, DiscoverySheetView::sheetHeight}},
                           &model_.discovery(), &StudioDiscovery::discoveryChanged);
}

} // namespace vorndb
