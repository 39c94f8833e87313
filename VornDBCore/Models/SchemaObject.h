#pragma once

#include "VornDBCore/Models/SchemaObjectKind.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace vorndb {

// One entry of a schema listing: a table, view, index or trigger.
struct SchemaObject {
    std::optional<std::string> schema{};
    std::string name{};
    SchemaObjectKind kind = SchemaObjectKind::table;
    std::optional<std::int64_t> estimatedRowCount{};
    std::optional<std::string> sql{};
    // The count is from the engine's statistics, not a count of the rows.
    bool rowCountIsEstimate = false;

    // schema (or "main"), kind and name joined by full stops; nothing quoted.
    std::string id() const;
    std::string qualifiedName() const;

    bool operator==(const SchemaObject &) const = default;
};

// The name shown to the user: "schema.name", except that an absent, empty, "main" or "public"
// schema is left out (compared exactly, so "Public" stays).
std::string qualifiedName(const std::optional<std::string> &schema, const std::string &name);

void to_json(nlohmann::json &json, const SchemaObject &object);
void from_json(const nlohmann::json &json, SchemaObject &object);

} // namespace vorndb
