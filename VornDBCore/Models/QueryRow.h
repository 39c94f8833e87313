#pragma once

#include "VornDBCore/Models/DBCellValue.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace vorndb {

// One result row: one cell per column, in column order.
struct QueryRow {
    std::int64_t id = 0; // the row's number from 0, in reading order; also its identity in lists
    std::vector<DBCellValue> values{};
    std::optional<std::int64_t> rowID{}; // the database's own row id or version, when a driver knows it

    bool operator==(const QueryRow &) const = default;
};

void to_json(nlohmann::json &json, const QueryRow &row);
void from_json(const nlohmann::json &json, QueryRow &row);

} // namespace vorndb
