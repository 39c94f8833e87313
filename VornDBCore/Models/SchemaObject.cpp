#include "VornDBCore/Models/SchemaObject.h"

#include "VornDBCore/Models/ModelJSON.h"

namespace vorndb {

std::string qualifiedName(const std::optional<std::string> &schema, const std::string &name)
{
    if (schema && !schema->empty() && *schema != "main" && *schema != "public") {
        return *schema + "." + name;
    }
    return name;
}

std::string SchemaObject::id() const
{
    return schema.value_or("main") + "." + std::string(rawValue(kind)) + "." + name;
}

std::string SchemaObject::qualifiedName() const
{
    return vorndb::qualifiedName(schema, name);
}

void to_json(nlohmann::json &json, const SchemaObject &object)
{
    json = nlohmann::json::object();
    modeljson::putOptional(json, "schema", object.schema);
    json["name"] = object.name;
    json["kind"] = object.kind;
    modeljson::putOptional(json, "estimatedRowCount", object.estimatedRowCount);
    if (object.rowCountIsEstimate) {
        json["rowCountIsEstimate"] = true;
    }
    modeljson::putOptional(json, "sql", object.sql);
}

void from_json(const nlohmann::json &json, SchemaObject &object)
{
    using namespace modeljson;
    object = SchemaObject{
        .schema = optional<std::string>(json, "schema"),
        .name = required<std::string>(json, "name"),
        .kind = required<SchemaObjectKind>(json, "kind"),
        .estimatedRowCount = optional<std::int64_t>(json, "estimatedRowCount"),
        .sql = optional<std::string>(json, "sql"),
        .rowCountIsEstimate = optional<bool>(json, "rowCountIsEstimate").value_or(false),
    };
}

} // namespace vorndb
