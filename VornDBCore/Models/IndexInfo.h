/*
 * Describes one table index as a plain value that compares member by member and has a JSON form.
 */
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

namespace vorndb {

// One index of a table.
struct IndexInfo {
    std::string name{};
    std::vector<std::string> columns{}; // in index order
    bool isUnique = false;
    bool isPrimary = false;
    std::optional<std::string> sql{};

    // The name alone is the identity, so equally named indexes share an id.
    const std::string &id() const { return name; }

    bool operator==(const IndexInfo &) const = default;
};

void to_json(nlohmann::json &json, const IndexInfo &index);
void from_json(const nlohmann::json &json, IndexInfo &index);

} // namespace vorndb
