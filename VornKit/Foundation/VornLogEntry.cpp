/*
 * Converts a log entry to and from a JSON object with one key per field, leaving the level's text
 * form to the level's own converters.
 */
#include "VornKit/Foundation/VornLogEntry.h"

#include <nlohmann/json.hpp>

namespace vorn {

void to_json(nlohmann::json &json, const VornLogEntry &entry)
{
    json = nlohmann::json{
        {"id", entry.id},           {"timestamp", entry.timestamp},
        {"level", entry.level},     {"category", entry.category},
        {"message", entry.message}, {"version", entry.version},
        {"build", entry.build},
    };
}

void from_json(const nlohmann::json &json, VornLogEntry &entry)
{
    // Fields are filled in turn and at() throws on a missing key, so a failure at "level" leaves
    // id and timestamp already overwritten.
    entry.id = json.at("id").get<std::string>();
    entry.timestamp = json.at("timestamp").get<std::string>();
    entry.level = json.at("level").get<VornLogLevel>();
    entry.category = json.at("category").get<std::string>();
    entry.message = json.at("message").get<std::string>();
    entry.version = json.at("version").get<std::string>();
    entry.build = json.at("build").get<std::string>();
}

} // namespace vorn
