/*
 * Shows the shared wallet in a popup: balance, budgets and actions when signed in, a connect text
 * and portal links when not, with one sign-in block and one error banner serving both. The
 * constructor builds both states once, and refresh then fills the texts from the store and
 * switches visibility. Buttons only call the store; the outcome comes back through adapter_, whose
 * changed signal runs refresh again. The width is fixed and the height follows the content,
 * through fitHeight after a refresh and through event when a block inside grows. Each hide emits
 * closed, which the owner uses to follow the state.
 */
#include "VornKit/UI/Credits/VornCreditsWalletPopover.h"

#include "VornKit/UI/Panels/VornPopupPlacement.h"

#include "VornKit/UI/Credits/VornAppBudgetEditorBlock.h"
#include "VornKit/UI/Credits/VornAppBudgetSummaryBlock.h"
#include "VornKit/UI/Credits/VornCreditsAuthBlock.h"
#include "VornKit/UI/Credits/VornCreditsHeaderPill.h"
#include "VornKit/UI/Credits/VornCreditsStoreAdapter.h"
#include "VornKit/UI/Credits/VornCreditsUIFormatter.h"
#include "VornKit/UI/Credits/VornCreditsViewParts.h"
#include "VornKit/UI/Credits/VornCreditsWalletPopoverUIState.h"
#include "VornKit/UI/Glass/VornActivitySpinner.h"
#include "VornKit/UI/Glass/VornButtonLabel.h"
#include "VornKit/UI/Glass/VornFlowLayout.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassCard.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornPrimaryButton.h"
#include "VornKit/UI/Glass/VornSurface.h"
#include "VornKit/UI/Glass/VornSymbolButton.h"
#include "VornKit/UI/Glass/VornSymbolLabel.h"
#include "VornKit/UI/Glass/VornTextLine.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace vorn {

namespace {

using Metrics = VornGlassMetrics;
using Tokens = VornGlassTokens;

constexpr std::uint32_t groundColor = 0x121528; // red 18, green 21, blue 40
constexpr qreal groundOpacity = 0.97;
constexpr qreal titleDotSide = 8;
constexpr qreal refreshSymbolSide = 12;
constexpr int refreshSpinnerSide = 12;
constexpr double balancePoints = 22;
constexpr int bannerSymbolSide = 11;
constexpr int flowSpacing = Metrics::spacingS + 1;

// refresh runs after every reported store change, so an unchanged text is left alone; the
// accessible name is kept in step with the visible one.
void setText(QAbstractButton &button, const QString &text)
{
    if (button.text() != text) {
        setVornButtonText(button, text);
        button.setAccessibleName(text);
    }
}

// Callers add their buttons through layout(), with this row widget as the buttons' parent.
QWidget *flowRow(QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *flow = new VornFlowLayout(flowSpacing, flowSpacing, row);
    flow->setContentsMargins(QMargins());
    return row;
}

} // namespace

// The order matters: the widgets are built first, then connected, and the closing refresh gives
// the buttons, created with empty texts, their words. Qt::Popup makes this a window of its own
// although it has a parent, which still owns it. The store is held by reference and must outlive
// the popover.
VornCreditsWalletPopover::VornCreditsWalletPopover(VornCreditsAccountStore &store, QColor accent,
                                                   std::optional<VornLanguage> language, QWidget *parent)
    : QFrame(parent, Qt::Popup), store_(store), accent_(std::move(accent)), language_(language),
      adapter_(new VornCreditsStoreAdapter(store, this)), uiState_(new VornCreditsWalletPopoverUIState(this))
{
    setObjectName(QStringLiteral("creditsWalletPopover"));
    setFixedWidth(popoverWidth);
    auto *layout = credits::column(this, Metrics::spacingXl);
    layout->setContentsMargins(Metrics::spacing2xl, Metrics::spacing2xl, Metrics::spacing2xl, Metrics::spacing2xl);
    layout->addWidget(buildHeader());

    // One container for the balance, budgets and actions, so refresh shows or hides them with a
    // single call.
    signedIn_ = new QWidget(this);
    signedIn_->setObjectName(QStringLiteral("walletSignedIn"));
    auto *signedIn = credits::column(signedIn_, Metrics::spacingXl);
    signedIn->addWidget(buildBalanceCard());
    summary_ = new VornAppBudgetSummaryBlock(store_, language_, signedIn_);
    signedIn->addWidget(summary_);
    signedIn->addWidget(new credits::Divider(signedIn_));
    editor_ = new VornAppBudgetEditorBlock(store_, language_, signedIn_);
    signedIn->addWidget(editor_);
    signedIn->addWidget(new credits::Divider(signedIn_));
    auto *actions = flowRow(signedIn_);
    topUp_ = new VornPrimaryButton(QString(), actions);
    topUp_->setObjectName(QStringLiteral("topUpButton"));
    actions->layout()->addWidget(topUp_);
    manage_ = new VornGlassButton(QString(), false, actions);
    manage_->setObjectName(QStringLiteral("managePortalButton"));
    actions->layout()->addWidget(manage_);
    refreshButton_ = new VornGlassButton(QString(), false, actions);
    refreshButton_->setObjectName(QStringLiteral("walletRefreshButton"));
    actions->layout()->addWidget(refreshButton_);
    signOut_ = new VornGlassButton(QString(), false, actions);
    signOut_->setObjectName(QStringLiteral("signOutButton"));
    actions->layout()->addWidget(signOut_);
    signedIn->addWidget(actions);
    layout->addWidget(signedIn_);

    connectText_ = credits::label(vornFont(VornTextStyle::code), Tokens::textSecondary(), this, true);
    connectText_->setObjectName(QStringLiteral("walletConnectText"));
    layout->addWidget(connectText_);

    // One sign-in block for both states: it follows the balance when signed in and the connect text
    // when not, as the layout's order gives.
    auth_ = new VornCreditsAuthBlock(store_, accent_, language_, this);
    layout->addWidget(auth_);

    // The divider and links below belong to the signed-out state and are switched together in
    // refresh.
    signedOutDivider_ = new credits::Divider(this);
    layout->addWidget(signedOutDivider_);
    signedOutLinks_ = flowRow(this);
    signedOutTopUp_ = new VornGlassButton(QString(), false, signedOutLinks_);
    signedOutTopUp_->setObjectName(QStringLiteral("signedOutTopUpButton"));
    signedOutLinks_->layout()->addWidget(signedOutTopUp_);
    signedOutManage_ = new VornGlassButton(QString(), false, signedOutLinks_);
    signedOutManage_->setObjectName(QStringLiteral("signedOutManagePortalButton"));
    signedOutLinks_->layout()->addWidget(signedOutManage_);
    layout->addWidget(signedOutLinks_);

    // Sits last and outside signedIn_, so an error from the store can show in either state.
    errorBanner_ = new VornSurface(vornOpacity(Tokens::danger(), Metrics::tintOpacity), Metrics::radiusLarge, this);
    errorBanner_->setObjectName(QStringLiteral("walletErrorBanner"));
    auto *banner = credits::row(errorBanner_, Metrics::spacingS);
    banner->setContentsMargins(Metrics::spacingM, Metrics::spacingM, Metrics::spacingM, Metrics::spacingM);
    auto *mark =
        new VornSymbolLabel("exclamationmark.triangle.fill", bannerSymbolSide, Tokens::warning(), errorBanner_);
    mark->setContentsMargins(0, static_cast<int>(Metrics::spacing3xs), 0, 0);
    // Held at the top, so the mark stays beside the first line when a long error wraps.
    banner->addWidget(mark, 0, Qt::AlignTop);
    errorText_ = credits::label(vornFont(VornTextStyle::caption), Tokens::textPrimary(), errorBanner_, true);
    errorText_->setObjectName(QStringLiteral("walletErrorText"));
    banner->addWidget(errorText_, 1);
    layout->addWidget(errorBanner_);

    // The language is worked out at the click, not now. It needs this-> because the constructor's
    // parameter of the same name hides the method.
    const auto openTopUp = [this] { store_.openTopUpPage(this->language()); };
    const auto openBudgets = [this] { store_.openBudgetsPage(this->language()); };
    connect(topUp_, &QAbstractButton::clicked, this, openTopUp);
    connect(signedOutTopUp_, &QAbstractButton::clicked, this, openTopUp);
    connect(manage_, &QAbstractButton::clicked, this, openBudgets);
    connect(signedOutManage_, &QAbstractButton::clicked, this, openBudgets);
    connect(refreshButton_, &QAbstractButton::clicked, this, [this] { store_.refresh(); });
    // refreshControl_ was made by buildHeader, which therefore has to run before this connection.
    connect(refreshControl_, &QAbstractButton::clicked, this, [this] { store_.refresh(); });
    connect(signOut_, &QAbstractButton::clicked, this, [this] { store_.signOut(); }); // asks nothing
    // The adapter queues this signal, so a store refresh that changes several fields leads to one
    // pass through refresh after the burst.
    connect(adapter_, &VornCreditsStoreAdapter::changed, this, [this] { refresh(); });
    connect(uiState_, &VornLanguageAwareUIState::languageRevisionChanged, this, [this] { refresh(); });
    refresh();
}

VornCreditsWalletPopover::~VornCreditsWalletPopover() = default;

// Creates the header's members and leaves their changing values to refresh. The stretch pushes the
// spinner and the arrow to the right edge, where they take turns.
QWidget *VornCreditsWalletPopover::buildHeader()
{
    auto *header = credits::rowWidget(Metrics::spacingM, this);
    // The cast holds because rowWidget installs a QHBoxLayout.
    auto *layout = static_cast<QHBoxLayout *>(header->layout());
    healthDot_ = new credits::Dot(titleDotSide, Tokens::textMuted(), header);
    healthDot_->setObjectName(QStringLiteral("walletHealthDot"));
    layout->addWidget(healthDot_);
    title_ = credits::label(vornFont(VornTextStyle::headline, QFont::Bold), Tokens::textPrimary(), header);
    title_->setObjectName(QStringLiteral("walletTitle"));
    layout->addWidget(title_);
    layout->addStretch(1);
    refreshSpinner_ = new VornActivitySpinner(Tokens::textSecondary(), refreshSpinnerSide, header);
    refreshSpinner_->setObjectName(QStringLiteral("walletRefreshSpinner"));
    layout->addWidget(refreshSpinner_);
    refreshControl_ = new VornSymbolButton(QStringLiteral("arrow.clockwise"), refreshSymbolSide,
                                           Tokens::textSecondary(), Metrics::spacing2xs, header);
    refreshControl_->setObjectName(QStringLiteral("walletRefreshControl"));
    layout->addWidget(refreshControl_);
    return header;
}

// Creates the balance, dollar, e-mail and held labels, which stay empty until refresh finds a
// profile. The card starts as a child of the popover and moves under signedIn_ when the
// constructor adds it to that layout.
QWidget *VornCreditsWalletPopover::buildBalanceCard()
{
    auto *content = new QWidget;
    auto *column = credits::column(content, Metrics::spacingXs);
    auto *amounts = credits::rowWidget(Metrics::spacingM, content);
    auto *amountsLayout = static_cast<QHBoxLayout *>(amounts->layout());
    balance_ = credits::label(vornSystemFont(balancePoints, QFont::Bold), Tokens::textPrimary(), amounts);
    balance_->setObjectName(QStringLiteral("walletBalance"));
    // Both amounts are aligned at the bottom, so the smaller dollar text does not float halfway up
    // the large balance.
    amountsLayout->addWidget(balance_, 0, Qt::AlignBottom);
    dollars_ = credits::label(vornFont(VornTextStyle::code), Tokens::textSecondary(), amounts);
    dollars_->setObjectName(QStringLiteral("walletDollars"));
    amountsLayout->addWidget(dollars_, 0, Qt::AlignBottom);
    amountsLayout->addStretch(1);
    column->addWidget(amounts);
    auto *who = credits::rowWidget(Metrics::spacingS, content);
    auto *whoLayout = static_cast<QHBoxLayout *>(who->layout());
    email_ = new VornTextLine(vornFont(VornTextStyle::code), Tokens::textSecondary(), who);
    email_->setObjectName(QStringLiteral("walletEmail"));
    // Cuts a long address in the middle, so its beginning and the end of its domain stay readable.
    email_->setElideMode(Qt::ElideMiddle);
    whoLayout->addWidget(email_, 1);
    held_ = credits::label(vornFont(VornTextStyle::caption2), Tokens::textMuted(), who);
    held_->setObjectName(QStringLiteral("walletHeld"));
    whoLayout->addWidget(held_);
    column->addWidget(who);
    auto *card = new VornGlassCard(Metrics::spacingL, Metrics::spacingL, content, this);
    card->setObjectName(QStringLiteral("walletBalanceCard"));
    return card;
}

// Each block gets the unresolved choice and renews its own texts; refresh covers the popover's
// own. Before any choice is made, language_ is empty and resolvedLanguage decides.
void VornCreditsWalletPopover::setLanguage(std::optional<VornLanguage> language)
{
    if (language == language_) {
        return;
    }
    language_ = language;
    summary_->setLanguage(language_);
    editor_->setLanguage(language_);
    auth_->setLanguage(language_);
    refresh();
}

QString VornCreditsWalletPopover::t(std::string_view en, std::string_view tr) const
{
    return uiState_->t(en, tr, language_);
}

VornLanguage VornCreditsWalletPopover::language() const
{
    (void)uiState_->languageRevision();
    return VornLanguageAwareUIState::resolvedLanguage(language_);
}

// Rewrites the whole view from the store and keeps nothing between runs, so it can be called at
// any time once the constructor has built the widgets. Visibility and texts come first and the
// height last.
void VornCreditsWalletPopover::refresh()
{
    const VornLanguage shown = language();
    // Read once, so that the arrow, the spinner and the refresh button show the same state.
    const bool refreshing = store_.isRefreshing();
    healthDot_->setColor(VornCreditsHeaderPill::healthColor(store_.healthStatus()));
    title_->setText(t("HalvanOn Credits", "HalvanOn Kredisi"));
    refreshControl_->setToolTip(t("Refresh", "Yenile"));
    refreshControl_->setAccessibleName(refreshControl_->toolTip());
    refreshControl_->setEnabled(!refreshing);
    // The arrow gives its place to the spinner while a refresh runs, so exactly one of them is
    // shown.
    refreshControl_->setVisible(!refreshing);
    refreshSpinner_->setVisible(refreshing);

    // Null means signed out or no profile yet; both are shown as the connect state.
    const auto *profile = credits::shownProfile(store_);
    signedIn_->setVisible(profile != nullptr);
    connectText_->setVisible(profile == nullptr);
    // Signed out, the links lead to the built-in portal: without a real one they are not offered.
    const bool portalLinks = profile == nullptr && !credits::portalHost().isEmpty();
    signedOutDivider_->setVisible(portalLinks);
    signedOutLinks_->setVisible(portalLinks);
    if (profile != nullptr) {
        // Both amounts come from the same micros: 12,345,678 with a unit of 10,000 is 1,234.5678
        // credits, shown as 1,235, next to "≈ $12.35".
        balance_->setText(credits::creditsWithUnit(credits::credits(profile->availableMicros, *profile), shown));
        dollars_->setText(QStringLiteral("≈ ") + credits::availableDollars(*profile));
        const bool hasEmail = profile->email && !profile->email->empty();
        email_->setText(hasEmail ? QString::fromStdString(*profile->email) : QString());
        // Without an address the label is hidden, while the held amount beside it is judged on its
        // own.
        email_->setVisible(hasEmail);
        // A hold of zero or less is not shown; the text is still set, which does no harm while
        // hidden.
        held_->setVisible(profile->heldMicros >= 1);
        held_->setText(QStringLiteral("· ") + t("Held", "Bloke") + QStringLiteral(": ") +
                       VornCreditsUIFormatter::formatCredits(credits::credits(profile->heldMicros, *profile), shown));
    } else {
        const std::string host = credits::portalHost().toStdString();
        // With no portal host to name, the built-in account name takes its place in the sentence.
        const std::string account = host.empty() ? std::string("HalvanOn") : host;
        connectText_->setText(
            !credits::accountServiceConfigured(store_)
                ? QString::fromStdString(credits::accountServiceMissingText(language()))
                : t("Connect your " + account +
                        " account once to share HalvanOn AI credits and per-app spending limits across all HalvanOn "
                        "apps.",
                    "Tek seferde " + account +
                        " hesabınızı bağlayarak tüm HalvanOn uygulamalarında ortak AI kredisi ve uygulama bazlı "
                        "harcama limiti kullanın."));
    }
    setText(*topUp_, t("Top Up ↗", "Kredi Yükle ↗"));
    // Takes its words from the signed-in button, so the two cannot drift apart; the portal button
    // below does the same.
    setText(*signedOutTopUp_, topUp_->text());
    setText(*manage_, t("Manage in Portal ↗", "Portalda Yönet ↗"));
    setText(*signedOutManage_, manage_->text());
    setText(*refreshButton_, t("Refresh", "Yenile"));
    // Disabled but not hidden during a refresh, so the other buttons in the row keep their places.
    refreshButton_->setEnabled(!refreshing);
    setText(*signOut_, t("Sign Out", "Çıkış"));

    const auto &error = store_.lastError();
    // An empty error text counts as no error, so no blank banner appears.
    errorBanner_->setVisible(error && !error->empty());
    errorText_->setText(error ? QString::fromStdString(*error) : QString());
    // Has to come last, since the visibility and texts set above decide the height.
    fitHeight();
}

void VornCreditsWalletPopover::fitHeight()
{
    QLayout *content = layout();
    // Drops the layout's cached sizes, so the measure below counts changes made a moment ago
    // instead of waiting for the next layout pass.
    content->invalidate();
    // Wrapping text makes the height depend on the width, so the layout is asked at the fixed
    // popover width; its answer includes the margins. A layout with no such dependence gives its
    // plain size hint.
    const int height =
        content->hasHeightForWidth() ? content->totalHeightForWidth(popoverWidth) : content->totalSizeHint().height();
    setFixedHeight(height);
}

// What opens inside (other sign-in options, a waiting row, a device code) asks for room through the
// layout, not through the store: the popover grows with it.
bool VornCreditsWalletPopover::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest) {
        QLayout *content = layout();
        const int height = content->hasHeightForWidth() ? content->totalHeightForWidth(popoverWidth)
                                                        : content->totalSizeHint().height();
        // Acts only on a real difference. Setting a height can bring on another layout request,
        // and the comparison lets that exchange come to rest once the height fits.
        if (height != this->height()) {
            setFixedHeight(height);
        }
    }
    return handled;
}

void VornCreditsWalletPopover::showBelow(QWidget *anchor)
{
    // Comes before the placement, which uses height(); the content may have changed while the
    // popover was hidden.
    fitHeight();
    const QRect area(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    QRect frame = vornPopupFrame(area, QSize(popoverWidth, height()), Metrics::spacingXs);
    // Kept over the anchor's window where it fits; on the screen in any case.
    if (const QScreen *screen = vornScreenFor(area)) {
        // The part of the anchor's window that lies on the screen, so a window hanging over the
        // edge does not pull the popover out of view.
        const QRect room = anchor->window()->frameGeometry().intersected(screen->availableGeometry());
        // Guards std::clamp, whose lower bound must not exceed the upper one; in a narrower window
        // the position from vornPopupFrame stands.
        if (room.width() >= popoverWidth) {
            // QRect::right() is the last column inside, hence the + 1. In a room from 100 to 899,
            // a popover 300 wide could start at 600 at the latest and would then end at 899.
            frame.moveLeft(std::clamp(frame.left(), room.left(), room.right() - popoverWidth + 1));
        }
    }
    move(frame.topLeft());
    show();
    raise();
    // Makes the popover the active window, so that keys such as Escape reach it.
    activateWindow();
}

void VornCreditsWalletPopover::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), vornColor(groundColor, groundOpacity));
}

void VornCreditsWalletPopover::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    // Asks on every opening, so an account that went stale while the pill stayed on screen is
    // renewed; the store decides by the limit whether to fetch.
    store_.refreshIfStale(staleAfterSeconds);
}

// Every way of closing ends in a hide, so this one place reports an outside click, Escape and a
// close by the program alike.
void VornCreditsWalletPopover::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    emit closed();
}

void VornCreditsWalletPopover::mousePressEvent(QMouseEvent *event)
{
    // An open popup also receives presses made outside it, with positions beyond its own rect. On
    // such a press the base class closes the popup, and Qt may then replay the press to the widget
    // underneath. Over the anchor that would be a new click that opens the wallet again, so the
    // replay is turned off for that case; elsewhere it stays as it is. Without an anchor the test
    // is skipped.
    if (!rect().contains(event->position().toPoint()) && anchor_ &&
        anchor_->rect().contains(anchor_->mapFromGlobal(event->globalPosition().toPoint()))) {
        setAttribute(Qt::WA_NoMouseReplay);
    }
    QFrame::mousePressEvent(event);
}

void VornCreditsWalletPopover::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // close() hides the popover and so emits closed through hideEvent; the key is used up here
        // and not passed on.
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

} // namespace vorn
