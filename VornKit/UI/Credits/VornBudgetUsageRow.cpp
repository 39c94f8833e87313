/*
 * Turns one period's spending and cap into the text, whole percentage and colour the summary
 * shows. Division and cap text both depend on hasCap(), so a zero or negative cap is never a
 * divisor.
 */
#include "VornKit/UI/Credits/VornBudgetUsageRow.h"

#include "VornKit/Localization/VornText.h"
#include "VornKit/UI/Credits/VornCreditsUIFormatter.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

constexpr double percentageBound = 999;

QString unit(VornLanguage language)
{
    return QString::fromStdString(vornText("cr", "kr", language));
}

} // namespace

bool VornBudgetUsageRow::hasCap() const
{
    return cap && *cap > 0;
}

double VornBudgetUsageRow::ratio() const
{
    // The reported ratio wins even without a cap, though amountText() then leaves the percentage
    // out.
    if (reportedRatio) {
        return *reportedRatio;
    }
    return hasCap() ? spent / *cap : 0;
}

QString VornBudgetUsageRow::amountText(VornLanguage language) const
{
    const QString spentText = VornCreditsUIFormatter::formatCredits(spent, language);
    if (!hasCap()) {
        return spentText + QLatin1Char(' ') + unit(language) + QStringLiteral(" · ") +
               QString::fromStdString(vornText("No cap", "Limitsiz", language));
    }
    return spentText + QStringLiteral(" / ") + VornCreditsUIFormatter::formatCredits(*cap, language) +
           QLatin1Char(' ') + unit(language) + QStringLiteral(" (") + QString::number(percentage(ratio())) +
           QStringLiteral("%)");
}

std::int64_t VornBudgetUsageRow::percentage(double ratio)
{
    // This has to precede the clamp: NaN would pass through it, and converting NaN to an integer
    // is undefined.
    if (!std::isfinite(ratio)) {
        return 0;
    }
    // A finite ratio near the top of the range gives an infinite percentage, which the bound holds.
    return static_cast<std::int64_t>(std::round(std::clamp(ratio * 100, -percentageBound, percentageBound)));
}

QColor VornBudgetUsageRow::tint(double ratio)
{
    // The raw ratio is compared, not the rounded percentage: 0.996 reads 100% but still gets the
    // warning colour.
    if (ratio >= 1) {
        return VornGlassTokens::danger();
    }
    if (ratio >= 0.8) {
        return VornGlassTokens::warning();
    }
    return VornGlassTokens::success();
}

} // namespace vorn
