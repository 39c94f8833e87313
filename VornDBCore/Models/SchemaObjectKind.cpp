#include "VornDBCore/Models/SchemaObjectKind.h"

#include "VornDBCore/Models/ModelJSON.h"

#include <string>

namespace vorndb {
namespace {
constexpr std::array<std::string_view, 4> kRawValues = {"table", "view", "index", "trigger"};
}

const std::array<SchemaObjectKind, 4> &allSchemaObjectKinds()
{
    static constexpr std::array<SchemaObjectKind, 4> cases = {SchemaObjectKind::table, SchemaObjectKind::view,
                                                              SchemaObjectKind::index, SchemaObjectKind::trigger};
    return cases;
}

std::string_view rawValue(SchemaObjectKind kind)
{
    return kRawValues[static_cast<std::size_t>(kind)];
}

std::optional<SchemaObjectKind> schemaObjectKindFromRawValue(std::string_view raw)
{
    for (const SchemaObjectKind kind : allSchemaObjectKinds()) {
        if (rawValue(kind) == raw) {
            return kind;
        }
    }
    return std::nullopt;
}

void to_json(nlohmann::json &json, const SchemaObjectKind &kind)
{
    json = std::string(rawValue(kind));
}

void from_json(const nlohmann::json &json, SchemaObjectKind &kind)
{
    const auto raw = json.get<std::string>();
    const auto parsed = schemaObjectKindFromRawValue(raw);
    if (!parsed) {
        modeljson::fail("Cannot read a schema object kind from \"" + raw + "\".");
    }
    kind = *parsed;
}

} // namespace vorndb
