#pragma once

#include "VornDBCore/Models/QueryResult.h"
#include "VornDBCore/Models/UUID.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vorndb {

// One workbench tab.
struct SQLQueryTab {
    UUID id = UUID::random();
    std::string title{};
    std::string sql{};
    // Changes with every change of `sql` the workbench makes, so a reader knows the text it holds is current.
    std::uint64_t sqlGeneration = 0;
    // Of the last successful run; never changed in place, so a grid may keep it and compare it.
    std::shared_ptr<const QueryResult> result{};
    std::optional<std::string> errorMessage{}; // of the last failed run
    bool isExecuting = false;

    bool operator==(const SQLQueryTab &) const = default;
};

} // namespace vorndb
