/*
 * Converts a column description to a JSON object and back under the same keys, leaving out fields
 * that are not part of that form.
 */
#include "VornDBCore/Models/TableColumnInfo.h"

#include "VornDBCore/Models/ModelJSON.h"

namespace vorndb {

void to_json(nlohmann::json &json, const TableColumnInfo &column)
{
    json = nlohmann::json::object();
    json["name"] = column.name;
    json["dataType"] = column.dataType;
    json["isNullable"] = column.isNullable;
    modeljson::putOptional(json, "defaultValue", column.defaultValue);
    json["isPrimaryKey"] = column.isPrimaryKey;
    json["isAutoIncrement"] = column.isAutoIncrement;
}

void from_json(const nlohmann::json &json, TableColumnInfo &column)
{
    using namespace modeljson;
    // The whole value is replaced, so isInvisible and characterSet return to their defaults. The
    // temporary is built first: if a helper throws, column keeps its old contents.
    column = TableColumnInfo{
        .name = required<std::string>(json, "name"),
        .dataType = required<std::string>(json, "dataType"),
        .isNullable = required<bool>(json, "isNullable"),
        .defaultValue = optional<std::string>(json, "defaultValue"),
        .isPrimaryKey = required<bool>(json, "isPrimaryKey"),
        .isAutoIncrement = required<bool>(json, "isAutoIncrement"),
    };
}

} // namespace vorndb
