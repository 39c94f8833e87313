/*
 * Shows either a program's emblem bitmap or the suite mark drawn as vectors. The style packs both
 * choices into one byte, which kind() and identity() decode. Painting asks emblemImage() for a
 * bitmap first, and a null image is the signal to draw the suite mark instead. The geometry is
 * kept in its own 64-unit box and scaled only while drawing, so one set of points serves every
 * size.
 */
#include "VornKit/UI/Emblems/VornBrandMark.h"

#include "VornKit/UI/Emblems/VornAppEmblem.h"
#include "VornKit/UI/Emblems/VornEmblemRenderer.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vorn {

VornBrandMarkStyle::Kind VornBrandMarkStyle::kind() const
{
    // The two special values lie just past the identities' cases, so whatever matches neither is
    // taken as an identity.
    if (value_ == currentAppValue) {
        return Kind::currentApp;
    }
    return value_ == halvanSuiteValue ? Kind::halvanSuite : Kind::app;
}

std::optional<VornAppIdentity> VornBrandMarkStyle::identity() const
{
    // The cast below is valid only for an app style; the two special values are not identities.
    if (kind() != Kind::app) {
        return std::nullopt;
    }
    return VornAppIdentity(static_cast<VornAppIdentity::Value>(value_));
}

const std::vector<QPointF> &VornBrandMarkGeometry::topRightPiece()
{
    // The outline is listed corner by corner in drawing order; the closing edge is added when the
    // path is built.
    static const std::vector<QPointF> points{{31.95, 3.93},  {46.21, 12.7},  {46.21, 28.72}, {60.73, 37.39},
                                             {49.34, 43.59}, {34.02, 34.57}, {34.07, 18.85}, {20.96, 10.63}};
    return points;
}

const std::vector<QPointF> &VornBrandMarkGeometry::leftPiece()
{
    static const std::vector<QPointF> points{{17.69, 12.39}, {29.83, 19.8},  {29.83, 34.67}, {13.65, 44.25},
                                             {13.71, 59.01}, {1.81, 51.66},  {1.86, 38.05},  {17.69, 28.47}};
    return points;
}

const std::vector<QPointF> &VornBrandMarkGeometry::bottomRightPiece()
{
    static const std::vector<QPointF> points{{31.95, 38.1},  {48.48, 47.98}, {62.19, 40.27}, {62.19, 51.66},
                                             {48.08, 60.07}, {31.9, 50.8},   {16.28, 59.62}, {16.33, 47.27}};
    return points;
}

const std::array<std::vector<QPointF>, 3> &VornBrandMarkGeometry::allPieces()
{
    // Copies the three lists on first use, so the order here is the order in which the pieces are
    // painted.
    static const std::array<std::vector<QPointF>, 3> pieces{topRightPiece(), leftPiece(), bottomRightPiece()};
    return pieces;
}

VornBrandMark::VornBrandMark(double size, VornBrandMarkStyle style, QWidget *parent)
    : QWidget(parent), size_(size), style_(style)
{
    // Rounded to a whole side, with negative sizes brought to 0; size_ itself is kept as given.
    const int side = static_cast<int>(std::lround(std::max(size, 0.0)));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
}

std::optional<VornAppIdentity> VornBrandMark::shownIdentity() const
{
    switch (style_.kind()) {
    case VornBrandMarkStyle::Kind::app: return style_.identity();
    // Looked up on each call rather than stored, so the mark follows whatever current() returns at
    // that moment.
    case VornBrandMarkStyle::Kind::currentApp: return VornAppIdentity::current();
    case VornBrandMarkStyle::Kind::halvanSuite: return std::nullopt;
    }
    return std::nullopt;
}

QImage VornBrandMark::emblemImage() const
{
    return emblemImage(devicePixelRatioF());
}

QImage VornBrandMark::emblemImage(double scale) const
{
    const auto identity = shownIdentity();
    return identity ? VornEmblemRenderer::image(*identity, size_, scale, false) : QImage();
}

void VornBrandMark::drawSuiteMark(QPainter &painter, double width, double height)
{
    // Both gradients span the whole canvas, not a single piece, so the light runs on unbroken from
    // one piece to the next.
    QLinearGradient shading(0, 0, width, height);
    shading.setColorAt(0, Qt::white);
    shading.setColorAt(0.55, QColor(238, 241, 246));
    shading.setColorAt(1, QColor(195, 202, 216));
    // Runs from bottom left to top right and is transparent up to 0.3 and from 0.7 on, which
    // leaves a soft band across the middle.
    QLinearGradient gloss(0, height, width, 0);
    gloss.setColorAt(0.3, QColor::fromRgbF(1, 1, 1, 0));
    gloss.setColorAt(0.5, QColor::fromRgbF(1, 1, 1, 0.55F));
    gloss.setColorAt(0.7, QColor::fromRgbF(1, 1, 1, 0));

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Each axis scales on its own: at a width of 32 the factor is 0.5, and x = 31.95 lands at
    // 15.975. A canvas that is not square stretches the mark.
    const double sx = width / VornBrandMarkGeometry::viewBoxSize;
    const double sy = height / VornBrandMarkGeometry::viewBoxSize;
    for (const auto &piece : VornBrandMarkGeometry::allPieces()) {
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        for (std::size_t i = 0; i < piece.size(); ++i) {
            const QPointF point(piece[i].x() * sx, piece[i].y() * sy);
            if (i == 0) {
                path.moveTo(point);
            } else {
                path.lineTo(point);
            }
        }
        path.closeSubpath();
        painter.fillPath(path, shading);
        // The gloss is translucent and must come after the shading it brightens.
        painter.fillPath(path, gloss);
    }
    painter.restore();
}

QImage VornBrandMark::suiteMarkImage(int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before the pieces are drawn.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawSuiteMark(painter, pixels, pixels);
    return image;
}

void VornBrandMark::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    const QRectF target((width() - size_) / 2, (height() - size_) / 2, size_, size_);
    const QImage emblem = emblemImage(VornAppEmblem::pixelsPerPoint(painter));
    if (!emblem.isNull()) {
        VornAppEmblem::paintImage(painter, target, emblem);
        return;
    }
    // drawSuiteMark() draws from the origin, so the painter is moved to the centred target first.
    // The painter ends with this function, so the shift needs no undoing.
    painter.translate(target.topLeft());
    drawSuiteMark(painter, size_, size_);
}

} // namespace vorn
