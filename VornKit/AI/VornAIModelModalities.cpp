/*
 * Converts a model's input and output content kinds to and from a JSON object, building both lists
 * before assigning, so a read that throws leaves the target unchanged.
 */
#include "VornKit/AI/VornAIModelModalities.h"

#include "VornKit/AI/CatalogJSON.h"

namespace vorn {

void to_json(nlohmann::json &json, const VornAIModelModalities &modalities)
{
    json = nlohmann::json{{"input", modalities.input}, {"output", modalities.output}};
}

void from_json(const nlohmann::json &json, VornAIModelModalities &modalities)
{
    using namespace catalogjson;
    requireObject(json, "modalities");
    modalities = {required<std::vector<std::string>>(json, "input"),
                  required<std::vector<std::string>>(json, "output")};
}

} // namespace vorn
