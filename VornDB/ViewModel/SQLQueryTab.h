#pragma once

#include "VornDBCore/Models/QueryResult.h"
#include "VornDBCore/Models/UUID.h"

#include <optional>
#include <string>

namespace vorndb {

// One workbench tab.
struct SQLQueryTab {
    UUID id = UUID::random();
    std::string title{};
    std::string sql{};
    std::optional<QueryResult> result{};       // of the last successful run
    std::optional<std::string> errorMessage{}; // of the last failed run
    bool isExecuting = false;

    bool operator==(const SQLQueryTab &) const = default;
};

} // namespace vorndb
