/*
 * Converts the facts for running a model locally to and from JSON, each under its field's own
 * name. Writing and reading list the same fourteen keys separately, so a new field has to be added
 * to both or it is lost on a round trip.
 */
#include "VornKit/AI/VornAILocalModelSpecs.h"

#include "VornKit/AI/CatalogJSON.h"

namespace vorn {

void to_json(nlohmann::json &json, const VornAILocalModelSpecs &specs)
{
    using catalogjson::put;
    // Replaces whatever json held, and makes the starting point an empty object rather than null,
    // since from_json asks for an object.
    json = nlohmann::json::object();
    put(json, "parameterSizeB", specs.parameterSizeB);
    put(json, "activeParametersB", specs.activeParametersB);
    put(json, "architecture", specs.architecture);
    put(json, "quantizationDefault", specs.quantizationDefault);
    put(json, "quantizations", specs.quantizations);
    put(json, "minRamGb", specs.minRamGb);
    put(json, "recommendedRamGb", specs.recommendedRamGb);
    put(json, "diskSizeGb", specs.diskSizeGb);
    put(json, "kvCacheMbPer4k", specs.kvCacheMbPer4k);
    put(json, "appleSiliconOptimized", specs.appleSiliconOptimized);
    put(json, "ollamaTag", specs.ollamaTag);
    put(json, "lmStudioId", specs.lmStudioId);
    put(json, "mlxRepo", specs.mlxRepo);
    put(json, "huggingFaceRepo", specs.huggingFaceRepo);
}

void from_json(const nlohmann::json &json, VornAILocalModelSpecs &specs)
{
    using namespace catalogjson;
    requireObject(json, "localSpecs");
    // Here optional<T>(json, key) is the catalogjson helper, not std::optional. The designated
    // initializers must keep the declaration order of the struct. Every read finishes before the
    // assignment, so one that throws leaves specs unchanged.
    specs = {
        .parameterSizeB = optional<double>(json, "parameterSizeB"),
        .activeParametersB = optional<double>(json, "activeParametersB"),
        .architecture = optional<std::string>(json, "architecture"),
        .quantizationDefault = optional<std::string>(json, "quantizationDefault"),
        .quantizations = optional<std::vector<std::string>>(json, "quantizations"),
        .minRamGb = optional<double>(json, "minRamGb"),
        .recommendedRamGb = optional<double>(json, "recommendedRamGb"),
        .diskSizeGb = optional<double>(json, "diskSizeGb"),
        .kvCacheMbPer4k = optional<std::int64_t>(json, "kvCacheMbPer4k"),
        .appleSiliconOptimized = optional<bool>(json, "appleSiliconOptimized"),
        .ollamaTag = optional<std::string>(json, "ollamaTag"),
        .lmStudioId = optional<std::string>(json, "lmStudioId"),
        .mlxRepo = optional<std::string>(json, "mlxRepo"),
        .huggingFaceRepo = optional<std::string>(json, "huggingFaceRepo"),
    };
}

} // namespace vorn
