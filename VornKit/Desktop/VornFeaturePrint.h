#pragma once

#include "VornKit/Desktop/VornBitmapImage.h"

#include <vector>

namespace vorn {

// A small descriptor of an image's coarse structure: the image is shrunk to a 32×32 grayscale
// grid and the differences between neighbouring cells (its edges) form a unit-length vector.
// Images that look alike in layout of light and dark are near; it knows nothing of what they show,
// and it is not invariant to rotation or scale.
struct VornFeaturePrint {
    static constexpr int gridSize = 32;

    std::vector<float> data;

    // Throws VornVisionError(featurePrintFailed) for an image without pixels.
    static VornFeaturePrint of(const VornBitmapImage &image);

    // Euclidean distance, 0 for equal prints and at most 2. Throws std::invalid_argument when the
    // prints have different lengths.
    float distance(const VornFeaturePrint &other) const;

    bool operator==(const VornFeaturePrint &) const = default;
};

} // namespace vorn
