/*
 * Maps the AI back ends to their stored names, default endpoints and default models. The JSON
 * functions go through the same name table as the plain lookups, so both accept the same
 * spellings.
 */
#include "VornKit/AI/VornAIProvider.h"

#include "VornKit/Credits/VornCreditsGateway.h"

#include <nlohmann/json.hpp>

namespace vorn {
namespace {
// Indexed by the enum's numeric value, so the order must be that of the enum's cases.
constexpr std::array<std::string_view, 3> kRawValues = {"ollamaLocal", "openAI", "halvanOnCredits"};
}

const std::array<VornAIProvider, 3> &allVornAIProviders()
{
    static constexpr std::array<VornAIProvider, 3> cases = {VornAIProvider::ollamaLocal, VornAIProvider::openAI,
                                                            VornAIProvider::halvanOnCredits};
    return cases;
}

std::string_view rawValue(VornAIProvider provider)
{
    return kRawValues[static_cast<std::size_t>(provider)];
}

std::optional<VornAIProvider> vornAIProviderFromRawValue(std::string_view raw)
{
    // Searches the listed cases, so a new case must also be added to allVornAIProviders() to be
    // readable.
    for (const VornAIProvider provider : allVornAIProviders()) {
        if (rawValue(provider) == raw) {
            return provider;
        }
    }
    return std::nullopt;
}

std::string defaultEndpoint(VornAIProvider provider)
{
    switch (provider) {
    case VornAIProvider::ollamaLocal: return "http://127.0.0.1:11434/api/chat";
    case VornAIProvider::openAI: return "https://api.openai.com/v1/chat/completions";
    case VornAIProvider::halvanOnCredits: return VornCreditsGateway::resolvedGatewayURL() + "/v1/ai/chat/completions";
    }
    // Reached just for a value outside the enum's cases.
    return {};
}

std::string_view defaultModel(VornAIProvider provider)
{
    switch (provider) {
    case VornAIProvider::ollamaLocal: return "llama3.2";
    case VornAIProvider::openAI: return "gpt-4o-mini";
    case VornAIProvider::halvanOnCredits: return "halvanon-auto";
    }
    return {};
}

void to_json(nlohmann::json &json, const VornAIProvider &provider)
{
    json = std::string(rawValue(provider));
}

void from_json(const nlohmann::json &json, VornAIProvider &provider)
{
    // Throws nlohmann's own type error when the value is not a string.
    const auto raw = json.get<std::string>();
    const auto parsed = vornAIProviderFromRawValue(raw);
    if (!parsed) {
        // An exception of nlohmann's family, so a handler for json::exception catches an unknown
        // name like any other bad value. `provider` is not touched.
        throw nlohmann::json::other_error::create(501, "Cannot read an AI provider from \"" + raw + "\".", &json);
    }
    provider = *parsed;
}

} // namespace vorn
