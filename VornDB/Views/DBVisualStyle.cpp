#include "VornDB/Views/DBVisualStyle.h"

#include "VornKit/UI/VornGlassTokens.h"
#include "VornKit/UI/VornProductPalette.h"
#include "VornKit/UI/VornTextStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <string>

namespace vorndb {

namespace {

constexpr int verticalPadding = 2;

QFont tagFont()
{
    return vorn::vornMonospacedFont(9.5, QFont::Bold);
}

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

} // namespace

const QColor &DBVisualStyle::accent()
{
    static const QColor accent = vorn::VornProductPalette(vorn::VornProductPalette::deepIndigo).accentColor();
    return accent;
}

QColor DBVisualStyle::color(DatabaseEngine engine)
{
    switch (engine) {
    case DatabaseEngine::sqlite: return {124, 164, 255};
    case DatabaseEngine::postgresql: return {92, 196, 255};
    case DatabaseEngine::mysql: return {255, 169, 92};
    case DatabaseEngine::redis: return {255, 107, 157};
    case DatabaseEngine::duckdb: return {255, 224, 102};
    }
    return vorn::VornGlassTokens::textSecondary();
}

QColor DBVisualStyle::color(std::string_view redisType)
{
    // Lower-cased only: a type with blanks around it is no known type.
    std::string lower(redisType);
    for (char &c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (lower == "string") {
        return {71, 230, 193};
    }
    if (lower == "hash") {
        return {124, 164, 255};
    }
    if (lower == "list") {
        return {255, 169, 92};
    }
    if (lower == "set") {
        return {244, 114, 208};
    }
    if (lower == "zset") {
        return {169, 139, 255};
    }
    return vorn::VornGlassTokens::textSecondary();
}

DBTagLabel::DBTagLabel(QString text, QColor tone, QWidget *parent)
    : QWidget(parent), text_(std::move(text)), tone_(std::move(tone))
{
    setFont(tagFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text_);
}

QSize DBTagLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))) + 2 * horizontalPadding(),
            static_cast<int>(std::ceil(metrics.height())) + 2 * verticalPadding};
}

void DBTagLabel::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintShape(painter, QRectF(rect()));
    painter.setFont(font());
    painter.setPen(tone_);
    painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, text_);
}

DBEnvironmentBadge::DBEnvironmentBadge(EnvironmentTag environment, QWidget *parent)
    : DBTagLabel(QString::fromUtf8(shortBadge(environment).data(), static_cast<qsizetype>(shortBadge(environment).size())),
                 toneOf(environment), parent),
      environment_(environment)
{
    setObjectName("environmentBadge");
}

QColor DBEnvironmentBadge::toneOf(EnvironmentTag environment)
{
    switch (environment) {
    case EnvironmentTag::local: return vorn::VornGlassTokens::success();
    case EnvironmentTag::staging: return vorn::VornGlassTokens::warning();
    case EnvironmentTag::production: return vorn::VornGlassTokens::danger();
    }
    return vorn::VornGlassTokens::textSecondary();
}

void DBEnvironmentBadge::paintShape(QPainter &painter, const QRectF &rect) const
{
    const qreal radius = rect.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(rect, radius, radius);
    painter.fillPath(capsule, withOpacity(tone(), 0.16));
    // The border stays inside the shape: stroked on a rectangle inset by half its width.
    constexpr qreal line = 0.8;
    const QRectF inner = rect.adjusted(line / 2, line / 2, -line / 2, -line / 2);
    painter.setPen(QPen(withOpacity(tone(), 0.45), line));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
}

DBEnginePill::DBEnginePill(DatabaseEngine engine, QWidget *parent)
    : DBTagLabel(QString::fromUtf8(shortTag(engine).data(), static_cast<qsizetype>(shortTag(engine).size())),
                 DBVisualStyle::color(engine), parent),
      engine_(engine)
{
    setObjectName("enginePill");
}

void DBEnginePill::paintShape(QPainter &painter, const QRectF &rect) const
{
    QPainterPath shape;
    shape.addRoundedRect(rect, 4, 4);
    painter.fillPath(shape, withOpacity(tone(), 0.14));
}

} // namespace vorndb
