#pragma once

#include "VornKit/Desktop/VornOCRLine.h"

#include <string>
#include <vector>

namespace vorn {

// The lines of one recognition, in the recogniser's reading order.
struct VornOCRResult {
    std::vector<VornOCRLine> lines;

    // The lines' texts with one line break between them and none at the end.
    std::string fullText() const;

    bool operator==(const VornOCRResult &) const = default;
};

} // namespace vorn
