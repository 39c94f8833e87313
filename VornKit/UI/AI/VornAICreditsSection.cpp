/*
 * Builds the account section once, as a header, a signed-in block, a signed-out block and an error
 * box, then fills and switches them in render(). The constructor creates the widgets without
 * words; texts, colours and visibility come from the account store and the card's UI state at each
 * render. Clicks go straight to the store, apart from the budget toggle, which flips a flag in the
 * UI state and emits changed() so that the owner renders again. renderAccount() reads the profile
 * and therefore runs only after render() has found one.
 */
#include "VornKit/UI/AI/VornAICreditsSection.h"

#include "VornKit/UI/AI/VornAICardHealthDot.h"
#include "VornKit/UI/AI/VornAICardShapeButton.h"
#include "VornKit/UI/AI/VornAIUnifiedSettingsCard.h"
#include "VornKit/UI/Credits/VornAppBudgetEditorBlock.h"
#include "VornKit/UI/Credits/VornAppBudgetSummaryBlock.h"
#include "VornKit/UI/Credits/VornCreditsAuthBlock.h"
#include "VornKit/UI/Credits/VornCreditsUIFormatter.h"
#include "VornKit/UI/Credits/VornCreditsViewParts.h"
#include "VornKit/UI/Glass/VornButtonBase.h"
#include "VornKit/UI/Glass/VornCapsuleLabel.h"
#include "VornKit/UI/Glass/VornFlowLayout.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassRoles.h"
#include "VornKit/UI/Glass/VornPrimaryButton.h"
#include "VornKit/UI/Glass/VornSurface.h"
#include "VornKit/UI/Glass/VornSymbolLabel.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <array>
#include <cmath>
#include <tuple>

namespace vorn {

using namespace aicard;
using Roles = VornGlassRoles;

namespace {

// Maps the store's health status to the colour of the header dot; a disconnected account gets the
// muted text colour, not a warning.
QColor healthColor(VornCreditsHealthStatus status)
{
    switch (status) {
    case VornCreditsHealthStatus::disconnected: return VornGlassTokens::textMuted();
    case VornCreditsHealthStatus::healthy: return VornGlassTokens::success();
    case VornCreditsHealthStatus::warning: return VornGlassTokens::warning();
    case VornCreditsHealthStatus::critical: return VornGlassTokens::danger();
    }
    // Reached only by a value outside the four cases. With no default in the switch, a compiler
    // can still point out a status that was added but not handled.
    return VornGlassTokens::textMuted();
}

} // namespace

// The blocks are added in the order they appear from top to bottom. Both the signed-in and
// signed-out blocks exist from the start, so render() switches between them without rebuilding,
// and what their child widgets hold outlasts the switch.
VornAICreditsSection::VornAICreditsSection(VornCreditsAccountStore &store, VornAIUnifiedSettingsUIState &uiState,
                                           std::optional<VornLanguage> language, const QColor &accent,
                                           aicard::Texts texts, QWidget *parent)
    : VornGlassCard(sectionPadding, cardRadius, nullptr, parent), store_(store), uiState_(uiState),
      texts_(std::move(texts))
{
    setObjectName("aiCardCredits");
    auto *content = new QWidget;
    auto *column = boxOn<QVBoxLayout>(content, Metrics::spacingXl);
    column->addWidget(buildHeader(content));
    column->addWidget(buildSignedIn(content, language));
    column->addWidget(buildSignedOut(content, language, accent));
    column->addWidget(buildError(content));
    setContent(content);
}

// The stretch after the title pushes the refresh button and the "Not connected" capsule to the
// right edge. They share that place: render() shows the button when signed in and the capsule
// otherwise.
QWidget *VornAICreditsSection::buildHeader(QWidget *parent)
{
    auto *header = new QWidget(parent);
    auto *headerRow = boxOn<QHBoxLayout>(header, Metrics::spacingM);
    healthDot_ = new VornAICardHealthDot(header);
    healthDot_->setObjectName("aiCardHealthDot");
    headerRow->addWidget(healthDot_, 0, Qt::AlignVCenter);
    title_ = textLabel(vornFont(VornTextStyle::headline, QFont::Bold), VornGlassTokens::textPrimary(), header);
    title_->setObjectName("aiCardCreditsTitle");
    headerRow->addWidget(title_, 0, Qt::AlignVCenter);
    headerRow->addStretch(1);
    refreshButton_ = new VornGlassButton(QString(), false, header);
    refreshButton_->setObjectName("aiCardRefresh");
    refreshButton_->setSymbol("arrow.clockwise");
    refreshButton_->setFont(vornFont(VornTextStyle::caption, QFont::Medium));
    headerRow->addWidget(refreshButton_, 0, Qt::AlignVCenter);
    // The click just starts the refresh; the button's dots and its disabled state come from
    // isRefreshing() at the next render.
    connect(refreshButton_, &QAbstractButton::clicked, this, [this] { store_.refresh(); });
    notConnected_ = capsule(vornFont(VornTextStyle::caption, QFont::Medium), VornGlassTokens::textSecondary(),
                            VornGlassTokens::surface2(), Metrics::spacingM + 1, Metrics::spacing2xs + 1, header);
    notConnected_->setObjectName("aiCardNotConnected");
    headerRow->addWidget(notConnected_, 0, Qt::AlignVCenter);
    return header;
}

// Three parts stacked under one parent: the balance with its buttons, the budget summary, and the
// toggle with the editor it opens. Hiding the parent hides them together, while the summary and
// the editor also have their own visibility, set in renderAccount().
QWidget *VornAICreditsSection::buildSignedIn(QWidget *parent, std::optional<VornLanguage> language)
{
    signedInBlock_ = new QWidget(parent);
    signedInBlock_->setObjectName("aiCardSignedIn");
    auto *signedIn = boxOn<QVBoxLayout>(signedInBlock_, Metrics::spacingXl);
    auto *balanceRow = new QWidget(signedInBlock_);
    auto *balanceLayout = boxOn<QHBoxLayout>(balanceRow, Metrics::spacingXl);
    auto *amounts = new QWidget(balanceRow);
    auto *amountColumn = boxOn<QVBoxLayout>(amounts, Metrics::spacing2xs + 1);
    auto *amountLine = new QWidget(amounts);
    auto *amountRow = boxOn<QHBoxLayout>(amountLine, Metrics::spacingM);
    balance_ = textLabel(vornFont(VornTextStyle::title2, QFont::Bold), VornGlassTokens::textPrimary(), amountLine);
    balance_->setObjectName("aiCardBalance");
    // The credits and the dollar amount use different font sizes, so they are aligned on the
    // baseline; centring them would leave the smaller text floating.
    amountRow->addWidget(balance_, 0, Qt::AlignBaseline);
    dollars_ = textLabel(vornFont(VornTextStyle::callout), VornGlassTokens::textSecondary(), amountLine);
    dollars_->setObjectName("aiCardDollars");
    amountRow->addWidget(dollars_, 0, Qt::AlignBaseline);
    amountRow->addStretch(1);
    amountColumn->addWidget(amountLine);
    email_ = textLabel(vornFont(VornTextStyle::caption), VornGlassTokens::textSecondary(), amounts);
    email_->setObjectName("aiCardEmail");
    amountColumn->addWidget(email_);
    balanceLayout->addWidget(amounts, 0, Qt::AlignVCenter);
    balanceLayout->addStretch(1);
    auto *buttons = new QWidget(balanceRow);
    // A flow layout lets the three buttons wrap onto further lines when translated captions or a
    // narrow card leave too little width for one row.
    auto *flow = new VornFlowLayout(Metrics::spacingS, Metrics::spacingS, buttons);
    flow->setContentsMargins(QMargins());
    topUp_ = new VornPrimaryButton(QString(), buttons);
    topUp_->setObjectName("aiCardTopUp");
    flow->addWidget(topUp_);
    spending_ = new VornGlassButton(QString(), false, buttons);
    spending_->setObjectName("aiCardSpending");
    flow->addWidget(spending_);
    signOut_ = new VornGlassButton(QString(), false, buttons);
    signOut_->setObjectName("aiCardSignOut");
    flow->addWidget(signOut_);
    balanceLayout->addWidget(buttons, 0, Qt::AlignVCenter);
    // The language is asked for at the click, not captured here, so the page opens in the language
    // the card shows at that moment.
    connect(topUp_, &QAbstractButton::clicked, this, [this] { store_.openTopUpPage(texts_.language()); });
    connect(spending_, &QAbstractButton::clicked, this, [this] { store_.openBudgetsPage(texts_.language()); });
    connect(signOut_, &QAbstractButton::clicked, this, [this] { store_.signOut(); });
    signedIn->addWidget(balanceRow);

    // The divider lives inside this wrapper together with the summary, so hiding the wrapper
    // leaves no stray line above the toggle.
    budgetSummaryBlock_ = new QWidget(signedInBlock_);
    auto *summaryColumn = boxOn<QVBoxLayout>(budgetSummaryBlock_, Metrics::spacingXl);
    summaryColumn->addWidget(divider(budgetSummaryBlock_));
    budgetSummary_ = new VornAppBudgetSummaryBlock(store_, language, budgetSummaryBlock_);
    summaryColumn->addWidget(budgetSummary_);
    signedIn->addWidget(budgetSummaryBlock_);

    auto *toggle = new VornAICardShapeButton(Metrics::radiusLarge, signedInBlock_);
    toggle->setObjectName("aiCardBudgetToggle");
    auto *toggleRow = boxOn<QHBoxLayout>(toggle, Metrics::spacingXs + 1);
    budgetToggleChevron_ = symbolLabel("chevron.right", Roles::inlineSymbolSide, VornGlassTokens::textMuted(), toggle);
    toggleRow->addWidget(budgetToggleChevron_, 0, Qt::AlignVCenter);
    budgetToggleText_ =
        textLabel(vornFont(VornTextStyle::caption, QFont::Medium), VornGlassTokens::textSecondary(), toggle);
    toggleRow->addWidget(budgetToggleText_, 0, Qt::AlignVCenter);
    toggleRow->addStretch(1);
    budgetToggle_ = toggle;
    // The flag is the single record of whether the editor is open. This handler touches no widget:
    // the chevron and the editor follow when changed() leads to a render.
    connect(toggle, &QAbstractButton::clicked, this, [this] {
        uiState_.showBudgetEditor = !uiState_.showBudgetEditor;
        emit changed();
    });
    signedIn->addWidget(toggle);
    budgetEditor_ = new VornAppBudgetEditorBlock(store_, language, signedInBlock_);
    signedIn->addWidget(budgetEditor_);
    return signedInBlock_;
}

// Holds the introduction and the sign-in controls. The introduction wraps, since render() may put
// a whole sentence or a setup hint in it.
QWidget *VornAICreditsSection::buildSignedOut(QWidget *parent, std::optional<VornLanguage> language,
                                              const QColor &accent)
{
    signedOutBlock_ = new QWidget(parent);
    signedOutBlock_->setObjectName("aiCardSignedOut");
    auto *signedOut = boxOn<QVBoxLayout>(signedOutBlock_, Metrics::spacingXl);
    signedOutIntro_ =
        textLabel(vornFont(VornTextStyle::callout), VornGlassTokens::textSecondary(), signedOutBlock_, true);
    signedOutIntro_->setObjectName("aiCardSignedOutIntro");
    signedOut->addWidget(signedOutIntro_);
    authBlock_ = new VornCreditsAuthBlock(store_, accent, language, signedOutBlock_);
    signedOut->addWidget(authBlock_);
    return signedOutBlock_;
}

// The box sits outside both account blocks, so an error from the store can be shown whether or not
// the user is signed in.
QWidget *VornAICreditsSection::buildError(QWidget *parent)
{
    error_ =
        new VornSurface(vornOpacity(VornGlassTokens::danger(), Metrics::tintOpacity), Metrics::radiusLarge, parent);
    error_->setObjectName("aiCardCreditsError");
    auto *errorRow = boxOn<QHBoxLayout>(error_, Metrics::spacingS);
    errorRow->setContentsMargins(Metrics::spacingM + 1, Metrics::spacingM + 1, Metrics::spacingM + 1,
                                 Metrics::spacingM + 1);
    // Aligned to the top so that the symbol stays beside the first line when the message wraps.
    errorRow->addWidget(
        symbolLabel("exclamationmark.triangle.fill", Roles::errorSymbolSide, VornGlassTokens::warning(), error_), 0,
        Qt::AlignTop);
    errorText_ = textLabel(vornFont(VornTextStyle::caption), VornGlassTokens::textPrimary(), error_, true);
    errorRow->addWidget(errorText_, 1);
    return error_;
}

// Passes the language to the three child blocks that were given one when built. This section's own
// words don't change here; they are fetched through texts_ at the next render().
void VornAICreditsSection::setLanguage(std::optional<VornLanguage> language)
{
    authBlock_->setLanguage(language);
    budgetSummary_->setLanguage(language);
    budgetEditor_->setLanguage(language);
}

// Brings every part in line with the store and the UI state. It can be called repeatedly: it
// creates no widgets and asks for the texts anew, which is also how a language change reaches the
// labels.
void VornAICreditsSection::render()
{
    const auto &t = texts_.t;
    const bool signedIn = store_.isSignedIn();
    healthDot_->setColor(healthColor(store_.healthStatus()));
    setTextIfChanged(title_, t("1. HalvanOn Account (Easiest Way)", "1. HalvanOn Hesabı (En Kolay Yol)"));
    refreshButton_->setVisible(signedIn);
    // Disabled while a refresh runs, so a second click can't start another one.
    refreshButton_->setEnabled(!store_.isRefreshing());
    const QString refreshText = store_.isRefreshing() ? QStringLiteral("…") : t("Refresh", "Yenile");
    // Comparing first keeps a redraw with the same caption from setting off a new layout pass.
    // Going from "Refresh" to "…" does need one, because the button's width changes.
    if (refreshButton_->text() != refreshText) {
        refreshButton_->setText(refreshText);
        refreshButton_->updateGeometry();
    }
    notConnected_->setVisible(!signedIn);
    notConnected_->setText(t("Not connected", "Bağlı değil"));

    // Being signed in isn't enough: the balance needs a profile. While the store is signed in but
    // has no profile, the header shows the refresh button and the signed-out block stays visible.
    const bool showAccount = signedIn && store_.profile().has_value();
    signedInBlock_->setVisible(showAccount);
    signedOutBlock_->setVisible(!showAccount);
    // renderAccount() dereferences the profile, so it must stay behind this check.
    if (showAccount) {
        renderAccount();
    }
    // Without the account service's address there is no way in to offer: say how to set it instead of
    // promising what no button can give.
    setTextIfChanged(signedOutIntro_,
                     credits::accountServiceConfigured(store_)
                         ? t("Use all AI models right away with one account — no API keys or technical setup "
                             "needed.",
                             "API anahtarı veya teknik kurulum gerekmeden tek hesapla tüm AI modellerini "
                             "hemen kullanın.")
                         : qs(credits::accountServiceMissingText(texts_.language())));
    // A missing error and an empty one are treated alike: both hide the box.
    const std::string error = store_.lastError().value_or("");
    error_->setVisible(!error.empty());
    setTextIfChanged(errorText_, qs(error));
}

// Fills the signed-in block. The profile must be present, which render() checks before calling.
void VornAICreditsSection::renderAccount()
{
    const auto &t = texts_.t;
    const auto &profile = store_.profile();
    // The number of micros in one credit, and the divisor below. Values under 2, zero and
    // negatives included, become 1, so the division can't fail or turn the sign around.
    const double unit = profile->creditUnitMicros < 2 ? 1.0 : static_cast<double>(profile->creditUnitMicros);
    // With 2,500,000 micros available and a unit of 10,000, this passes 250 to the formatter and
    // adds "cr" or "kr" after the result.
    setTextIfChanged(balance_, VornCreditsUIFormatter::formatCredits(
                                   static_cast<double>(profile->availableMicros) / unit, texts_.language()) +
                                   " " + t("cr", "kr"));
    // Dollars use a fixed 1,000,000 micros, independent of the credit unit: the same 2,500,000
    // micros show as "≈ $2.50".
    double dollars = static_cast<double>(profile->availableMicros) / 1'000'000.0;
    // A negative balance shows as $0.00 here, while the credit figure above is passed on without
    // this floor.
    if (!std::isfinite(dollars) || dollars < 0) {
        dollars = 0;
    }
    // Two decimals, written with a point in either language, because a plain %1 doesn't use the
    // user's locale.
    setTextIfChanged(dollars_, QStringLiteral("≈ $%1").arg(dollars, 0, 'f', 2));
    // An account without an email gives up the line entirely instead of leaving a gap under the
    // balance.
    const std::string email = profile->email.value_or("");
    email_->setVisible(!email.empty());
    setTextIfChanged(email_, qs(email));
    using Label = std::tuple<VornButtonBase *, const char *, const char *>;
    // The table pairs each button with its English and Turkish captions, in that order, so the
    // loop can treat the three alike. A new button in the row needs an entry here to get its text.
    const std::array<Label, 3> labels{Label{topUp_, "Top Up ↗", "Kredi Yükle ↗"},
                                      Label{spending_, "Spending ↗", "Harcama Özeti ↗"},
                                      Label{signOut_, "Sign Out", "Çıkış"}};
    for (const auto &[button, en, tr] : labels) {
        const QString text = t(en, tr);
        // As with the refresh button, a caption is set and measured again only when it differs.
        if (button->text() != text) {
            button->setText(text);
            button->updateGeometry();
        }
    }
    // Either a warning or a budget for this app is enough to show the summary; with neither, its
    // divider goes too.
    budgetSummaryBlock_->setVisible(!store_.budgetWarnings().empty() || store_.currentAppBudget().has_value());
    budgetToggleChevron_->setSymbol(uiState_.showBudgetEditor ? "chevron.down" : "chevron.right",
                                    VornGlassTokens::textMuted());
    setTextIfChanged(budgetToggleText_,
                     t("Spending limits & low-balance alerts", "Harcama limiti ve düşük bakiye uyarısı"));
    // The toggle paints no text of its own, its words being in a child label, so assistive tools
    // need the name set on the button. It is read back from the label after the update above and
    // so is in the current language.
    budgetToggle_->setAccessibleName(budgetToggleText_->text());
    // The editor is hidden, not destroyed, when the toggle closes it.
    budgetEditor_->setVisible(uiState_.showBudgetEditor);
}

} // namespace vorn
