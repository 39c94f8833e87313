/*
 * Gives engines, Redis value types and environments their colours and draws the small tags that
 * carry them. A tag reaches the screen in two ways: as a widget, whose paintEvent calls the
 * virtual paintShape and then draws the text, or through a static paint for rows that draw
 * themselves, which goes through paintAt. Both ways share one font, one size calculation and the
 * same shape functions, so a change to any of these alters the widget and the painted row
 * together.
 */
#include "VornDB/Views/DBVisualStyle.h"

#include "VornKit/Text/ASCIICase.h"
#include "VornKit/UI/Emblems/VornProductPalette.h"
#include "VornKit/UI/Glass/VornGlassRoles.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornGlassTones.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <string>

namespace vorndb {

using Metrics = vorn::VornGlassMetrics;
using Roles = vorn::VornGlassRoles;
using Tones = vorn::VornGlassTones;

namespace {

// The one font for both measuring and drawing. sizeFor and paintTagText must agree on it, or the
// text would no longer fit the box worked out for it.
QFont tagFont()
{
    return vorn::vornMonospacedFont(vorn::VornTextStyle::tag, QFont::Bold);
}

} // namespace

// The colour is built on the first call and then kept, so the returned reference stays valid for
// callers that hold on to it.
const QColor &DBVisualStyle::accent()
{
    static const QColor accent = vorn::VornProductPalette(vorn::VornProductPalette::deepIndigo).accentColor();
    return accent;
}

QColor DBVisualStyle::color(DatabaseEngine engine)
{
    switch (engine) {
    case DatabaseEngine::sqlite: return Tones::periwinkle();
    case DatabaseEngine::postgresql: return Tones::sky();
    case DatabaseEngine::mysql: return Tones::apricot();
    case DatabaseEngine::redis: return Tones::rose();
    case DatabaseEngine::duckdb: return Tones::butter();
    }
    // Reached only by a value outside the cases above. Leaving out a default label lets a compiler
    // point at an engine that has no colour yet.
    return vorn::VornGlassTokens::textSecondary();
}

QColor DBVisualStyle::color(std::string_view redisType)
{
    // Lower-cased only: a type with blanks around it is no known type.
    const std::string lower = vorn::ascii::lowercased(redisType);
    if (lower == "string") {
        return Tones::mint();
    }
    if (lower == "hash") {
        return Tones::periwinkle();
    }
    if (lower == "list") {
        return Tones::apricot();
    }
    if (lower == "set") {
        return Tones::orchid();
    }
    if (lower == "zset") {
        return Tones::lavender();
    }
    // Whatever matched no name ends here, the empty text included. "ZSet" has already matched as
    // "zset", while "stream" gets this neutral colour.
    return vorn::VornGlassTokens::textSecondary();
}

DBTagLabel::DBTagLabel(QString text, QColor tone, int horizontalPadding, QWidget *parent)
    : QWidget(parent), text_(std::move(text)), tone_(std::move(tone)), horizontalPadding_(horizontalPadding)
{
    // The widget's own font is set too, though sizing and painting both ask tagFont() directly.
    setFont(tagFont());
    // Fixed both ways, so a layout keeps the label at its sizeHint and the shape is not stretched
    // around the text.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The text is painted rather than held by a child label, so assistive tools can read it only
    // through this name.
    setAccessibleName(text_);
}

// Rounds the measured text up before the padding is added, so a fraction of a pixel is never cut
// off: a text 30.2 wide with a padding of 6 gives 31 + 12 = 43.
QSize DBTagLabel::sizeFor(const QString &text, int horizontalPadding)
{
    const QFontMetricsF metrics(tagFont());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text))) + 2 * horizontalPadding,
            static_cast<int>(std::ceil(metrics.height())) + 2 * Roles::tagVerticalInset};
}

QSize DBTagLabel::sizeHint() const
{
    return sizeFor(text_, horizontalPadding_);
}

namespace {

// Sets font and pen itself, because the painter may belong to a list row that last drew in another
// font and colour.
void paintTagText(QPainter &painter, const QRectF &rect, const QString &text, const QColor &tone)
{
    painter.setFont(tagFont());
    painter.setPen(tone);
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
}

} // namespace

// Draws a tag without a widget, in the box that sizeFor gives. The shape goes first, since its
// tint would otherwise lie over the text, and save and restore hand the painter back with the
// caller's pen, brush, font and hints.
void DBTagLabel::paintAt(QPainter &painter, QPointF topLeft, const QString &text, const QColor &tone,
                         int horizontalPadding, Shape shape)
{
    const QRectF box(topLeft, QSizeF(sizeFor(text, horizontalPadding)));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    shape(painter, box, tone);
    paintTagText(painter, box, text, tone);
    painter.restore();
}

void DBTagLabel::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintShape(painter, QRectF(rect()));
    paintTagText(painter, QRectF(rect()), text_, tone_);
}

namespace {

QString tagText(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Half the height as radius makes the ends full half circles: a box 16 high gets a radius of 8.
void paintCapsule(QPainter &painter, const QRectF &rect, const QColor &tone)
{
    const qreal radius = rect.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(rect, radius, radius);
    painter.fillPath(capsule, vorn::vornOpacity(tone, Metrics::tintOpacity));
    // The border stays inside the shape: stroked on a rectangle inset by half its width.
    constexpr qreal line = Metrics::borderThin;
    // With a line of 1 the rectangle shrinks by 0.5 on each side, and the radius below is taken
    // from the smaller height so that border and fill stay concentric.
    const QRectF inner = rect.adjusted(line / 2, line / 2, -line / 2, -line / 2);
    painter.setPen(QPen(vorn::vornOpacity(tone, Metrics::tintEdge), line));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
}

void paintTintedRectangle(QPainter &painter, const QRectF &rect, const QColor &tone)
{
    QPainterPath shape;
    shape.addRoundedRect(rect, Metrics::radiusSmall, Metrics::radiusSmall);
    painter.fillPath(shape, vorn::vornOpacity(tone, Metrics::tintOpacity));
}

} // namespace

DBEnvironmentBadge::DBEnvironmentBadge(EnvironmentTag environment, QWidget *parent)
    : DBTagLabel(tagText(shortBadge(environment)), toneOf(environment), Roles::capsuleHorizontalInset, parent),
      environment_(environment)
{
    setObjectName("environmentBadge");
}

// The widget and the static paint both take their colour from here, so a badge looks alike in a
// form and in a list row.
QColor DBEnvironmentBadge::toneOf(EnvironmentTag environment)
{
    switch (environment) {
    case EnvironmentTag::local: return vorn::VornGlassTokens::success();
    case EnvironmentTag::staging: return vorn::VornGlassTokens::warning();
    case EnvironmentTag::production: return vorn::VornGlassTokens::danger();
    }
    return vorn::VornGlassTokens::textSecondary();
}

QSize DBEnvironmentBadge::sizeFor(EnvironmentTag environment)
{
    return DBTagLabel::sizeFor(tagText(shortBadge(environment)), Roles::capsuleHorizontalInset);
}

void DBEnvironmentBadge::paint(QPainter &painter, QPointF topLeft, EnvironmentTag environment)
{
    paintAt(painter, topLeft, tagText(shortBadge(environment)), toneOf(environment), Roles::capsuleHorizontalInset,
            paintCapsule);
}

// Has to use the same shape function that paint() hands to paintAt, or the widget and the painted
// badge would differ.
void DBEnvironmentBadge::paintShape(QPainter &painter, const QRectF &rect) const
{
    paintCapsule(painter, rect, tone());
}

DBEnginePill::DBEnginePill(DatabaseEngine engine, QWidget *parent)
    : DBTagLabel(tagText(shortTag(engine)), DBVisualStyle::color(engine), Roles::pillHorizontalInset, parent),
      engine_(engine)
{
    setObjectName("enginePill");
}

QSize DBEnginePill::sizeFor(DatabaseEngine engine)
{
    return DBTagLabel::sizeFor(tagText(shortTag(engine)), Roles::pillHorizontalInset);
}

// The height comes from the font and the vertical inset, not from the text, so any engine can
// stand in for all of them.
int DBEnginePill::height()
{
    return sizeFor(DatabaseEngine::sqlite).height();
}

void DBEnginePill::paint(QPainter &painter, QPointF topLeft, DatabaseEngine engine)
{
    paintAt(painter, topLeft, tagText(shortTag(engine)), DBVisualStyle::color(engine), Roles::pillHorizontalInset,
            paintTintedRectangle);
}

void DBEnginePill::paintShape(QPainter &painter, const QRectF &rect) const
{
    paintTintedRectangle(painter, rect, tone());
}

} // namespace vorndb
