/*
 * Reads, writes and searches the model catalog. decode() turns text into a document by way of
 * from_json and maps the JSON library's exceptions to an empty result. The look-ups and the filter
 * scan the vectors from front to back and return copies, so a result stays valid after the
 * document changes or goes away.
 */
#include "VornKit/AI/VornAIModelCatalogDocument.h"

#include "VornKit/AI/CatalogJSON.h"
#include "VornKit/Foundation/JsonNesting.h"
#include "VornKit/Text/UnicodeText.h"

#include <algorithm>

namespace vorn {

std::optional<VornAIModelCatalogDocument> VornAIModelCatalogDocument::decode(std::string_view text)
{
    // Tested on the raw text, so no JSON tree is built for input that nests too deeply.
    if (jsonNestsDeeperThan(text)) {
        return std::nullopt;
    }
    // Only the JSON library's exceptions become an empty result; another kind, such as
    // std::bad_alloc, reaches the caller.
    try {
        return nlohmann::json::parse(text).get<VornAIModelCatalogDocument>();
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    }
}

std::optional<VornAIProviderSpec> VornAIModelCatalogDocument::provider(std::string_view id) const
{
    for (const auto &candidate : providers) {
        if (UnicodeText::equalsIgnoringCase(candidate.id, id)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<VornAIModelSpec> VornAIModelCatalogDocument::model(std::string_view idOrAlias) const
{
    // Only the wanted text is trimmed; the catalog's own texts are just lower-cased. So " Model-A
    // " becomes "model-a" and finds the alias "MODEL-A".
    const std::string key = UnicodeText::lowercased(UnicodeText::trimmed(idOrAlias));
    // Without this a blank request would match the first model that has an empty id or alias.
    if (key.empty()) {
        return std::nullopt;
    }
    const auto matches = [&key](const std::string &text) { return UnicodeText::lowercased(text) == key; };
    for (const auto &candidate : models) {
        if (matches(candidate.id) || matches(candidate.apiModelId) ||
            std::any_of(candidate.aliases.begin(), candidate.aliases.end(), matches)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::vector<VornAIModelSpec> VornAIModelCatalogDocument::filteredModels(std::optional<std::string_view> providerId,
                                                                        std::optional<std::string_view> deployment,
                                                                        std::optional<std::string_view> recommendedFor,
                                                                        bool requiringToolCalling,
                                                                        bool requiringVision) const
{
    const auto off = [](const std::optional<std::string_view> &argument) { return !argument || argument->empty(); };
    std::vector<VornAIModelSpec> result;
    for (const auto &candidate : models) {
        // Each test reads "off, or it matches", and || stops at off, so an absent optional is
        // never dereferenced. With deployment "" and requiringVision true, models of every
        // deployment pass as long as they have vision.
        const bool passes =
            (off(providerId) || UnicodeText::equalsIgnoringCase(candidate.providerId, *providerId)) &&
            (off(deployment) || UnicodeText::equalsIgnoringCase(candidate.deployment, *deployment)) &&
            (off(recommendedFor) || std::find(candidate.recommendedFor.begin(), candidate.recommendedFor.end(),
                                              *recommendedFor) != candidate.recommendedFor.end()) &&
            (!requiringToolCalling || candidate.capabilities.toolCalling) &&
            (!requiringVision || candidate.capabilities.vision);
        if (passes) {
            result.push_back(candidate);
        }
    }
    // With every test off this is a copy of the whole model list; with no match it is empty.
    return result;
}

void to_json(nlohmann::json &json, const VornAIModelCatalogDocument &document)
{
    // Writes the same seven keys that from_json requires; a key renamed here must be renamed there
    // too.
    json = nlohmann::json{
        {"schemaVersion", document.schemaVersion},
        {"catalogVersion", document.catalogVersion},
        {"updatedAt", document.updatedAt},
        {"ttlSeconds", document.ttlSeconds},
        {"source", document.source},
        {"providers", document.providers},
        {"models", document.models},
    };
}

void from_json(const nlohmann::json &json, VornAIModelCatalogDocument &document)
{
    using namespace catalogjson;
    requireObject(json, "catalog document");
    // No key has a default, and the new document is complete before it is assigned, so one bad
    // provider or model that throws leaves the old document whole.
    document = {
        .schemaVersion = required<std::int64_t>(json, "schemaVersion"),
        .catalogVersion = required<std::string>(json, "catalogVersion"),
        .updatedAt = required<std::string>(json, "updatedAt"),
        .ttlSeconds = required<std::int64_t>(json, "ttlSeconds"),
        .source = required<std::string>(json, "source"),
        .providers = decodeArray<VornAIProviderSpec>(requiredValue(json, "providers"), "providers"),
        .models = decodeArray<VornAIModelSpec>(requiredValue(json, "models"), "models"),
    };
}

} // namespace vorn
