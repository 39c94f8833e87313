#pragma once

#include <string>

namespace vorndb {

// One foreign key, read from the referencing table to the referenced one (many to one).
struct EREdge {
    std::string fromTable{};
    std::string fromColumn{};
    std::string toTable{};
    std::string toColumn{};
    std::string cardinality = "}o--||";
    std::string onDelete{};

    std::string id() const { return fromTable + "." + fromColumn + "->" + toTable + "." + toColumn; }

    bool operator==(const EREdge &) const = default;
};

} // namespace vorndb
