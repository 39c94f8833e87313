/*
 * Maps each palette case to one constant table row that holds its name, gradient colours, accent
 * and rounded components. The accessors go through row(), which indexes by the enum's number, so
 * the table and the enum have to keep the same order. fromRawValue() goes the other way by
 * comparing names.
 */
#include "VornKit/UI/Emblems/VornProductPalette.h"

#include "VornKit/UI/Glass/VornGlassTokens.h"

namespace vorn {

namespace {

// rgb repeats the three ground colours as fractions of 255 at three decimals: 0x46 is 70, and 70 /
// 255 gives 0.275. Change both together.
struct PaletteRow {
    std::string_view name;
    std::uint32_t topLeft, middle, bottomRight, accent;
    std::array<VornProductPalette::RGB, 3> rgb;
};

// clang-format off
constexpr std::array<PaletteRow, VornProductPalette::caseCount> rows{{
    {"deepViolet",  0x462A7D, 0x311F59, 0x1D133B, 0xA98BFF,
     {{{0.275, 0.165, 0.49}, {0.192, 0.122, 0.349}, {0.114, 0.075, 0.231}}}},
    {"deepCrimson", 0x7A2248, 0x4A1634, 0x240D1D, 0xFF6B9D,
     {{{0.478, 0.133, 0.282}, {0.29, 0.086, 0.204}, {0.141, 0.051, 0.114}}}},
    {"deepAmber",   0x783C1E, 0x4A2515, 0x24130C, 0xFFA95C,
     {{{0.471, 0.235, 0.118}, {0.29, 0.145, 0.082}, {0.141, 0.075, 0.047}}}},
    {"deepEmerald", 0x156256, 0x103F3D, 0x0B2124, 0x47E6C1,
     {{{0.082, 0.384, 0.337}, {0.063, 0.247, 0.239}, {0.043, 0.129, 0.141}}}},
    {"deepCobalt",  0x1D4E89, 0x16335E, 0x0D1C38, 0x5CC4FF,
     {{{0.114, 0.306, 0.537}, {0.086, 0.2, 0.369}, {0.051, 0.11, 0.22}}}},
    {"deepIndigo",  0x24347A, 0x182356, 0x0D1433, 0x7CA4FF,
     {{{0.141, 0.204, 0.478}, {0.094, 0.137, 0.337}, {0.051, 0.078, 0.2}}}},
    {"deepAbyss",   0x1F4A5C, 0x153445, 0x0C1F2B, 0x66D9EF,
     {{{0.122, 0.29, 0.361}, {0.082, 0.204, 0.271}, {0.047, 0.122, 0.169}}}},
    {"deepCoral",   0x6E1F63, 0x471645, 0x240B26, 0xF472D0,
     {{{0.431, 0.122, 0.388}, {0.278, 0.086, 0.271}, {0.141, 0.043, 0.149}}}},
    {"deepCyan",    0x0D5668, 0x0B3A4A, 0x07202B, 0x38E8FF,
     {{{0.051, 0.337, 0.408}, {0.043, 0.227, 0.29}, {0.027, 0.125, 0.169}}}},
}};
// clang-format on

const PaletteRow &row(VornProductPalette palette)
{
    // The value must be one of the enum's cases, as the index is used unchecked.
    return rows[static_cast<std::size_t>(palette)];
}

} // namespace

// The view points at a string literal, so it stays valid for the program's whole run.
std::string_view VornProductPalette::rawValue() const
{
    return row(*this).name;
}

VornProductPalette::GroundStops VornProductPalette::groundStops() const
{
    const auto &r = row(*this);
    return {vornColor(r.topLeft), vornColor(r.middle), vornColor(r.bottomRight)};
}

QColor VornProductPalette::accentColor() const
{
    return vornColor(row(*this).accent);
}

std::array<VornProductPalette::RGB, 3> VornProductPalette::rgbStops() const
{
    return row(*this).rgb;
}

// A name that differs in case, such as "DeepAmber", matches no row and gives nullopt.
std::optional<VornProductPalette> VornProductPalette::fromRawValue(std::string_view rawValue)
{
    for (const auto palette : allCases()) {
        if (palette.rawValue() == rawValue) {
            return palette;
        }
    }
    return std::nullopt;
}

const std::array<VornProductPalette, VornProductPalette::caseCount> &VornProductPalette::allCases()
{
    // Static, because a reference to it is returned. A new case must be listed here too, or
    // fromRawValue() cannot find it.
    static constexpr std::array<VornProductPalette, caseCount> cases{
        deepViolet, deepCrimson, deepAmber, deepEmerald, deepCobalt, deepIndigo, deepAbyss, deepCoral, deepCyan};
    return cases;
}

} // namespace vorn
