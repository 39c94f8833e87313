/*
 * Converts a result row to and from JSON, handing each cell to DBCellValue's own conversion.
 */
#include "VornDBCore/Models/QueryRow.h"

#include "VornDBCore/Models/ModelJSON.h"

namespace vorndb {

void to_json(nlohmann::json &json, const QueryRow &row)
{
    json = nlohmann::json::object();
    json["id"] = row.id;
    json["values"] = row.values;
    // A row without a database id gets no "rowID" key, which reads back as nullopt and not as 0.
    modeljson::putOptional(json, "rowID", row.rowID);
}

void from_json(const nlohmann::json &json, QueryRow &row)
{
    using namespace modeljson;
    row = QueryRow{
        .id = required<std::int64_t>(json, "id"),
        .values = required<std::vector<DBCellValue>>(json, "values"),
        .rowID = optional<std::int64_t>(json, "rowID"),
    };
}

} // namespace vorndb
