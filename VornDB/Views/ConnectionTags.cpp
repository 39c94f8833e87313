/*
 * Measures and paints two small text tags, a capsule for an environment and a rounded pill for an
 * engine, and picks the colours both use. The size functions and the paint functions go through
 * the same text, font and padding, so a caller that lays out by the size gets a box of just that
 * size painted. EnvironmentBadge puts the capsule into a widget that takes its size hint and its
 * painting from these functions.
 */
#include "VornDB/Views/ConnectionTags.h"

#include "VornKit/UI/VornGlassTokens.h"
#include "VornKit/UI/VornProductPalette.h"
#include "VornKit/UI/VornTextStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vorndb::connectiontags {

namespace {

// Measuring and painting share this font; a change made for one alone would let the text outgrow
// its box.
QFont tagFont()
{
    return vorn::vornMonospacedFont(9.5, QFont::Bold);
}

QString tagText(std::string_view text)
{
    // The length is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QSizeF paddedText(const QString &text, qreal horizontal, qreal vertical)
{
    const QFontMetricsF metrics(tagFont());
    // Rounded up to whole pixels so the text is not cut: an advance of 30.2 with 6 on each side is
    // 42.2 and becomes 43.
    return {std::ceil(metrics.horizontalAdvance(text) + 2 * horizontal), std::ceil(metrics.height() + 2 * vertical)};
}

QColor withOpacity(QColor color, qreal opacity)
{
    // Replaces the alpha the colour had rather than scaling it; the parameter is a copy, so the
    // caller's colour stays as it was.
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

constexpr qreal badgePaddingX = 6;
constexpr qreal pillPaddingX = 5;
constexpr qreal paddingY = 2;

} // namespace

QColor studioAccent()
{
    // Built on the first call and kept for later ones.
    static const QColor accent = vorn::VornProductPalette(vorn::VornProductPalette::deepIndigo).accentColor();
    return accent;
}

QColor engineColor(DatabaseEngine engine)
{
    switch (engine) {
    case DatabaseEngine::sqlite: return {124, 164, 255};
    case DatabaseEngine::postgresql: return {92, 196, 255};
    case DatabaseEngine::mysql: return {255, 169, 92};
    case DatabaseEngine::redis: return {255, 107, 157};
    case DatabaseEngine::duckdb: return {255, 224, 102};
    }
    // Reached by a value outside the cases above. With no default label, compilers can warn when a
    // new engine lacks a case.
    return vorn::VornGlassTokens::textSecondary();
}

QColor environmentTone(EnvironmentTag environment)
{
    switch (environment) {
    case EnvironmentTag::local: return vorn::VornGlassTokens::success();
    case EnvironmentTag::staging: return vorn::VornGlassTokens::warning();
    case EnvironmentTag::production: return vorn::VornGlassTokens::danger();
    }
    return vorn::VornGlassTokens::success();
}

QSizeF environmentBadgeSize(EnvironmentTag environment)
{
    return paddedText(tagText(shortBadge(environment)), badgePaddingX, paddingY);
}

void paintEnvironmentBadge(QPainter &painter, QPointF topLeft, EnvironmentTag environment)
{
    const QColor tone = environmentTone(environment);
    const QRectF box(topLeft, environmentBadgeSize(environment));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = box.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(box, radius, radius);
    painter.fillPath(capsule, withOpacity(tone, 0.16));
    // The border stays inside the shape.
    const qreal line = 0.8;
    // A pen is centred on its path, so the box shrinks by half the line, 0.4 on each side.
    const QRectF inner = box.adjusted(line / 2, line / 2, -line / 2, -line / 2);
    painter.setPen(QPen(withOpacity(tone, 0.45), line));
    // The capsule is already filled; a brush here would paint over it.
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
    painter.setFont(tagFont());
    painter.setPen(tone);
    painter.drawText(box, Qt::AlignCenter, tagText(shortBadge(environment)));
    painter.restore();
}

QSizeF enginePillSize(DatabaseEngine engine)
{
    return paddedText(tagText(shortTag(engine)), pillPaddingX, paddingY);
}

void paintEnginePill(QPainter &painter, QPointF topLeft, DatabaseEngine engine)
{
    const QColor color = engineColor(engine);
    const QRectF box(topLeft, enginePillSize(engine));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(box, 4, 4);
    painter.fillPath(shape, withOpacity(color, 0.14));
    painter.setFont(tagFont());
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, tagText(shortTag(engine)));
    painter.restore();
}

EnvironmentBadge::EnvironmentBadge(EnvironmentTag environment, QWidget *parent)
    : QWidget(parent), environment_(environment)
{
    // Fixed in both directions, so a layout holds the badge at its size hint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(tagText(shortBadge(environment)));
}

QSize EnvironmentBadge::sizeHint() const
{
    // The size is already in whole pixels, so the conversion loses nothing.
    return environmentBadgeSize(environment_).toSize();
}

void EnvironmentBadge::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    paintEnvironmentBadge(painter, QPointF(0, 0), environment_);
}

} // namespace vorndb::connectiontags
