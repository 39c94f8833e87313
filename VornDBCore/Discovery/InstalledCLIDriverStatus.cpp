#include "VornDBCore/Discovery/InstalledCLIDriverStatus.h"

#include "VornKit/Localization/VornText.h"

namespace vorndb {

// The detection writes its hints in English, which is the lookup key of the other languages.
std::string InstalledCLIDriverStatus::installHintIn(vorn::VornLanguage language) const
{
    const auto said = [&](std::string_view tr) { return vorn::vornText(installHint, tr, std::nullopt, language); };
    switch (engine) {
    case DatabaseEngine::sqlite: {
        // "Built-in SQLite 3.45.1": the version stays as it is.
        constexpr std::string_view builtIn = "Built-in ";
        if (!installHint.starts_with(builtIn)) {
            return installHint;
        }
        return vorn::vornText("Built-in", "Yerleşik", std::nullopt, language) + " " +
               installHint.substr(builtIn.size());
    }
    case DatabaseEngine::redis: return said("Yerleşik yerel RESP sürücüsü");
    case DatabaseEngine::duckdb: return said("duckdb komut satırı programını kendi sürüm sayfasından indirin");
    case DatabaseEngine::postgresql:
    case DatabaseEngine::mysql: return installHint; // a command to type
    }
    return installHint;
}

} // namespace vorndb
