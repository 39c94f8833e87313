/*
 * Shows what the running program has spent against its caps, with a badge, two usage lines and a
 * list of warnings. The constructor builds the fixed widgets once, and refresh() fills them from
 * the store whenever the adapter or the language state signals a change. Warning rows are the
 * exception: rebuildWarnings() makes them anew, and only when the warnings' ids differ from those
 * kept in shownWarnings_.
 */
#include "VornKit/UI/Credits/VornAppBudgetSummaryBlock.h"

#include "VornKit/UI/Credits/VornBudgetUsageRow.h"
#include "VornKit/UI/Credits/VornCompactProgressBar.h"
#include "VornKit/UI/Credits/VornCreditsStoreAdapter.h"
#include "VornKit/UI/Credits/VornCreditsViewParts.h"
#include "VornKit/UI/Glass/VornCapsuleLabel.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornSurface.h"
#include "VornKit/UI/Glass/VornSymbolLabel.h"
#include "VornKit/UI/Glass/VornTextStyle.h"
#include "VornKit/UI/Language/VornLanguageAwareUIState.h"

#include <QBoxLayout>
#include <QLabel>

namespace vorn {

namespace {

using Metrics = VornGlassMetrics;
using Tokens = VornGlassTokens;

constexpr int headerSymbolSide = 12;
constexpr int warningSymbolSide = 12;
// Both are applied to the same tone; the border gets the higher opacity, so it stands out from the
// fill.
constexpr qreal warningFillOpacity = 0.14;
constexpr qreal warningEdgeOpacity = 0.32;

// One warning: its symbol and message on a box in its colour.
QWidget *warningRow(const VornBudgetWarning &warning, QWidget *parent)
{
    // Severity picks the colour and the symbol together, so the two kinds can be told apart
    // without relying on colour.
    const bool critical = warning.isCritical();
    const QColor tone = critical ? Tokens::danger() : Tokens::warning();
    auto *box = new VornSurface(vornOpacity(tone, warningFillOpacity), Metrics::radiusLarge, parent);
    box->setBorder(vornOpacity(tone, warningEdgeOpacity));
    box->setObjectName(QStringLiteral("budgetWarningRow"));
    auto *layout = credits::row(box, Metrics::spacingS);
    layout->setContentsMargins(Metrics::spacingM, Metrics::spacingS, Metrics::spacingM, Metrics::spacingS);
    layout->setAlignment(Qt::AlignTop);
    auto *symbol = new VornSymbolLabel(critical ? "exclamationmark.octagon.fill" : "exclamationmark.triangle.fill",
                                       warningSymbolSide, tone, box);
    // The small top margin lowers the symbol towards the middle of the message's first line, as
    // both are aligned to the top.
    symbol->setContentsMargins(0, static_cast<int>(Metrics::spacing3xs), 0, 0);
    layout->addWidget(symbol, 0, Qt::AlignTop);
    auto *message = credits::label(vornFont(VornTextStyle::caption), Tokens::textPrimary(), box, true);
    message->setObjectName(QStringLiteral("budgetWarningMessage"));
    message->setText(QString::fromStdString(warning.message));
    // The stretch gives the message all the width the symbol leaves.
    layout->addWidget(message, 1);
    return box;
}

} // namespace

VornAppBudgetSummaryBlock::VornAppBudgetSummaryBlock(VornCreditsAccountStore &store,
                                                     std::optional<VornLanguage> language, QWidget *parent)
    : QWidget(parent), store_(store), language_(language), adapter_(new VornCreditsStoreAdapter(store, this)),
      languageState_(new VornLanguageAwareUIState(this))
{
    setObjectName(QStringLiteral("appBudgetSummary"));
    auto *layout = credits::column(this, Metrics::spacingM);

    auto *header = credits::rowWidget(Metrics::spacingS, this);
    // The cast relies on rowWidget() having made a QHBoxLayout; addWidget() with a stretch factor
    // is not part of plain QLayout.
    auto *headerLayout = static_cast<QHBoxLayout *>(header->layout());
    headerLayout->addWidget(
        new VornSymbolLabel("gauge.with.dots.needle.33percent", headerSymbolSide, Tokens::textSecondary(), header));
    title_ = credits::label(vornFont(VornTextStyle::code, QFont::DemiBold), Tokens::textPrimary(), header);
    title_->setObjectName(QStringLiteral("appBudgetTitle"));
    // Takes the spare width, which pushes the badge to the far end of the header.
    headerLayout->addWidget(title_, 1);
    badge_ = new VornCapsuleLabel(header);
    badge_->setObjectName(QStringLiteral("appBudgetBadge"));
    headerLayout->addWidget(badge_);
    layout->addWidget(header);

    // makeUsageLine() only creates the line as a child of this block; placing its box in the
    // column is left to the caller.
    today_ = makeUsageLine("todayUsage");
    layout->addWidget(today_.box);
    month_ = makeUsageLine("monthUsage");
    layout->addWidget(month_.box);

    noBudget_ = credits::label(vornFont(VornTextStyle::caption), Tokens::textMuted(), this, true);
    noBudget_->setObjectName(QStringLiteral("noBudgetText"));
    layout->addWidget(noBudget_);

    // Warnings have a container of their own, so the list can be hidden or emptied without
    // touching the rest of the column.
    warnings_ = new QWidget(this);
    warnings_->setObjectName(QStringLiteral("budgetWarnings"));
    warningRows_ = credits::column(warnings_, Metrics::spacingXs + 1);
    layout->addWidget(warnings_);

    connect(adapter_, &VornCreditsStoreAdapter::changed, this, [this] { refresh(); });
    connect(languageState_, &VornLanguageAwareUIState::languageRevisionChanged, this, [this] { refresh(); });
    // Fills in all texts and visibility, so it has to follow the creation of every widget above.
    refresh();
}

VornAppBudgetSummaryBlock::~VornAppBudgetSummaryBlock() = default;

void VornAppBudgetSummaryBlock::setLanguage(std::optional<VornLanguage> language)
{
    if (language != language_) {
        language_ = language;
        refresh();
    }
}

QString VornAppBudgetSummaryBlock::t(std::string_view en, std::string_view tr) const
{
    return languageState_->t(en, tr, language_);
}

VornLanguage VornAppBudgetSummaryBlock::language() const
{
    // Resolves the optional override to a definite language, which amountText() needs; t() passes
    // the override on as it is.
    return VornLanguageAwareUIState::resolvedLanguage(language_);
}

// Builds a name and an amount in one row with a bar below. The object names grow from the one
// given: todayUsage also yields todayUsageAmount and todayUsageBar. The result is a plain set of
// pointers that can be copied, while the box itself belongs to this block.
VornAppBudgetSummaryBlock::UsageLine VornAppBudgetSummaryBlock::makeUsageLine(const char *objectName)
{
    UsageLine line{};
    line.box = new QWidget(this);
    line.box->setObjectName(QString::fromLatin1(objectName));
    auto *column = credits::column(line.box, Metrics::spacingXs);
    auto *text = credits::rowWidget(Metrics::spacingS, line.box);
    auto *textLayout = static_cast<QHBoxLayout *>(text->layout());
    line.name = credits::label(vornFont(VornTextStyle::caption), Tokens::textSecondary(), text);
    textLayout->addWidget(line.name);
    textLayout->addStretch(1);
    line.amount = credits::label(vornFont(VornTextStyle::caption), Tokens::textSecondary(), text);
    line.amount->setObjectName(QString::fromLatin1(objectName) + QStringLiteral("Amount"));
    textLayout->addWidget(line.amount);
    column->addWidget(text);
    // Starting values only; showUsage() replaces both ratio and tint.
    line.bar = new VornCompactProgressBar(0, Tokens::success(), line.box);
    line.bar->setObjectName(QString::fromLatin1(objectName) + QStringLiteral("Bar"));
    column->addWidget(line.bar);
    return line;
}

// Draws one period through VornBudgetUsageRow, which decides whether there is a cap. Without one
// the bar is hidden and the amount loses its heavier weight and stronger colour, leaving just the
// spending as quiet text.
void VornAppBudgetSummaryBlock::showUsage(UsageLine &line, std::optional<double> cap, double spent,
                                          std::optional<double> ratio)
{
    const VornBudgetUsageRow usage{cap, spent, ratio};
    line.amount->setText(usage.amountText(language()));
    const bool capped = usage.hasCap();
    line.amount->setFont(vornFont(VornTextStyle::caption, capped ? QFont::Medium : QFont::Normal));
    credits::setLabelColor(*line.amount, capped ? Tokens::textPrimary() : Tokens::textSecondary());
    line.bar->setVisible(capped);
    // Length and colour both come from usage.ratio(), not from the raw parameter, so they cannot
    // disagree. They are set on a hidden bar too, so it holds no old values when it reappears.
    line.bar->setRatio(usage.ratio());
    line.bar->setTint(VornBudgetUsageRow::tint(usage.ratio()));
}

void VornAppBudgetSummaryBlock::refresh()
{
    const std::string appName = store_.currentAppName();
    const auto budget = store_.currentAppBudget();
    // The name is joined in before the language is chosen: Demo gives "Demo Spending" or "Demo
    // Harcaması". t() gets views of temporary strings that last only until this statement ends.
    title_->setText(t(appName + " Spending", appName + " Harcaması"));

    // Reaching the cap outranks being near it: a budget with both flags set shows only "Cap
    // Reached". Without a budget both are false and the badge is hidden.
    const bool exceeded = budget && budget->exceeded;
    const bool near = budget && !exceeded && budget->nearLimit;
    badge_->setVisible(exceeded || near);
    if (exceeded || near) {
        const QColor tone = exceeded ? Tokens::danger() : Tokens::warning();
        badge_->setLook({vornFont(VornTextStyle::caption2, QFont::DemiBold), tone,
                         vornOpacity(tone, Metrics::tintOpacity), Qt::transparent, Metrics::spacingS,
                         Metrics::spacing2xs});
        badge_->setText(exceeded ? t("Cap Reached", "Limit Doldu") : t("Near Cap", "Limite Yakın"));
    }

    // The usage lines and the no-budget text exclude each other, so exactly one of the two is
    // shown.
    today_.box->setVisible(budget.has_value());
    month_.box->setVisible(budget.has_value());
    noBudget_->setVisible(!budget);
    if (budget) {
        today_.name->setText(t("Today", "Bugün"));
        month_.name->setText(t("This Month", "Bu Ay"));
        showUsage(today_, budget->dailyLimitCredits, budget->spentTodayCredits, budget->dailyRatio);
        showUsage(month_, budget->monthlyLimitCredits, budget->spentMonthCredits, budget->monthlyRatio);
    } else {
        noBudget_->setText(t("No spending cap configured for " + appName + " yet.",
                             appName + " için henüz harcama limiti tanımlanmadı."));
    }
    // Outside the branch above, so the warning list is brought up to date with or without a
    // budget.
    rebuildWarnings(store_.budgetWarnings());
}

// Compares ids in order, so the same warnings in another order count as a change and are rebuilt.
void VornAppBudgetSummaryBlock::rebuildWarnings(const std::vector<VornBudgetWarning> &warnings)
{
    std::vector<std::string> ids;
    ids.reserve(warnings.size());
    for (const auto &warning : warnings) {
        ids.push_back(warning.id());
    }
    // Must stay ahead of the early return: on a first call without warnings both id lists are
    // empty, the return is taken, and this line alone hides the container.
    warnings_->setVisible(!warnings.empty());
    if (ids == shownWarnings_) {
        return; // the service's own texts: a language change leaves them as they are
    }
    shownWarnings_ = std::move(ids);
    // Removing the first item moves the rest up, so index 0 is taken until takeAt() returns null.
    while (QLayoutItem *item = warningRows_->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // deleteLater() waits for the event loop; hiding at once keeps the old row from
            // showing beside the new ones until then.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands the item over to the caller, and deleting it does not delete its widget,
        // which is why the two are disposed of separately.
        delete item;
    }
    for (const auto &warning : warnings) {
        warningRows_->addWidget(warningRow(warning, warnings_));
    }
}

} // namespace vorn
