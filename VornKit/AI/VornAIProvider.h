#pragma once

#include "VornKit/Localization/VornLanguage.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// The AI back ends: a local Ollama server, an OpenAI-compatible service with the user's key, and
// the maker's credit gateway.
enum class VornAIProvider : std::uint8_t { ollamaLocal, openAI, halvanOnCredits };

const std::array<VornAIProvider, 3> &allVornAIProviders();

// Equal to the case name; also the provider's `id`.
std::string_view rawValue(VornAIProvider provider);
// Exact and case-sensitive; any other text gives no provider.
std::optional<VornAIProvider> vornAIProviderFromRawValue(std::string_view raw);

std::string displayName(VornAIProvider provider, VornLanguage language);
inline std::string displayName(VornAIProvider provider)
{
    return displayName(provider, VornLanguage::current());
}
// For the credit gateway computed on every call, so a changed gateway override shows at once.
std::string defaultEndpoint(VornAIProvider provider);
std::string_view defaultModel(VornAIProvider provider);

void to_json(nlohmann::json &json, const VornAIProvider &provider);
void from_json(const nlohmann::json &json, VornAIProvider &provider);

} // namespace vorn
