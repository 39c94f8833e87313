#pragma once

#include "VornDBCore/Models/TableColumnInfo.h"

#include <string>
#include <vector>

namespace vorndb {

// The box of one table on the diagram canvas, in points.
struct ERNode {
    std::string tableName{};
    std::vector<TableColumnInfo> columns{};
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    const std::string &id() const { return tableName; }

    bool operator==(const ERNode &) const = default;
};

} // namespace vorndb
