#pragma once

namespace vorn {

// A displacement in the plane.
struct VornVector {
    double dx = 0;
    double dy = 0;

    bool operator==(const VornVector &) const = default;
};

} // namespace vorn
