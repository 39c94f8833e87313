/*
 * Converts a result column to and from a JSON object in which all four members are required.
 */
#include "VornDBCore/Models/QueryColumn.h"

#include "VornDBCore/Models/ModelJSON.h"

namespace vorndb {

void to_json(nlohmann::json &json, const QueryColumn &column)
{
    json = nlohmann::json{{"index", column.index},
                          {"name", column.name},
                          {"dataType", column.dataType},
                          {"isPrimaryKey", column.isPrimaryKey}};
}

// The index must be a JSON integer within int's range, so 1.0 and 2147483648 both throw, and
// `column` then keeps its old value.
void from_json(const nlohmann::json &json, QueryColumn &column)
{
    using namespace modeljson;
    column = QueryColumn{
        .index = required<int>(json, "index"),
        .name = required<std::string>(json, "name"),
        .dataType = required<std::string>(json, "dataType"),
        .isPrimaryKey = required<bool>(json, "isPrimaryKey"),
    };
}

} // namespace vorndb
