#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace vorn {

namespace {

constexpr double typographicPointsPerPixel = 72.0 / 96.0;

struct StyleMetrics {
    double points;
    QFont::Weight weight;
};

StyleMetrics metrics(VornTextStyle style)
{
    switch (style) {
    case VornTextStyle::title2: return {17, QFont::Normal};
    case VornTextStyle::title3: return {15, QFont::Normal};
    case VornTextStyle::headline: return {13, QFont::DemiBold};
    case VornTextStyle::body: return {13, QFont::Normal};
    case VornTextStyle::control: return {12.5, QFont::Normal};
    case VornTextStyle::callout: return {12, QFont::Normal};
    case VornTextStyle::code: return {11.5, QFont::Normal};
    case VornTextStyle::caption: return {11, QFont::Normal};
    case VornTextStyle::caption2: return {10, QFont::Normal};
    case VornTextStyle::tag: return {9.5, QFont::Normal};
    }
    return {12, QFont::Normal};
}

QFont sized(QFont font, double points, QFont::Weight weight)
{
    font.setPointSizeF(points * typographicPointsPerPixel);
    font.setWeight(weight);
    return font;
}

} // namespace

QFont vornSystemFont(double points, QFont::Weight weight)
{
    return sized(QGuiApplication::font(), points, weight);
}

QFont vornFont(VornTextStyle style)
{
    const auto m = metrics(style);
    return vornSystemFont(m.points, m.weight);
}

QFont vornFont(VornTextStyle style, QFont::Weight weight)
{
    return vornSystemFont(metrics(style).points, weight);
}

QFont vornMonospacedFont(double points, QFont::Weight weight)
{
    return sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), points, weight);
}

QFont vornMonospacedFont(VornTextStyle style, QFont::Weight weight)
{
    return vornMonospacedFont(metrics(style).points, weight);
}

} // namespace vorn
