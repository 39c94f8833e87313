#pragma once

#include "VornDBCore/ERDiagram/EREdge.h"
#include "VornDBCore/ERDiagram/ERNode.h"

#include <string>
#include <vector>

namespace vorndb {

// A laid-out diagram of the loaded tables with the same diagram as Mermaid text.
struct ERDiagramGraph {
    std::vector<ERNode> nodes{};
    std::vector<EREdge> edges{};
    std::string mermaidSource = "erDiagram";
    double canvasWidth = 640;
    double canvasHeight = 400;

    bool operator==(const ERDiagramGraph &) const = default;
};

} // namespace vorndb
