// Local discovery of VornAIModelRegistry: the models installed on local Ollama and LM Studio servers.

#include "VornKit/AI/VornAIModelRegistry.h"

#include "VornKit/Foundation/JsonInteger.h"
#include "VornKit/Foundation/JsonNesting.h"
#include "VornKit/Platform/HttpURL.h"

#include <nlohmann/json.hpp>

namespace vorn {
namespace {

// Joins with exactly the slash that the path brings: "host/v1//" and "/models" give
// "host/v1/models". A path without a leading slash would run into the base.
std::string endpoint(std::string_view baseURL, std::string_view path)
{
    while (!baseURL.empty() && baseURL.front() == '/') {
        baseURL.remove_prefix(1);
    }
    while (!baseURL.empty() && baseURL.back() == '/') {
        baseURL.remove_suffix(1);
    }
    return std::string(baseURL) + std::string(path);
}

// The array under `key` when the answer is an object holding an array of objects there.
std::optional<nlohmann::json> arrayOfObjects(const std::string &body, const char *key)
{
    // Measured on the raw text, before the parser builds a tree from it.
    if (jsonNestsDeeperThan(body)) {
        return std::nullopt;
    }
    // With exceptions off, malformed text yields a discarded value, which the object test below
    // turns away.
    auto root = nlohmann::json::parse(body, nullptr, false);
    if (!root.is_object()) {
        return std::nullopt;
    }
    const auto found = root.find(key);
    if (found == root.end() || !found->is_array()) {
        return std::nullopt;
    }
    // One entry that is not an object rejects the whole list, so the caller can look up keys in
    // each entry without a type check.
    for (const auto &element : *found) {
        if (!element.is_object()) {
            return std::nullopt;
        }
    }
    return std::move(*found);
}

// Absent, non-string and empty values all come back as nothing, which makes probeLocalServer skip
// the entry.
std::optional<std::string> nonEmptyText(const nlohmann::json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string() || found->get_ref<const std::string &>().empty()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

std::optional<std::int64_t> integralNumber(const nlohmann::json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) {
        return std::nullopt;
    }
    // A number the conversion refuses costs the model its size only; without the catch the
    // exception would end the whole probe.
    try {
        return jsonInt64(*found, key);
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    }
}

// Looks for the prefixed id first and the bare name second. For "qwen3:8b" from Ollama that is
// "ollama/qwen3:8b", then "qwen3:8b"; with neither in the catalog the label becomes "qwen3:8b
// (Ollama)".
VornAIDiscoveredLocalModel discovered(const std::string &prefix, const std::string &providerId, const std::string &name,
                                      const char *serverLabel, std::optional<std::int64_t> sizeBytes,
                                      const VornAIModelCatalogDocument &catalog)
{
    auto match = catalog.model(prefix + name);
    if (!match) {
        match = catalog.model(name);
    }
    // Copied out before match is moved into the result below.
    std::string displayName = match ? match->displayName : name + serverLabel;
    return {
        .id = prefix + name,
        .providerId = providerId,
        .apiModelId = name,
        .displayName = std::move(displayName),
        .sizeBytes = sizeBytes,
        .catalogMatch = std::move(match),
    };
}

} // namespace

// idPrefix plus the name forms the model id that catalog lookups and the quick picks compare, so
// changing it breaks those matches.
const VornAIModelRegistry::LocalModelServer VornAIModelRegistry::ollamaServer = {
    .path = "/api/tags",
    .listKey = "models",
    .nameKey = "name",
    .sizeKey = "size",
    .idPrefix = "ollama/",
    .providerId = "ollama",
    .nameSuffix = " (Ollama)",
};

// The null sizeKey makes probeLocalServer leave sizeBytes empty without a lookup.
const VornAIModelRegistry::LocalModelServer VornAIModelRegistry::lmStudioServer = {
    .path = "/models",
    .listKey = "data",
    .nameKey = "id",
    .sizeKey = nullptr,
    .idPrefix = "lmstudio/",
    .providerId = "lmstudio",
    .nameSuffix = " (LM Studio)",
};

std::vector<VornAIDiscoveredLocalModel> VornAIModelRegistry::discoverLocalModels(std::string_view ollamaBaseURL,
                                                                                 std::string_view lmStudioBaseURL,
                                                                                 std::stop_token stop)
{
    // One snapshot serves both probes, and the lock is free again before the network is used. The
    // probes run in turn, so two slow servers add up their waits.
    const VornAIModelCatalogDocument catalog = loadCurrent().document;
    auto models = probeLocalServer(ollamaBaseURL, ollamaServer, catalog, stop);
    auto fromLMStudio = probeLocalServer(lmStudioBaseURL, lmStudioServer, catalog, stop);
    models.insert(models.end(), std::make_move_iterator(fromLMStudio.begin()),
                  std::make_move_iterator(fromLMStudio.end()));
    return models;
}

// Ends with an empty list when the URL, the request or the shape of the answer is unusable, so one
// server's trouble does not disturb the other's results. An entry without a usable name is
// skipped, and the rest keep the server's order.
std::vector<VornAIDiscoveredLocalModel> VornAIModelRegistry::probeLocalServer(std::string_view baseURL,
                                                                              const LocalModelServer &server,
                                                                              const VornAIModelCatalogDocument &catalog,
                                                                              std::stop_token stop) const
{
    const std::string url = endpoint(baseURL, server.path);
    if (!HttpURL::parse(url)) {
        return {};
    }
    const auto response =
        fetch({.url = url, .method = "GET", .timeout = localProbeTimeout, .deadline = localProbeDeadline}, stop);
    if (!response || !response->head.isSuccess()) {
        return {};
    }
    const auto entries = arrayOfObjects(response->body, server.listKey);
    if (!entries) {
        return {};
    }
    std::vector<VornAIDiscoveredLocalModel> models;
    for (const auto &entry : *entries) {
        if (const auto name = nonEmptyText(entry, server.nameKey)) {
            const auto size = server.sizeKey != nullptr ? integralNumber(entry, server.sizeKey) : std::nullopt;
            models.push_back(discovered(server.idPrefix, server.providerId, *name, server.nameSuffix, size, catalog));
        }
    }
    return models;
}

} // namespace vorn
