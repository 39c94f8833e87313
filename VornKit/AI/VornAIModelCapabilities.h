#pragma once

#include <nlohmann/json_fwd.hpp>

namespace vorn {

// What a catalog model can do; built from all fifteen flags in this order. Every flag is required
// in JSON: a missing one is an error, not false.
struct VornAIModelCapabilities {
    bool toolCalling = false;
    bool parallelToolCalling = false;
    bool vision = false;
    bool reasoning = false;
    bool structuredOutputs = false;
    bool jsonMode = false;
    bool streaming = false;
    bool systemPrompt = false;
    bool promptCaching = false;
    bool webSearch = false;
    bool computerUse = false;
    bool codeExecution = false;
    bool pdfInput = false;
    bool audioInput = false;
    bool audioOutput = false;

    bool operator==(const VornAIModelCapabilities &) const = default;
};

void to_json(nlohmann::json &json, const VornAIModelCapabilities &capabilities);
void from_json(const nlohmann::json &json, VornAIModelCapabilities &capabilities);

} // namespace vorn
