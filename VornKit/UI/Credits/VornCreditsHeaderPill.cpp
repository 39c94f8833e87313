/*
 * Draws the account's balance as a capsule button and opens the wallet popover from it. Store
 * changes arrive through adapter_ and language changes through uiState_; both lead to relabel,
 * which rewrites the texts and asks for a new size. The popover follows the flag in uiState_: a
 * click flips it, its change signal calls presentPopover, and a popover that closes itself sets it
 * back. The static helpers keep nothing and painting reads the store afresh, so the store must
 * outlive the pill.
 */
#include "VornKit/UI/Credits/VornCreditsHeaderPill.h"

#include "VornKit/Localization/VornText.h"
#include "VornKit/UI/Credits/VornCreditsHeaderPillUIState.h"
#include "VornKit/UI/Credits/VornCreditsStoreAdapter.h"
#include "VornKit/UI/Credits/VornCreditsViewParts.h"
#include "VornKit/UI/Credits/VornCreditsWalletPopover.h"
#include "VornKit/UI/Glass/VornDisplayText.h"
#include "VornKit/UI/Glass/VornGlassShape.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornSymbols.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vorn {

namespace {

using Metrics = VornGlassMetrics;
using Tokens = VornGlassTokens;

constexpr qreal horizontalInset = 9;
constexpr qreal verticalInset = 4.5;
constexpr qreal spacing = 5;
constexpr qreal dotSide = 7;
constexpr qreal alertSide = 10;
constexpr qreal warningEdgeOpacity = 0.55;
constexpr qreal criticalEdgeOpacity = 0.65;

} // namespace

VornCreditsHeaderPill::VornCreditsHeaderPill(VornCreditsAccountStore &store, QColor accent,
                                             std::optional<VornLanguage> language, QWidget *parent)
    : QAbstractButton(parent), store_(store), accent_(std::move(accent)), language_(language),
      adapter_(new VornCreditsStoreAdapter(store, this)), uiState_(new VornCreditsHeaderPillUIState(this))
{
    setObjectName(QStringLiteral("creditsHeaderPill"));
    setFont(vornFont(VornTextStyle::code, QFont::DemiBold));
    // Reached by Tab; a click opens the wallet without leaving a focus ring behind.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // A click flips the flag and nothing more; opening and closing happen in presentPopover, so a
    // flag set by other code through uiState() works the same way.
    connect(this, &QAbstractButton::clicked, this,
            [this] { uiState_->setPopoverPresented(!uiState_->isPopoverPresented()); });
    connect(uiState_, &VornCreditsHeaderPillUIState::popoverPresentedChanged, this,
            [this](bool presented) { presentPopover(presented); });
    connect(adapter_, &VornCreditsStoreAdapter::changed, this, [this] { relabel(); });
    connect(uiState_, &VornLanguageAwareUIState::languageRevisionChanged, this, [this] { relabel(); });
    relabel();
}

// adapter_ is a child and takes its observer off the store when Qt deletes it, so the store must
// still exist at that point.
VornCreditsHeaderPill::~VornCreditsHeaderPill() = default;

void VornCreditsHeaderPill::setLanguage(std::optional<VornLanguage> language)
{
    if (language == language_) {
        return;
    }
    language_ = language;
    if (popover_ != nullptr) {
        popover_->setLanguage(language_);
    }
    relabel();
}

VornLanguage VornCreditsHeaderPill::language() const
{
    (void)uiState_->languageRevision();
    return VornLanguageAwareUIState::resolvedLanguage(language_);
}

QColor VornCreditsHeaderPill::healthColor(VornCreditsHealthStatus health)
{
    switch (health) {
    case VornCreditsHealthStatus::healthy: return Tokens::success();
    case VornCreditsHealthStatus::warning: return Tokens::warning();
    case VornCreditsHealthStatus::critical: return Tokens::danger();
    // Leaves the switch for the muted colour; with no default label, compilers can point out an
    // enumerator added later.
    case VornCreditsHealthStatus::disconnected: break;
    }
    return Tokens::textMuted();
}

// With 12,340,000 available micros and a unit of 10,000 this is 1,234 credits, shown without
// decimals because it is 100 or more.
QString VornCreditsHeaderPill::label(const VornCreditsAccountStore &store, VornLanguage language)
{
    if (const auto *profile = credits::shownProfile(store)) {
        return credits::creditsWithUnit(credits::credits(profile->availableMicros, *profile), language);
    }
    return QString::fromStdString(vornText("Credits", "Kredi", language));
}

QString VornCreditsHeaderPill::tooltip(const VornCreditsAccountStore &store, VornLanguage language)
{
    const QString host = credits::portalHost();
    const auto *profile = credits::shownProfile(store);
    if (profile == nullptr) {
        if (!credits::accountServiceConfigured(store)) {
            return QString::fromStdString(vornText("The credits account has no service address configured",
                                                   "Kredi hesabı için hizmet adresi ayarlanmamış", language));
        }
        if (host.isEmpty()) {
            return QString::fromStdString(
                vornText("Connect your shared credits wallet", "Ortak kredi cüzdanınızı bağlayın", language));
        }
        const std::string name = host.toStdString();
        return QString::fromStdString(vornText("Connect your " + name + " shared credits wallet",
                                               name + " ortak kredi cüzdanınızı bağlayın", language));
    }
    // A missing or empty address gives way to the portal host; when that is empty too, the
    // separator is dropped with it.
    const QString who = profile->email && !profile->email->empty() ? QString::fromStdString(*profile->email) : host;
    QString text = label(store, language) + (who.isEmpty() ? QString() : QStringLiteral(" · ") + who);
    if (const auto warnings = store.budgetWarnings(); !warnings.empty()) {
        text += QStringLiteral(" — ") + QString::fromStdString(warnings.front().message);
    }
    return text;
}

bool VornCreditsHeaderPill::showsAlert(const VornCreditsAccountStore &store)
{
    // Signed out ends here, so a profile or warnings the store may still hold raise no mark.
    if (!store.isSignedIn()) {
        return false;
    }
    const auto health = store.healthStatus();
    return (store.profile() && store.profile()->lowBalance) || !store.budgetWarnings().empty() ||
           health == VornCreditsHealthStatus::warning || health == VornCreditsHealthStatus::critical;
}

QColor VornCreditsHeaderPill::dotColor() const
{
    return healthColor(store_.healthStatus());
}

void VornCreditsHeaderPill::relabel()
{
    const VornLanguage shown = language();
    setText(label(store_, shown));
    const QString tip = tooltip(store_, shown);
    setToolTip(vornPlainToolTip(tip)); // the e-mail and warnings come from the account's server
    setAccessibleName(text());
    setAccessibleDescription(tip);
    // The alert mark can come or go while the text stays the same, so size and picture are asked
    // for anew here, whatever setText has done.
    updateGeometry();
    update();
}

// Adds up the same steps paintEvent draws with, so the two must change together. Text 40 wide
// gives 7 + 5 + 40 + 2 × 9 = 70; an alert adds 5 + 10, making 85.
QSize VornCreditsHeaderPill::sizeHint() const
{
    const QFontMetricsF metrics(font());
    qreal width = dotSide + spacing + metrics.horizontalAdvance(text());
    if (showsAlert(store_)) {
        width += spacing + alertSide;
    }
    return {static_cast<int>(std::ceil(width + 2 * horizontalInset)),
            static_cast<int>(std::ceil(metrics.height() + 2 * verticalInset))};
}

void VornCreditsHeaderPill::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    // Read once, so that edge, dot and mark colour agree within one painting.
    const auto health = store_.healthStatus();
    const QColor edge = health == VornCreditsHealthStatus::warning ? vornOpacity(Tokens::warning(), warningEdgeOpacity)
                        : health == VornCreditsHealthStatus::critical
                            ? vornOpacity(Tokens::danger(), criticalEdgeOpacity)
                            : Tokens::borderSubtle();
    paintVornGlassShape(painter, bounds, bounds.height() / 2, Tokens::surface2(), edge);
    // Set after the glass shape is drawn, so a press dims the contents and not the ground.
    if (isDown()) {
        painter.setOpacity(Metrics::pressedOpacity);
    }
    const qreal middle = bounds.center().y();
    qreal x = horizontalInset;
    painter.setPen(Qt::NoPen);
    painter.setBrush(healthColor(health));
    painter.drawEllipse(QRectF(x, middle - dotSide / 2, dotSide, dotSide));
    x += dotSide + spacing;

    const QFontMetricsF metrics(font());
    const qreal textWidth = metrics.horizontalAdvance(text());
    painter.setFont(font());
    painter.setPen(Tokens::textPrimary());
    // One unit of slack keeps rounding from cutting the last glyph; x then moves on by the bare
    // width, as sizeHint counts it.
    painter.drawText(QRectF(x, 0, textWidth + 1, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    x += textWidth + spacing;
    if (showsAlert(store_)) {
        // A low balance or a budget warning under healthy status takes the warning colour; the
        // danger colour needs critical health.
        const QColor tone = health == VornCreditsHealthStatus::critical ? Tokens::danger() : Tokens::warning();
        const int side = static_cast<int>(alertSide);
        painter.drawPixmap(
            QPointF(x, middle - side / 2.0),
            vornSymbolPixmap("exclamationmark.triangle.fill", QSize(side, side), tone, devicePixelRatioF()));
    }
    if (hasFocus()) {
        painter.setOpacity(1);
        paintVornFocusRing(painter, bounds, bounds.height() / 2);
    }
}

void VornCreditsHeaderPill::showEvent(QShowEvent *event)
{
    QAbstractButton::showEvent(event);
    // Uses the popover's own limit, so both places agree on when the account counts as stale.
    store_.refreshIfStale(VornCreditsWalletPopover::staleAfterSeconds);
}

void VornCreditsHeaderPill::presentPopover(bool presented)
{
    if (!presented) {
        // A popover that closed by itself is already hidden here, so nothing is left to do. When
        // the flag was cleared first, close() emits closed, which sets the flag to false again;
        // setPopoverPresented ignores an equal value, so the round stops.
        if (popover_ != nullptr && popover_->isVisible()) {
            popover_->close();
        }
        return;
    }
    if (popover_ == nullptr) {
        popover_ = new VornCreditsWalletPopover(store_, accent_, language_, this);
        // Lets the popover recognise a press on the pill, which would otherwise close it and open
        // it again at once.
        popover_->setAnchor(this);
        // Closed by an outside click, Escape or the program: the pill's flag follows.
        connect(popover_, &VornCreditsWalletPopover::closed, this, [this] { uiState_->setPopoverPresented(false); });
    }
    popover_->showBelow(this);
}

} // namespace vorn
