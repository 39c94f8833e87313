#pragma once

#include <QColor>

namespace vorn {

// What one emblem shape is painted with: a colour, or a cut-out that erases what lies beneath by
// its alpha.
struct VornFlatPaint {
    enum class Kind { color, cutout };
    Kind kind = Kind::color;
    QColor color;
    double alpha = 1;

    static VornFlatPaint fill(const QColor &color) { return {Kind::color, color, color.alphaF()}; }
    static VornFlatPaint cutout(double alpha) { return {Kind::cutout, QColor(), alpha}; }
    bool operator==(const VornFlatPaint &other) const
    {
        return kind == other.kind && alpha == other.alpha && (kind == Kind::cutout || color == other.color);
    }
};

// The two colours of an emblem. White glass draws white shapes whose cut-outs erase; a flat tone
// paints the cut-outs in a light blue-grey instead.
class VornEmblemTone {
public:
    VornEmblemTone(const QColor &primaryColor, const QColor &accentColor, bool isWhiteGlass)
        : primaryColor_(primaryColor), accentColor_(accentColor), isWhiteGlass_(isWhiteGlass)
    {
    }
    static const VornEmblemTone &whiteGlass();
    static VornEmblemTone flatLight(const QColor &primary, const QColor &accent) { return {primary, accent, false}; }

    const QColor &primaryColor() const { return primaryColor_; }
    const QColor &accentColor() const { return accentColor_; }
    bool isWhiteGlass() const { return isWhiteGlass_; }

    VornFlatPaint primary() const { return VornFlatPaint::fill(primaryColor_); }
    VornFlatPaint accent() const { return VornFlatPaint::fill(accentColor_); }
    VornFlatPaint onPrimaryAccent() const;
    VornFlatPaint mid() const { return primaryAlpha(0.46); }
    VornFlatPaint soft() const { return primaryAlpha(isWhiteGlass_ ? 0.16 : 0.11); }
    VornFlatPaint stroke() const { return primaryAlpha(isWhiteGlass_ ? 0.42 : 0.28); }
    VornFlatPaint primaryAlpha(double alpha) const;
    VornFlatPaint accentAlpha(double alpha) const;
    VornFlatPaint cutout(double alpha) const;

    // Paints a drawing chooses itself: `whenGlass` in white glass, `whenFlat` otherwise.
    VornFlatPaint pick(const VornFlatPaint &whenGlass, const VornFlatPaint &whenFlat) const
    {
        return isWhiteGlass_ ? whenGlass : whenFlat;
    }

    // The light colour a flat tone paints cut-outs in.
    static QColor flatCutoutColor(double alpha);

private:
    QColor primaryColor_;
    QColor accentColor_;
    bool isWhiteGlass_;
};

} // namespace vorn
