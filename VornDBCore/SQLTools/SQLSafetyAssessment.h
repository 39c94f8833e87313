#pragma once

#include "VornDBCore/Models/EnvironmentTag.h"
#include "VornDBCore/SQLTools/SQLSafetyLevel.h"
#include "VornKit/Localization/VornLanguage.h"

#include <string>
#include <vector>

namespace vorndb {

// The rating of a whole SQL or Redis text: its highest level, the reasons in English and Turkish (two
// parallel lists, filled together) and the keyword markers that matched ("DROP", "DELETE_NO_WHERE").
struct SQLSafetyAssessment {
    SQLSafetyLevel level = SQLSafetyLevel::safe;
    std::vector<std::string> reasonsEN{};
    std::vector<std::string> reasonsTR{};
    std::vector<std::string> matchedKeywords{};

    // Whether the "Safety Guard Warning" must be confirmed before the text runs on `environment`.
    bool requiresConfirmation(EnvironmentTag environment, bool confirmDestructiveOnLocal, bool alwaysConfirmProd) const;
    // The Turkish reasons for Turkish, the English ones for every other language.
    const std::vector<std::string> &localizedReasons(vorn::VornLanguage language) const;

    bool operator==(const SQLSafetyAssessment &) const = default;
};

} // namespace vorndb
