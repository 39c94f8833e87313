/*
 * Converts the capability flags to and from JSON through one table that pairs each key with a
 * pointer to its member. Writing and reading both walk that table, so they use the same keys.
 */
#include "VornKit/AI/VornAIModelCapabilities.h"

#include "VornKit/AI/CatalogJSON.h"

#include <array>
#include <utility>

namespace vorn {
namespace {

using Flag = bool VornAIModelCapabilities::*;
// A new flag needs a row here and a larger array size. Without a row it is neither written nor
// required, and reads as false; a size larger than the rows would leave a null key at the end.
constexpr std::array<std::pair<const char *, Flag>, 15> kFlags = {{
    {"toolCalling", &VornAIModelCapabilities::toolCalling},
    {"parallelToolCalling", &VornAIModelCapabilities::parallelToolCalling},
    {"vision", &VornAIModelCapabilities::vision},
    {"reasoning", &VornAIModelCapabilities::reasoning},
    {"structuredOutputs", &VornAIModelCapabilities::structuredOutputs},
    {"jsonMode", &VornAIModelCapabilities::jsonMode},
    {"streaming", &VornAIModelCapabilities::streaming},
    {"systemPrompt", &VornAIModelCapabilities::systemPrompt},
    {"promptCaching", &VornAIModelCapabilities::promptCaching},
    {"webSearch", &VornAIModelCapabilities::webSearch},
    {"computerUse", &VornAIModelCapabilities::computerUse},
    {"codeExecution", &VornAIModelCapabilities::codeExecution},
    {"pdfInput", &VornAIModelCapabilities::pdfInput},
    {"audioInput", &VornAIModelCapabilities::audioInput},
    {"audioOutput", &VornAIModelCapabilities::audioOutput},
}};

} // namespace

void to_json(nlohmann::json &json, const VornAIModelCapabilities &capabilities)
{
    json = nlohmann::json::object();
    for (const auto &[key, flag] : kFlags) {
        json[key] = capabilities.*flag;
    }
}

void from_json(const nlohmann::json &json, VornAIModelCapabilities &capabilities)
{
    catalogjson::requireObject(json, "capabilities");
    // Filled aside and copied last: if the tenth flag is missing, the throw leaves the caller's
    // object with its old values, not nine new ones.
    VornAIModelCapabilities read;
    for (const auto &[key, flag] : kFlags) {
        read.*flag = catalogjson::required<bool>(json, key);
    }
    capabilities = read;
}

} // namespace vorn
