#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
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

// Fontconfig may answer "monospace" with a face it does not itself mark fixed pitch (with the usual
// extra font packages, one whose symbols have widths of their own). A face counts only when Qt calls
// it fixed pitch and draws narrow and wide characters the same width.
bool isFixedPitch(const QFont &font)
{
    const QFontMetricsF metrics(font);
    return QFontInfo(font).fixedPitch() && metrics.horizontalAdvance(QLatin1Char('i')) > 0 &&
           metrics.horizontalAdvance(QLatin1Char('i')) == metrics.horizontalAdvance(QLatin1Char('W')) &&
           metrics.horizontalAdvance(QLatin1Char('.')) == metrics.horizontalAdvance(QLatin1Char('M'));
}

QFont fixedPitchFace()
{
    QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (isFixedPitch(system)) {
        return system;
    }
    QStringList families{QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Mono"),
                         QStringLiteral("Liberation Mono")};
    for (const QString &family : QFontDatabase::families()) {
        if (QFontDatabase::isFixedPitch(family) && !families.contains(family)) {
            families.append(family);
        }
    }
    for (const QString &family : families) {
        QFont candidate = system;
        candidate.setFamily(family);
        if (isFixedPitch(candidate)) {
            return candidate;
        }
    }
    return system;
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
    // Chosen once: the walk through the installed faces is not cheap, and one program keeps one face.
    static const QFont face = fixedPitchFace();
    return sized(face, points, weight);
}

QFont vornMonospacedFont(VornTextStyle style, QFont::Weight weight)
{
    return vornMonospacedFont(metrics(style).points, weight);
}

} // namespace vorn
