#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace vorndb {

// One result column.
struct QueryColumn {
    int index = 0;          // position in the result, from 0
    std::string name{};     // as the database reports it
    std::string dataType{}; // declared type; empty when the database reports none
    bool isPrimaryKey = false;

    // "index:name", the column's identity in lists.
    std::string id() const { return std::to_string(index) + ":" + name; }

    bool operator==(const QueryColumn &) const = default;
};

void to_json(nlohmann::json &json, const QueryColumn &column);
void from_json(const nlohmann::json &json, QueryColumn &column);

} // namespace vorndb
