#include "VornDBCore/Discovery/InstalledCLIDriverStatus.h"

#include "VornDBCore/Models/DatabaseEngineDescription.h"
#include "VornKit/Localization/VornText.h"

namespace vorndb {

// The detection writes its hints in English, which is the lookup key of the other languages.
std::string InstalledCLIDriverStatus::installHintIn(vorn::VornLanguage language) const
{
    if (const std::string_view tr = describe(engine).installHintTurkish; !tr.empty()) {
        return vorn::vornText(installHint, tr, std::nullopt, language);
    }
    // "Built-in SQLite 3.45.1": the version stays as it is. Any other hint is a command to type.
    constexpr std::string_view builtIn = "Built-in ";
    if (!installHint.starts_with(builtIn)) {
        return installHint;
    }
    return vorn::vornText("Built-in", "Yerleşik", std::nullopt, language) + " " + installHint.substr(builtIn.size());
}

} // namespace vorndb
