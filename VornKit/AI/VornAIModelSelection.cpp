/*
 * Turns a picked model row into the provider, endpoint and model id to configure, and works out
 * how rows are matched, labelled and suggested. The functions keep no state between calls.
 * Selection takes a provider's endpoint from the catalog only when it is HTTPS or on loopback, and
 * otherwise uses a default, since the user's key goes to that endpoint. Matching compares
 * lowercased ids, so the selected row, the active label and the quick picks ignore case.
 */
#include "VornKit/AI/VornAIModelSelection.h"

#include "VornKit/Localization/VornText.h"
#include "VornKit/Platform/HttpURL.h"
#include "VornKit/Text/UnicodeText.h"

#include <array>
#include <cmath>
#include <limits>

namespace vorn {

namespace {

std::string lower(std::string_view text)
{
    return UnicodeText::lowercased(text);
}

// The result is a view into the argument, whose text must outlive it; a text of slashes alone
// becomes empty.
std::string_view withoutSlashes(std::string_view text)
{
    while (!text.empty() && text.front() == '/') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == '/') {
        text.remove_suffix(1);
    }
    return text;
}

// A catalog provider's endpoint when it is a safe place for the key; otherwise none.
std::optional<std::string> catalogEndpoint(const VornAIModelCatalogDocument &catalog, std::string_view providerId,
                                           bool requireOpenAIFormat)
{
    const auto provider = catalog.provider(providerId);
    if (!provider || (requireOpenAIFormat && provider->apiFormat != "openai-compatible")) {
        return std::nullopt;
    }
    std::string endpoint = VornAIModelSelection::joinedEndpoint(provider->defaultBaseUrl, provider->chatPath);
    if (!VornAIModelSelection::isSafeEndpoint(endpoint)) {
        return std::nullopt;
    }
    return endpoint;
}

// Candidates form the outer loop, so their order beats the row order: if the second candidate sits
// in row 0 and the first in row 5, row 5 is returned.
std::optional<VornUnifiedModelRowItem> firstCandidate(const std::vector<VornUnifiedModelRowItem> &rows,
                                                      std::initializer_list<std::string_view> candidates)
{
    for (const std::string_view candidate : candidates) {
        const std::string wanted = lower(candidate);
        for (const VornUnifiedModelRowItem &row : rows) {
            if (lower(row.id) == wanted || lower(row.apiModelId) == wanted) {
                return row;
            }
        }
    }
    return std::nullopt;
}

} // namespace

// Puts one slash at the seam: "host/v1/" and "/chat" give "host/v1/chat", and an empty path gives
// "host/v1" without a trailing slash.
std::string VornAIModelSelection::joinedEndpoint(std::string_view base, std::string_view path)
{
    const std::string_view trimmedPath = withoutSlashes(path);
    std::string joined(withoutSlashes(base));
    if (!trimmedPath.empty()) {
        joined += '/';
        joined += trimmedPath;
    }
    return joined;
}

bool VornAIModelSelection::isSafeEndpoint(std::string_view url)
{
    const auto parsed = HttpURL::parse(url);
    return parsed && (parsed->scheme == "https" || parsed->isLoopback());
}

// Not the opposite of isSafeEndpoint: text that does not parse as a URL gives false in both, since
// only a recognised plain HTTP address off this computer counts as exposure.
bool VornAIModelSelection::wouldExposeSecret(const VornAIConfig &config)
{
    if (config.provider == VornAIProvider::ollamaLocal) {
        return false; // Ollama gets no key
    }
    const auto parsed = HttpURL::parse(UnicodeText::trimmed(config.endpointURL));
    return parsed && parsed->scheme == "http" && !parsed->isLoopback();
}

// The order of the cases matters. Managed rows go to the gateway whatever the current provider;
// Ollama is tested before other local servers, which are configured as openAI with their own
// endpoint; cloud rows stay on the gateway while credits are in use.
VornAIConfig VornAIModelSelection::applyModelSelection(const VornUnifiedModelRowItem &row, const VornAIConfig &current,
                                                       const VornAIModelCatalogDocument &catalog,
                                                       std::string_view gatewayURL)
{
    const std::string gatewayEndpoint = joinedEndpoint(gatewayURL, "/v1/ai/chat/completions");
    if (row.isHalvanOnManaged) {
        return VornAIConfig{VornAIProvider::halvanOnCredits, gatewayEndpoint, row.apiModelId};
    }
    if (row.isLocal && UnicodeText::equalsIgnoringCase(row.providerId, "ollama")) {
        return VornAIConfig{VornAIProvider::ollamaLocal, defaultEndpoint(VornAIProvider::ollamaLocal),
                            row.ollamaTag.value_or(row.apiModelId)};
    }
    if (row.isLocal) {
        const auto endpoint = catalogEndpoint(catalog, row.providerId, false);
        return VornAIConfig{VornAIProvider::openAI,
                            endpoint.value_or(joinedEndpoint(lmStudioDefaultBase, defaultChatPath)), row.apiModelId};
    }
    // On credits the gateway gets row.id as the model, whereas a direct provider gets
    // row.apiModelId.
    if (current.provider == VornAIProvider::halvanOnCredits) {
        return VornAIConfig{VornAIProvider::halvanOnCredits, gatewayEndpoint, row.id};
    }
    const auto endpoint = catalogEndpoint(catalog, row.providerId, true);
    return VornAIConfig{VornAIProvider::openAI, endpoint.value_or(defaultEndpoint(VornAIProvider::openAI)),
                        row.apiModelId};
}

VornAIConfig VornAIModelSelection::providerSelection(VornAIProvider provider)
{
    return VornAIConfig{provider, defaultEndpoint(provider), std::string(defaultModel(provider))};
}

VornAIModelFilterCategory VornAIModelSelection::categoryForProvider(VornAIProvider provider,
                                                                    bool anyLocalModelDiscovered)
{
    // There is no default label, so a compiler can warn when a new provider lacks a case; the
    // return below covers values outside the enumeration.
    switch (provider) {
    case VornAIProvider::halvanOnCredits: return VornAIModelFilterCategory::halvanOn;
    case VornAIProvider::openAI: return VornAIModelFilterCategory::cloud;
    case VornAIProvider::ollamaLocal:
        return anyLocalModelDiscovered ? VornAIModelFilterCategory::installed : VornAIModelFilterCategory::local;
    }
    return VornAIModelFilterCategory::all;
}

bool VornAIModelSelection::isRowSelected(const VornUnifiedModelRowItem &row, std::string_view configuredModel)
{
    const std::string model = lower(UnicodeText::trimmed(configuredModel));
    return model == lower(row.apiModelId) || model == lower(row.id) ||
           (row.ollamaTag && model == lower(*row.ollamaTag));
}

std::string VornAIModelSelection::activeLabel(const std::vector<VornUnifiedModelRowItem> &rows,
                                              std::string_view configuredModel)
{
    for (const VornUnifiedModelRowItem &row : rows) {
        if (isRowSelected(row, configuredModel)) {
            return row.displayName;
        }
    }
    return configuredModel.empty() ? std::string("HalvanOn Auto") : std::string(configuredModel);
}

VornAIQuickPicks VornAIModelSelection::quickPicks(const std::vector<VornUnifiedModelRowItem> &rows)
{
    VornAIQuickPicks picks;
    // Each of these slots stays empty when none of its candidates is listed, and one row may fill
    // several: "openai/gpt-5-mini" can be both automatic and fast.
    picks.automatic = firstCandidate(rows, {"halvanon/halvanon-auto", "halvanon-auto", "openai/gpt-5-mini"});
    picks.fast = firstCandidate(rows, {"openai/gpt-5-mini", "google/gemini-2.5-flash"});
    picks.best = firstCandidate(rows, {"anthropic/claude-sonnet-4-5", "openai/gpt-5", "google/gemini-2.5-pro"});
    // An installed local model, the first in row order, comes before the named suggestions, which
    // are looked up only when none is installed.
    for (const VornUnifiedModelRowItem &row : rows) {
        if (row.isLocal && row.isInstalledLocally) {
            picks.local = row;
            break;
        }
    }
    if (!picks.local) {
        picks.local = firstCandidate(rows, {"ollama/qwen3:8b", "ollama/llama3.2", "ollama/gemma3:12b"});
    }
    return picks;
}

// Tiers follow the input price alone, with each upper bound included: 0.35 is Very Economical,
// 1.25 Economical, 4 Standard and 4.01 Premium. Local and router rows are settled before a price
// is read.
std::string VornAIModelSelection::priceLabel(const VornUnifiedModelRowItem &row, VornLanguage language)
{
    const auto text = [language](std::string_view en, std::string_view tr) { return vornText(en, tr, language); };
    if (row.isLocal) {
        return text("Free · Local", "Ücretsiz · Yerel");
    }
    if (row.isManagedAutoRouter) {
        return text("Smart · Economical", "Akıllı · Ekonomik");
    }
    if (!row.pricing) {
        return text("Credits / API", "Kredi / Anahtar");
    }
    const auto zeroOrAbsent = [](const std::optional<double> &price) { return !price || *price == 0; };
    const auto &input = row.pricing->inputPer1M;
    if (zeroOrAbsent(input) && zeroOrAbsent(row.pricing->outputPer1M)) {
        return text("Free", "Ücretsiz");
    }
    // Also catches an absent input price, which keeps the dereferences below valid.
    if (!input || *input <= 0.35) {
        return text("Very Economical", "Çok Ekonomik");
    }
    if (*input <= 1.25) {
        return text("Economical", "Ekonomik");
    }
    if (*input <= 4) {
        return text("Standard", "Standart");
    }
    return text("Premium", "Üst Düzey"); // also a price that is not a number
}

std::optional<std::string> VornAIModelSelection::memoryChipText(const VornUnifiedModelRowItem &row)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!row.minRamGb || !(*row.minRamGb > 0)) {
        return std::nullopt;
    }
    // Halves round away from zero, so 7.5 shows as "8+ GB RAM".
    const double rounded = std::round(*row.minRamGb);
    constexpr double ceiling = 9.2e18; // below the largest 64-bit integer, so the conversion is defined
    const auto gigabytes =
        rounded >= ceiling ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(rounded);
    return std::to_string(gigabytes) + "+ GB RAM";
}

} // namespace vorn
