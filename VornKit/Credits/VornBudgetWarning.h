#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace vorn {

// One warning about budgets or balance; its message is shown unchanged.
struct VornBudgetWarning {
    std::string kind;
    std::string severity;
    std::optional<std::string> app{};
    std::string message;

    // kind|severity|app|message, the app empty when absent.
    std::string id() const;
    // "critical" in any letter case.
    bool isCritical() const;

    bool operator==(const VornBudgetWarning &) const = default;
};

void to_json(nlohmann::json &json, const VornBudgetWarning &warning);
void from_json(const nlohmann::json &json, VornBudgetWarning &warning);

} // namespace vorn
