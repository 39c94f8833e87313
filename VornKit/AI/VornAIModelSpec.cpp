/*
 * Rates a catalog model against the machine's memory and converts it to and from JSON. Reading
 * builds a whole model from one object, with separate helpers for keys that must be there and keys
 * that may be absent; writing uses the same key names. The row builder calls ramFit() for its
 * catalog rows.
 */
#include "VornKit/AI/VornAIModelSpec.h"

#include "VornKit/AI/CatalogJSON.h"
#include "VornKit/Text/UnicodeText.h"

namespace vorn {

bool VornAIModelSpec::isLocal() const
{
    return UnicodeText::lowercased(deployment) == "local";
}

// With neither memory value in the catalog the limits are 8 and 12: a 16 GB machine is
// comfortable, 10 GB is tight, 6 GB exceeds.
VornAIRamFit VornAIModelSpec::ramFit(double hostRamGB) const
{
    // A local model without memory data also ends here, so `cloud` does not prove that the model
    // is remote.
    if (!isLocal() || !localSpecs) {
        return VornAIRamFit::cloud;
    }
    const double minimum = localSpecs->minRamGb.value_or(8.0);
    // The fallback builds on the minimum just resolved, so a catalog minimum of 6 alone gives a
    // recommended 9.
    const double recommended = localSpecs->recommendedRamGb.value_or(minimum * 1.5);
    // Both limits are inclusive. Since this test comes first, a recommended 4 beside a minimum of
    // 8 rates a 6 GB machine comfortable.
    if (hostRamGB >= recommended) {
        return VornAIRamFit::comfortable;
    }
    return hostRamGB >= minimum ? VornAIRamFit::tight : VornAIRamFit::exceeds;
}

void to_json(nlohmann::json &json, const VornAIModelSpec &model)
{
    using catalogjson::put;
    // The assignment replaces whatever `json` held, so the optional members have to be added after
    // it.
    json = nlohmann::json{
        {"id", model.id},
        {"providerId", model.providerId},
        {"apiModelId", model.apiModelId},
        {"aliases", model.aliases},
        {"displayName", model.displayName},
        {"family", model.family},
        {"vendor", model.vendor},
        {"tier", model.tier},
        {"deployment", model.deployment},
        {"status", model.status},
        {"contextWindow", model.contextWindow},
        {"maxOutputTokens", model.maxOutputTokens},
        {"defaultMaxOutputTokens", model.defaultMaxOutputTokens},
        {"defaultTemperature", model.defaultTemperature},
        {"supportsTemperature", model.supportsTemperature},
        {"usesMaxCompletionTokens", model.usesMaxCompletionTokens},
        {"modalities", model.modalities},
        {"capabilities", model.capabilities},
        {"reasoningEffortLevels", model.reasoningEffortLevels},
        {"recommendedFor", model.recommendedFor},
        {"tags", model.tags},
        {"sortOrder", model.sortOrder},
        {"summary", model.summary},
        {"strengths", model.strengths},
        {"limitations", model.limitations},
    };
    // A new optional member needs a line here as well as in from_json(), under the same key.
    put(json, "releaseDate", model.releaseDate);
    put(json, "knowledgeCutoff", model.knowledgeCutoff);
    put(json, "license", model.license);
    put(json, "pricing", model.pricing);
    put(json, "performance", model.performance);
    put(json, "localSpecs", model.localSpecs);
}

void from_json(const nlohmann::json &json, VornAIModelSpec &model)
{
    using namespace catalogjson;
    using Texts = std::vector<std::string>;
    requireObject(json, "model");
    // The right-hand side is built completely before it is assigned, so an exception from a key
    // leaves `model` as it was. Designators must follow the declaration order of the struct, and a
    // member left out here silently takes its default.
    model = {
        .id = required<std::string>(json, "id"),
        .providerId = required<std::string>(json, "providerId"),
        .apiModelId = required<std::string>(json, "apiModelId"),
        .aliases = required<Texts>(json, "aliases"),
        .displayName = required<std::string>(json, "displayName"),
        .family = required<std::string>(json, "family"),
        .vendor = required<std::string>(json, "vendor"),
        .tier = required<std::string>(json, "tier"),
        .deployment = required<std::string>(json, "deployment"),
        .status = required<std::string>(json, "status"),
        .releaseDate = optional<std::string>(json, "releaseDate"),
        .knowledgeCutoff = optional<std::string>(json, "knowledgeCutoff"),
        .license = optional<std::string>(json, "license"),
        .contextWindow = required<std::int64_t>(json, "contextWindow"),
        .maxOutputTokens = required<std::int64_t>(json, "maxOutputTokens"),
        .defaultMaxOutputTokens = required<std::int64_t>(json, "defaultMaxOutputTokens"),
        .defaultTemperature = required<double>(json, "defaultTemperature"),
        .supportsTemperature = required<bool>(json, "supportsTemperature"),
        .usesMaxCompletionTokens = required<bool>(json, "usesMaxCompletionTokens"),
        .modalities = required<VornAIModelModalities>(json, "modalities"),
        .capabilities = required<VornAIModelCapabilities>(json, "capabilities"),
        .reasoningEffortLevels = required<Texts>(json, "reasoningEffortLevels"),
        .pricing = optional<VornAIModelPricing>(json, "pricing"),
        .performance = optional<VornAIModelPerformance>(json, "performance"),
        .localSpecs = optional<VornAILocalModelSpecs>(json, "localSpecs"),
        .recommendedFor = required<Texts>(json, "recommendedFor"),
        .tags = required<Texts>(json, "tags"),
        .sortOrder = required<std::int64_t>(json, "sortOrder"),
        .summary = required<VornAILocalizedText>(json, "summary"),
        .strengths = required<VornAILocalizedList>(json, "strengths"),
        .limitations = required<VornAILocalizedList>(json, "limitations"),
    };
}

} // namespace vorn
