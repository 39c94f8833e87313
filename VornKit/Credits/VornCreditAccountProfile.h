#pragma once

#include "VornKit/Credits/VornAppBudgetStatus.h"
#include "VornKit/Credits/VornBudgetWarning.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorn {

// The signed-in account. Money in micros (millionths of a US dollar); one credit is
// `creditUnitMicros` micros.
struct VornCreditAccountProfile {
    std::optional<std::string> userId{};
    std::optional<std::string> email{};
    std::optional<std::string> name{};
    std::int64_t balanceMicros = 0;
    std::int64_t heldMicros = 0;
    std::int64_t availableMicros = 0;
    std::int64_t creditUnitMicros = 1000;
    bool lowBalance = false;
    std::string portalUrl;
    std::optional<double> lowBalanceThresholdCredits{};
    std::optional<std::vector<VornAppBudgetStatus>> appBudgets{};
    std::optional<VornAppBudgetStatus> currentAppBudget{};
    std::optional<std::vector<VornBudgetWarning>> budgetWarnings{};

    // What an empty "/v1/me" answer decodes to.
    static VornCreditAccountProfile empty();

    double creditsAvailable() const;
    double creditsHeld() const;
    double availableUSD() const;
    // A copy whose available balance is a live value reported with an AI answer. Non-finite values
    // count as absent; with neither value the profile comes back unchanged. USD wins over credits.
    VornCreditAccountProfile updatingBalance(std::optional<double> availableUSD,
                                             std::optional<double> creditsAvailable) const;

    bool operator==(const VornCreditAccountProfile &) const = default;
};

void to_json(nlohmann::json &json, const VornCreditAccountProfile &profile);
void from_json(const nlohmann::json &json, VornCreditAccountProfile &profile);

} // namespace vorn
