#pragma once

#include "VornDBCore/Models/QueryColumn.h"
#include "VornDBCore/Models/QueryRows.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorndb {

// The outcome of one statement, script or page. A statement that only changes data leaves
// `columns` and `rows` empty and reports its change count in `affectedRows`. No JSON form.
struct QueryResult {
    std::vector<QueryColumn> columns{};
    QueryRows rows{};
    std::int64_t affectedRows = 0; // rows returned when tabular, else rows changed
    double executionMs = 0;        // wall-clock milliseconds, fractions kept
    std::string executedSQL{};
    std::optional<std::string> warning{};
    std::optional<std::int64_t> totalRowCount{}; // page fetches only: rows under the page's filter
    bool valuesAreText = false;                  // a client program's output, whose numbers arrive as their text
    // Where set, each row's rowID holds the row's value of this system column, its version (PostgreSQL's
    // xmin): a staged change of the row is written only while the row still has it.
    std::string rowVersionColumn{};

    bool isTabular() const { return !columns.empty(); }

    bool operator==(const QueryResult &) const = default;
};

} // namespace vorndb
