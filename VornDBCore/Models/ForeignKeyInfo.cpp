/*
 * Converts one foreign key column to and from a JSON object of five string members, under the same
 * key names in both directions.
 */
#include "VornDBCore/Models/ForeignKeyInfo.h"

#include "VornDBCore/Models/ModelJSON.h"

namespace vorndb {

void to_json(nlohmann::json &json, const ForeignKeyInfo &key)
{
    json = nlohmann::json{{"column", key.column},
                          {"referencedTable", key.referencedTable},
                          {"referencedColumn", key.referencedColumn},
                          {"onUpdate", key.onUpdate},
                          {"onDelete", key.onDelete}};
}

// The record is built whole before it is assigned, so a missing key or a value that is not a
// string throws and leaves `key` as it was.
void from_json(const nlohmann::json &json, ForeignKeyInfo &key)
{
    using namespace modeljson;
    key = ForeignKeyInfo{
        .column = required<std::string>(json, "column"),
        .referencedTable = required<std::string>(json, "referencedTable"),
        .referencedColumn = required<std::string>(json, "referencedColumn"),
        .onUpdate = required<std::string>(json, "onUpdate"),
        .onDelete = required<std::string>(json, "onDelete"),
    };
}

} // namespace vorndb
