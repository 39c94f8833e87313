// Placeholder until the language rules land: English for everything.
#include "VornKit/Foundation/VornLanguage.h"
#include "VornKit/Foundation/VornText.h"

#include <nlohmann/json.hpp>

namespace vorn {
namespace {
// A language's value is its index here, in both directions, so the order must match the
// enumerators of Value; swapping two entries would silently swap their codes.
constexpr std::array<std::string_view, VornLanguage::caseCount> kRaw = {
    "ar", "az", "bg", "ca", "cs", "da", "de", "el", "en", "es", "fa", "fi", "fr", "he", "hi", "hr", "hu", "id", "it",
    "ja", "ko", "ms", "nb", "nl", "pl", "pt-BR", "pt-PT", "ro", "ru", "sk", "sv", "th", "tr", "uk", "vi", "zh-Hans",
    "zh-Hant"};
}

std::string_view VornLanguage::rawValue() const { return kRaw[value_]; }
std::optional<VornLanguage> VornLanguage::fromRawValue(std::string_view raw)
{
    // Only an exact match counts: "pt-BR" is found, while "pt" or "PT-BR" gives none.
    for (std::size_t i = 0; i < kRaw.size(); ++i) {
        if (kRaw[i] == raw) {
            return VornLanguage(static_cast<Value>(i));
        }
    }
    return std::nullopt;
}
VornLanguage VornLanguage::current() { return en; }

// The third text is ignored, and an empty Turkish text falls back to English, as does every other
// language.
std::string vornText(std::string_view en, std::string_view tr, std::optional<std::string_view>, VornLanguage language)
{
    if (language == VornLanguage::tr && !tr.empty()) {
        return std::string(tr);
    }
    return std::string(en);
}

} // namespace vorn
