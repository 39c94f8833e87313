#pragma once

#include <QColor>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vorn {

// One of the nine deep colour schemes a program picks for its background gradient and accent.
class VornProductPalette {
public:
    enum Value : std::uint8_t {
        deepViolet,
        deepCrimson,
        deepAmber,
        deepEmerald,
        deepCobalt,
        deepIndigo,
        deepAbyss,
        deepCoral,
        deepCyan
    };
    static constexpr std::size_t caseCount = 9;

    constexpr VornProductPalette(Value value) : value_(value) {} // NOLINT: a palette is its case
    constexpr operator Value() const { return value_; }          // NOLINT: lets a switch name the cases

    struct GroundStops {
        QColor topLeft;
        QColor middle;
        QColor bottomRight;
    };
    using RGB = std::array<double, 3>;

    std::string_view rawValue() const;
    GroundStops groundStops() const;
    QColor accentColor() const;
    // The ground colours rounded to three decimals: close to, but not equal to, groundStops().
    std::array<RGB, 3> rgbStops() const;

    // Exact, case-sensitive match.
    static std::optional<VornProductPalette> fromRawValue(std::string_view rawValue);
    static const std::array<VornProductPalette, caseCount> &allCases();

private:
    Value value_;
};

} // namespace vorn
