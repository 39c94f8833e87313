/*
 * Decides from an assessment's level and the environment whether running the text needs
 * confirming, and picks the reasons to show.
 */
#include "VornDBCore/SQLTools/SQLSafetyAssessment.h"

namespace vorndb {

bool SQLSafetyAssessment::requiresConfirmation(EnvironmentTag environment, bool confirmDestructiveOnLocal,
                                               bool alwaysConfirmProd) const
{
    switch (environment) {
    case EnvironmentTag::local: return level == SQLSafetyLevel::destructive && confirmDestructiveOnLocal;
    case EnvironmentTag::staging: return level == SQLSafetyLevel::destructive;
    case EnvironmentTag::production:
        return level == SQLSafetyLevel::destructive || (level == SQLSafetyLevel::caution && alwaysConfirmProd);
    }
    // A tag that no case names asks for confirmation, even for a safe text.
    return true;
}

const std::vector<std::string> &SQLSafetyAssessment::localizedReasons(vorn::VornLanguage language) const
{
    // The reference points into this assessment and must not outlive it.
    return language == vorn::VornLanguage::tr ? reasonsTR : reasonsEN;
}

} // namespace vorndb
