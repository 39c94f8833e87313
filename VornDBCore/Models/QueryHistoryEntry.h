#pragma once

#include "VornDBCore/Models/DatabaseEngine.h"
#include "VornDBCore/Models/StoreDate.h"
#include "VornDBCore/Models/UUID.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace vorndb {

// One statement or Redis command that the studio ran, with its outcome.
struct QueryHistoryEntry {
    UUID id{};
    std::optional<UUID> connectionID{};
    std::string connectionName{}; // the profile's name when the statement ran
    DatabaseEngine engine{};      // the first engine (SQLite) until set
    std::string sql{};
    Date executedAt{};
    double executionMs = 0;
    std::int64_t rowCount = 0;
    bool succeeded = false;
    std::optional<std::string> errorMessage{};

    bool operator==(const QueryHistoryEntry &) const = default;
};

void to_json(nlohmann::json &json, const QueryHistoryEntry &entry);
void from_json(const nlohmann::json &json, QueryHistoryEntry &entry);

} // namespace vorndb
