#pragma once

#include "VornKit/AI/VornAIConfig.h"
#include "VornKit/AI/VornAIModelCatalogDocument.h"
#include "VornKit/AI/VornUnifiedCatalogBuilder.h"
#include "VornKit/Localization/VornLanguage.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// The picks offered above the model list; a pick is absent when no row fits it.
struct VornAIQuickPicks {
    std::optional<VornUnifiedModelRowItem> automatic;
    std::optional<VornUnifiedModelRowItem> fast;
    std::optional<VornUnifiedModelRowItem> best;
    std::optional<VornUnifiedModelRowItem> local;
};

// How a picked model or back end becomes the AI configuration, and the texts the model list derives
// from a row. No widgets: the settings card calls these and shows the results.
struct VornAIModelSelection {
    static constexpr std::string_view lmStudioDefaultBase = "http://127.0.0.1:1234/v1";
    static constexpr std::string_view defaultChatPath = "/chat/completions";

    // The configuration a tap on `row` writes, given the one in force, the catalog and the gateway's base URL.
    static VornAIConfig applyModelSelection(const VornUnifiedModelRowItem &row, const VornAIConfig &current,
                                            const VornAIModelCatalogDocument &catalog, std::string_view gatewayURL);
    // A provider tile's configuration: its default endpoint and model, hand edits dropped.
    static VornAIConfig providerSelection(VornAIProvider provider);
    // The list filter a provider tile selects.
    static VornAIModelFilterCategory categoryForProvider(VornAIProvider provider, bool anyLocalModelDiscovered);

    // Trimmed, case-blind comparison of the configured model with the row's names.
    static bool isRowSelected(const VornUnifiedModelRowItem &row, std::string_view configuredModel);
    // The selected row's name, else the configured model as written, else the gateway's router.
    static std::string activeLabel(const std::vector<VornUnifiedModelRowItem> &rows, std::string_view configuredModel);
    static VornAIQuickPicks quickPicks(const std::vector<VornUnifiedModelRowItem> &rows);

    static std::string priceLabel(const VornUnifiedModelRowItem &row, VornLanguage language);
    // "8+ GB RAM" for a minimum of 7.5; none without a positive minimum. Huge values stay at the integer's end.
    static std::optional<std::string> memoryChipText(const VornUnifiedModelRowItem &row);

    // `base` and `path` with exactly one "/" between them.
    static std::string joinedEndpoint(std::string_view base, std::string_view path);
    // https, or http that never leaves this computer: the only places a key or token may go.
    static bool isSafeEndpoint(std::string_view url);
    // Whether the configuration would send a key or token in the clear to another machine (the client refuses).
    static bool wouldExposeSecret(const VornAIConfig &config);
};

} // namespace vorn
