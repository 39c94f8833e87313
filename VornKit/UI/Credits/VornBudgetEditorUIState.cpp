/*
 * Fills the cap form's two text fields from a stored budget, leaving them empty when there is no
 * budget.
 */
#include "VornKit/UI/Credits/VornBudgetEditorUIState.h"

#include "VornKit/UI/Credits/VornCreditsUIFormatter.h"

namespace vorn {

void VornBudgetEditorUIState::hydrate(const std::optional<VornAppBudgetStatus> &budget)
{
    setDailyLimitText(VornCreditsUIFormatter::editableNumberText(budget ? budget->dailyLimitCredits : std::nullopt));
    setMonthlyLimitText(
        VornCreditsUIFormatter::editableNumberText(budget ? budget->monthlyLimitCredits : std::nullopt));
    // An error raised by earlier typing does not apply to freshly loaded values.
    setValidationError(false);
}

} // namespace vorn
