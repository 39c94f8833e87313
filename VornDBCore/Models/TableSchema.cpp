/*
 * Names a table, finds its first key column and converts the whole description to JSON and back,
 * nested columns, foreign keys and indexes through their own conversions.
 */
#include "VornDBCore/Models/TableSchema.h"

#include "VornDBCore/Models/ModelJSON.h"
#include "VornDBCore/Models/SchemaObject.h"

#include <algorithm>

namespace vorndb {

std::string TableSchema::qualifiedName() const
{
    // The namespace prefix is needed: inside the class the member of the same name hides the free
    // function.
    return vorndb::qualifiedName(schema, name);
}

std::optional<TableColumnInfo> TableSchema::primaryKeyColumn() const
{
    // With columns a, b, c and a key of (b, c), the search stops at b. The caller gets a copy, not
    // a view into columns.
    const auto it =
        std::find_if(columns.begin(), columns.end(), [](const TableColumnInfo &column) { return column.isPrimaryKey; });
    if (it == columns.end()) {
        return std::nullopt;
    }
    return *it;
}

void to_json(nlohmann::json &json, const TableSchema &table)
{
    json = nlohmann::json::object();
    modeljson::putOptional(json, "schema", table.schema);
    json["name"] = table.name;
    json["kind"] = table.kind;
    json["columns"] = table.columns;
    json["foreignKeys"] = table.foreignKeys;
    json["indexes"] = table.indexes;
    modeljson::putOptional(json, "ddl", table.ddl);
    modeljson::putOptional(json, "rowCount", table.rowCount);
}

void from_json(const nlohmann::json &json, TableSchema &table)
{
    using namespace modeljson;
    // Assigning a fresh value also clears rollsBack to none, whatever table held before.
    table = TableSchema{
        .schema = optional<std::string>(json, "schema"),
        .name = required<std::string>(json, "name"),
        .kind = required<SchemaObjectKind>(json, "kind"),
        .columns = required<std::vector<TableColumnInfo>>(json, "columns"),
        .foreignKeys = required<std::vector<ForeignKeyInfo>>(json, "foreignKeys"),
        .indexes = required<std::vector<IndexInfo>>(json, "indexes"),
        .ddl = optional<std::string>(json, "ddl"),
        .rowCount = optional<std::int64_t>(json, "rowCount"),
    };
}

} // namespace vorndb
