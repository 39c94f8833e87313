#pragma once

#include "VornDBCore/Models/DBCellValue.h"
#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/Models/DatabaseEngine.h"
#include "VornDBCore/SQLTools/StagedKeyPart.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorndb {

// The one row a staged UPDATE or DELETE is written for, by its table and key (every column of it).
struct StagedRowTarget {
    std::optional<std::string> schema{};
    std::string tableName{};
    std::string keyColumn{};
    DBCellValue keyValue{};
    std::vector<StagedKeyPart> moreKeys{}; // the other columns of a key of several
    // Columns the row must still hold as the user saw them when the change was staged (NULL included), so
    // a row another client changed or re-keyed since it was read is never the one written.
    std::vector<StagedKeyPart> seen{};

    // The WHERE condition that picks the row: each key column equal to its value, and each seen column
    // holding its value null-safely, joined by AND.
    std::string condition(DatabaseEngine engine) const;
    // The same condition as a staged commit runs it, where the engine hardens the text shown (PostgreSQL:
    // operators named by their schema, seen values printed under the forms the page was read in).
    std::string runCondition(DatabaseEngine engine) const;
    // The same condition with a "?" for each value, the values appended to `parameters` in their order.
    std::string boundCondition(DatabaseEngine engine, std::vector<DBCellValue> &parameters) const;

    // The error of a commit undone because the statement changed `changedRows` rows instead of one:
    // "Row not found: <table> where <key column> = <value>. Nothing was committed." for none, or, for a
    // target with seen columns, that the row changed since it was read; for `keptByServer`, that the row is
    // there as it was read but the server left it unchanged.
    DatabaseDriverError mismatch(std::int64_t changedRows, DatabaseEngine engine) const;
    // A statement that changed no row of a target still there as read: a trigger or a policy kept it.
    static constexpr std::int64_t keptByServer = -1;

    bool operator==(const StagedRowTarget &) const = default;
};

// One statement of a staged commit. A keyed UPDATE or DELETE names its target: the commit must see it
// change exactly that one row, or nothing is committed. An INSERT has no target.
struct StagedStatement {
    std::string sql{};
    std::optional<StagedRowTarget> target{};
    // For an engine that binds values (SQLite): the same statement with a "?" for each value, and the
    // values in order. What runs then; `sql` stays the readable form shown before the commit.
    std::string boundSQL{};
    std::vector<DBCellValue> parameters{};

    bool operator==(const StagedStatement &) const = default;
};

} // namespace vorndb
