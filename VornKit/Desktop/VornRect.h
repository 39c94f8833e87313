#pragma once

namespace vorn {

// A rectangle by its origin corner and size.
struct VornRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const VornRect &) const = default;
};

} // namespace vorn
