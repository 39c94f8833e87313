/*
 * Makes the paints that emblems are drawn with. White glass is one shared tone that cuts details
 * out of the shape, while a flat tone paints them in the accent or a pale colour. The
 * isWhiteGlass_ flag decides between the two.
 */
#include "VornKit/UI/Emblems/VornEmblemTone.h"

#include <algorithm>

namespace vorn {

namespace {

QColor withAlpha(QColor color, double alpha)
{
    // An alpha beyond 0...1 would make an invalid colour.
    color.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

} // namespace

const VornEmblemTone &VornEmblemTone::whiteGlass()
{
    static const VornEmblemTone tone(QColor::fromRgbF(1, 1, 1, 0.98F), QColor::fromRgbF(1, 1, 1, 0.72F), true);
    return tone;
}

VornFlatPaint VornEmblemTone::onPrimaryAccent() const
{
    return isWhiteGlass_ ? VornFlatPaint::cutout(0.86) : accent();
}

VornFlatPaint VornEmblemTone::primaryAlpha(double alpha) const
{
    return {VornFlatPaint::Kind::color, withAlpha(primaryColor_, alpha), alpha};
}

VornFlatPaint VornEmblemTone::accentAlpha(double alpha) const
{
    return {VornFlatPaint::Kind::color, withAlpha(accentColor_, alpha), alpha};
}

VornFlatPaint VornEmblemTone::cutout(double alpha) const
{
    if (isWhiteGlass_) {
        // Deepens the cut by 15% and keeps it within 0.55...1: 0.42 gives 0.55, 0.65 about 0.75
        // and 0.9 a full 1.
        return VornFlatPaint::cutout(std::min(std::max(1.15 * alpha, 0.55), 1.0));
    }
    return {VornFlatPaint::Kind::color, flatCutoutColor(alpha), alpha};
}

QColor VornEmblemTone::flatCutoutColor(double alpha)
{
    return QColor::fromRgbF(238.0F / 255, 241.0F / 255, 247.0F / 255, static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
}

} // namespace vorn
