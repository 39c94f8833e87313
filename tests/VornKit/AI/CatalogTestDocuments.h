/*
 * Builds catalog JSON for tests out of three smaller builders: a provider, a capability table and
 * a model. catalogDocument() joins them into a whole document, extending one model with the
 * optional fields and leaving the other at the required minimum. Each call returns a fresh value,
 * so a test can change or erase keys in its copy without touching another test's. The functions
 * are inline so that several test sources can include the header.
 */
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace vorn::test {

// A small valid catalog: one local provider, one full local model and one remote model with no
// optional fields. Tests mutate it.
inline nlohmann::json catalogProvider(const std::string &id, const std::string &deployment)
{
    // Nested braces become a JSON object when every element is a pair starting with a string, so
    // this list and "description" are both objects. The name is derived from the id: "ollama"
    // gives "ollama name".
    return {{"id", id},
            {"name", id + " name"},
            {"shortName", id},
            {"deployment", deployment},
            {"apiFormat", "openai-compatible"},
            {"defaultBaseUrl", "http://127.0.0.1:1/v1/"},
            {"chatPath", "/chat/completions"},
            {"modelsPath", "/models"},
            {"authType", "none"},
            {"authHeader", ""},
            {"requiresApiKey", false},
            {"apiKeyPrefix", ""},
            {"website", "https://example.invalid"},
            {"apiKeyUrl", ""},
            {"docsUrl", "https://example.invalid/docs"},
            {"status", "active"},
            {"accentColor", "#123456"},
            {"sortOrder", 1},
            {"description", {{"tr", "Yerel"}, {"en", "Local"}}}};
}

// Only two flags can be chosen by the caller. Streaming is always true and the remaining ones are
// always false.
inline nlohmann::json catalogCapabilities(bool toolCalling = false, bool vision = false)
{
    nlohmann::json flags = nlohmann::json::object();
    // Every key is written, even when false, so a test that needs a missing flag has to erase it.
    for (const char *key : {"toolCalling", "parallelToolCalling", "vision", "reasoning", "structuredOutputs",
                            "jsonMode", "streaming", "systemPrompt", "promptCaching", "webSearch", "computerUse",
                            "codeExecution", "pdfInput", "audioInput", "audioOutput"}) {
        flags[key] = false;
    }
    // These assignments must follow the loop, which would otherwise reset them to false.
    flags["toolCalling"] = toolCalling;
    flags["vision"] = vision;
    flags["streaming"] = true;
    return flags;
}

// A model with every required key and none of the optional ones.
inline nlohmann::json catalogModel(const std::string &id, const std::string &providerId, const std::string &deployment)
{
    // Ids are derived, so they differ from one another: "local-one" has the apiModelId
    // "local-one-api" and the display name "local-one display". The token limits are ordered, 1024
    // by default within 2048 at most within a window of 8192. Empty lists use json::array()
    // because empty braces would not produce an array.
    return {{"id", id},
            {"providerId", providerId},
            {"apiModelId", id + "-api"},
            {"aliases", nlohmann::json::array()},
            {"displayName", id + " display"},
            {"family", "fam"},
            {"vendor", "vendor"},
            {"tier", "small"},
            {"deployment", deployment},
            {"status", "active"},
            {"contextWindow", 8192},
            {"maxOutputTokens", 2048},
            {"defaultMaxOutputTokens", 1024},
            {"defaultTemperature", 0.2},
            {"supportsTemperature", true},
            {"usesMaxCompletionTokens", false},
            {"modalities", {{"input", {"text"}}, {"output", {"text"}}}},
            {"capabilities", catalogCapabilities()},
            {"reasoningEffortLevels", nlohmann::json::array()},
            {"recommendedFor", {"sql"}},
            {"tags", nlohmann::json::array()},
            {"sortOrder", 1},
            {"summary", {{"tr", "Özet"}, {"en", "Summary"}}},
            {"strengths", {{"tr", {"Hızlı"}}, {"en", {"Fast"}}}},
            {"limitations", {{"tr", nlohmann::json::array()}, {"en", {"Small"}}}}};
}

// The two models cover both ends: "local-one" carries the optional fields, "remote-one" has none
// of them.
inline nlohmann::json catalogDocument()
{
    nlohmann::json local = catalogModel("local-one", "ollama", "local");
    // Replaces the empty list from catalogModel(); a single string in braces becomes an array with
    // one element.
    local["aliases"] = {"local-one:latest"};
    local["releaseDate"] = "2024-09-25";
    local["knowledgeCutoff"] = "2023-12";
    local["license"] = "Some licence";
    // Whole and fractional numbers are mixed, and the input price is 0, which is a present value
    // and not a missing one.
    local["pricing"] = {{"currency", "USD"},       {"inputPer1M", 0},          {"outputPer1M", 0.5},
                        {"cachedInputPer1M", 0.1}, {"cacheWritePer1M", 0.2},   {"batchInputPer1M", 0.3},
                        {"batchOutputPer1M", 0.4}, {"freeTierAvailable", true}};
    local["performance"] = {{"speedTier", "fast"}, {"tokensPerSecEstimate", 40}, {"ttftMsEstimate", 300},
                            {"qualityScore", 70},  {"codingScore", 60},          {"agenticScore", 50},
                            {"visionScore", 0},    {"reasoningScore", 55}};
    local["localSpecs"] = {{"parameterSizeB", 3.2},
                           {"activeParametersB", 3.2},
                           {"architecture", "llama"},
                           {"quantizationDefault", "Q4_K_M"},
                           {"quantizations", {"Q4_K_M", "Q8_0"}},
                           {"minRamGb", 8},
                           {"recommendedRamGb", 12.5},
                           {"diskSizeGb", 2.0},
                           {"kvCacheMbPer4k", 448},
                           {"appleSiliconOptimized", false},
                           {"ollamaTag", "local-one"},
                           {"lmStudioId", "vendor/local-one"},
                           {"mlxRepo", "mlx/local-one"},
                           {"huggingFaceRepo", "vendor/local-one"}};
    // "providers" holds one entry, "ollama"; the provider id "openai" of the remote model has no
    // entry here.
    return {{"schemaVersion", 1},
            {"catalogVersion", "2025.01"},
            {"updatedAt", "2025-01-01T00:00:00Z"},
            {"ttlSeconds", 3600},
            {"source", "test"},
            {"providers", {catalogProvider("ollama", "local")}},
            {"models", {local, catalogModel("remote-one", "openai", "cloud")}}};
}

} // namespace vorn::test
