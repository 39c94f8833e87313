#pragma once

#include "VornDBCore/ERDiagram/ERDiagramGraph.h"
#include "VornDBCore/Models/TableSchema.h"

#include <vector>

namespace vorndb {

// Lays the tables of a schema out on a grid of at most three columns, most referenced first, and
// writes the same diagram as Mermaid text. Views, indexes and triggers are left out.
class ERDiagramGenerator {
public:
    ERDiagramGenerator() = delete;

    // Tables that share a name (one per schema) are told apart by their qualified names; an entry whose
    // qualified name was already seen is left out.
    static ERDiagramGraph generate(const std::vector<TableSchema> &tables);
};

} // namespace vorndb
