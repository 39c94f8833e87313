#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vorndb {

// What a schema listing entry is. Usable as a set or map key (std::hash covers enumerations).
enum class SchemaObjectKind : std::uint8_t { table, view, index, trigger };

const std::array<SchemaObjectKind, 4> &allSchemaObjectKinds();

std::string_view rawValue(SchemaObjectKind kind);
// Exact, case-sensitive: "TABLE" or " table" give no kind.
std::optional<SchemaObjectKind> schemaObjectKindFromRawValue(std::string_view raw);

void to_json(nlohmann::json &json, const SchemaObjectKind &kind);
void from_json(const nlohmann::json &json, SchemaObjectKind &kind);

} // namespace vorndb
