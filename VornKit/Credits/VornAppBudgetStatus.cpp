/*
 * Turns the service's JSON about one program's budget into a value and back, and works out how far
 * spending has gone towards each cap. Decoding keeps an absent cap or ratio absent, so the ratio
 * methods can tell a reported figure from one they must derive.
 */
#include "VornKit/Credits/VornAppBudgetStatus.h"

#include "VornKit/Credits/CreditsJSON.h"

namespace vorn {
namespace {

std::optional<double> ratio(std::optional<double> reported, double spent, std::optional<double> cap)
{
    // A reported ratio wins even when it is 0 or disagrees with the spend and cap held here.
    if (reported) {
        return reported;
    }
    // The cap must be above zero, which also rules out dividing by zero: 30 spent of 120 gives
    // 0.25, while a cap of 0 gives no ratio.
    if (cap && *cap > 0) {
        return spent / *cap;
    }
    return std::nullopt;
}

} // namespace

std::optional<double> VornAppBudgetStatus::effectiveDailyRatio() const
{
    return ratio(dailyRatio, spentTodayCredits, dailyLimitCredits);
}

std::optional<double> VornAppBudgetStatus::effectiveMonthlyRatio() const
{
    return ratio(monthlyRatio, spentMonthCredits, monthlyLimitCredits);
}

bool VornAppBudgetStatus::hasAnyLimit() const
{
    // A cap of zero or less counts as no limit, matching the test in ratio().
    return (dailyLimitCredits && *dailyLimitCredits > 0) || (monthlyLimitCredits && *monthlyLimitCredits > 0);
}

void to_json(nlohmann::json &json, const VornAppBudgetStatus &budget)
{
    using creditsjson::put;
    json = nlohmann::json{{"app", budget.app},
                          {"spent_today_credits", budget.spentTodayCredits},
                          {"spent_month_credits", budget.spentMonthCredits},
                          {"near_limit", budget.nearLimit},
                          {"exceeded", budget.exceeded}};
    // Absent values are left out rather than written as null; decoding reads both the same way.
    put(json, "daily_limit_credits", budget.dailyLimitCredits);
    put(json, "monthly_limit_credits", budget.monthlyLimitCredits);
    put(json, "daily_ratio", budget.dailyRatio);
    put(json, "monthly_ratio", budget.monthlyRatio);
    put(json, "low_balance_threshold_credits", budget.lowBalanceThresholdCredits);
}

void from_json(const nlohmann::json &json, VornAppBudgetStatus &budget)
{
    using creditsjson::optional;
    // Only "app" is mandatory and throws when missing or null.
    budget = VornAppBudgetStatus{
        .app = creditsjson::required<std::string>(json, "app"),
        .dailyLimitCredits = optional<double>(json, "daily_limit_credits"),
        .monthlyLimitCredits = optional<double>(json, "monthly_limit_credits"),
        .spentTodayCredits = optional<double>(json, "spent_today_credits").value_or(0),
        .spentMonthCredits = optional<double>(json, "spent_month_credits").value_or(0),
        .dailyRatio = optional<double>(json, "daily_ratio"),
        .monthlyRatio = optional<double>(json, "monthly_ratio"),
        .nearLimit = optional<bool>(json, "near_limit").value_or(false),
        .exceeded = optional<bool>(json, "exceeded").value_or(false),
        .lowBalanceThresholdCredits = optional<double>(json, "low_balance_threshold_credits"),
    };
}

} // namespace vorn
