/*
 * Converts one warning between JSON and its value, and derives its identity and urgency from the
 * decoded text.
 */
#include "VornKit/Credits/VornBudgetWarning.h"

#include "VornKit/Credits/CreditsJSON.h"
#include "VornKit/Text/UnicodeText.h"

namespace vorn {

std::string VornBudgetWarning::id() const
{
    // Built from content alone, so two warnings with equal fields share one id.
    return kind + "|" + severity + "|" + app.value_or("") + "|" + message;
}

bool VornBudgetWarning::isCritical() const
{
    return UnicodeText::lowercased(severity) == "critical";
}

void to_json(nlohmann::json &json, const VornBudgetWarning &warning)
{
    json = nlohmann::json{{"kind", warning.kind}, {"severity", warning.severity}, {"message", warning.message}};
    creditsjson::put(json, "app", warning.app);
}

void from_json(const nlohmann::json &json, VornBudgetWarning &warning)
{
    // Only "app" may be missing or null; otherwise the decode throws before the target is
    // assigned, leaving it unchanged.
    warning = VornBudgetWarning{
        .kind = creditsjson::required<std::string>(json, "kind"),
        .severity = creditsjson::required<std::string>(json, "severity"),
        .app = creditsjson::optional<std::string>(json, "app"),
        .message = creditsjson::required<std::string>(json, "message"),
    };
}

} // namespace vorn
