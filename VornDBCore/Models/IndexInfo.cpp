/*
 * Writes an index as a JSON object and reads it back strictly; only the SQL text may be absent.
 */
#include "VornDBCore/Models/IndexInfo.h"

#include "VornDBCore/Models/ModelJSON.h"

namespace vorndb {

void to_json(nlohmann::json &json, const IndexInfo &index)
{
    // Drops whatever the caller's value held, so no old key survives beside the new ones.
    json = nlohmann::json::object();
    json["name"] = index.name;
    json["columns"] = index.columns;
    json["isUnique"] = index.isUnique;
    json["isPrimary"] = index.isPrimary;
    // An index without SQL gets no "sql" key, which the reader turns back into nullopt.
    modeljson::putOptional(json, "sql", index.sql);
}

void from_json(const nlohmann::json &json, IndexInfo &index)
{
    using namespace modeljson;
    index = IndexInfo{
        .name = required<std::string>(json, "name"),
        .columns = required<std::vector<std::string>>(json, "columns"),
        .isUnique = required<bool>(json, "isUnique"),
        .isPrimary = required<bool>(json, "isPrimary"),
        .sql = optional<std::string>(json, "sql"),
    };
}

} // namespace vorndb
