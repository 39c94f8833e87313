#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace vorn {

// The spending caps and spend of one suite program, in credits. `nearLimit` and `exceeded` are the
// service's verdicts, taken as they come.
struct VornAppBudgetStatus {
    std::string app;
    std::optional<double> dailyLimitCredits{};
    std::optional<double> monthlyLimitCredits{};
    double spentTodayCredits = 0;
    double spentMonthCredits = 0;
    std::optional<double> dailyRatio{};
    std::optional<double> monthlyRatio{};
    bool nearLimit = false;
    bool exceeded = false;
    std::optional<double> lowBalanceThresholdCredits{};

    const std::string &id() const { return app; }
    std::optional<double> effectiveDailyRatio() const;
    std::optional<double> effectiveMonthlyRatio() const;
    bool hasAnyLimit() const;

    bool operator==(const VornAppBudgetStatus &) const = default;
};

void to_json(nlohmann::json &json, const VornAppBudgetStatus &budget);
void from_json(const nlohmann::json &json, VornAppBudgetStatus &budget);

} // namespace vorn
