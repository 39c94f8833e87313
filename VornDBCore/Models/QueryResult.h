#pragma once

#include "VornDBCore/Models/QueryColumn.h"
#include "VornDBCore/Models/QueryRows.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vorndb {

// One column's values in a form that names them more exactly than the text shown (MariaDB: the bytes of
// a column of another character set, an ENUM or SET value's number), by row id, as a staged change compares
// them. `form` is the StagedKeyPart type that says which.
struct StoredValueForms {
    std::string column{};
    std::string form{};
    std::map<std::int64_t, DBCellValue> values{};

    bool operator==(const StoredValueForms &) const = default;
};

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
    // Page fetches only, where the engine needs them.
    std::vector<StoredValueForms> storedForms{};

    bool isTabular() const { return !columns.empty(); }

    bool operator==(const QueryResult &) const = default;
};

} // namespace vorndb
