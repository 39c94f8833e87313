#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace vorn {

// The kinds of content a catalog model takes and produces.
struct VornAIModelModalities {
    std::vector<std::string> input;
    std::vector<std::string> output;

    bool operator==(const VornAIModelModalities &) const = default;
};

void to_json(nlohmann::json &json, const VornAIModelModalities &modalities);
void from_json(const nlohmann::json &json, VornAIModelModalities &modalities);

} // namespace vorn
