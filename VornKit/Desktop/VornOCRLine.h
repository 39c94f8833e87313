#pragma once

#include "VornKit/Desktop/VornRect.h"

#include <string>

namespace vorn {

// One recognised line of text.
struct VornOCRLine {
    std::string text;
    // In normalised image coordinates: 0…1 on both axes, origin at the lower left.
    VornRect boundingBox;
    float confidence = 0; // 0…1

    bool operator==(const VornOCRLine &) const = default;
};

} // namespace vorn
