/*
 * Paints an emblem bitmap requested at the painter's real pixel density, so it stays sharp on
 * scaled screens and in grabs. paintEvent() works out the density and the target, and the static
 * helpers hold the steps another widget can share.
 */
#include "VornKit/UI/Emblems/VornAppEmblem.h"

#include "VornKit/UI/Emblems/VornEmblemRenderer.h"

#include <QPainter>

#include <cmath>

namespace vorn {

VornAppEmblem::VornAppEmblem(VornAppIdentity app, double size, bool asTemplate, QWidget *parent)
    : QWidget(parent), app_(app), size_(size), asTemplate_(asTemplate)
{
    // The widget's side is whole while size_ keeps its fraction: 22.5 gives a side of 23, and a
    // negative size gives 0.
    const int side = static_cast<int>(std::lround(std::max(size, 0.0)));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
}

QImage VornAppEmblem::image() const
{
    return VornEmblemRenderer::image(app_, size_, devicePixelRatioF(), asTemplate_);
}

double VornAppEmblem::pixelsPerPoint(const QPainter &painter)
{
    const QTransform transform = painter.deviceTransform();
    // The lengths of the transform's two rows give the scale even under rotation: a quarter turn
    // at scale 2 has m11 = 0 and m12 = 2, still 2.
    return std::max(std::hypot(transform.m11(), transform.m12()), std::hypot(transform.m21(), transform.m22()));
}

void VornAppEmblem::paintImage(QPainter &painter, const QRectF &target, const QImage &image, const QColor &tint)
{
    if (image.isNull()) {
        return;
    }
    QImage shown = image;
    if (tint.isValid()) {
        shown = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter tinter(&shown);
        // SourceIn keeps the image's alpha and replaces its colour, so the fill takes the emblem's
        // shape.
        tinter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tinter.fillRect(QRectF(QPointF(0, 0), shown.deviceIndependentSize()), tint);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(target, shown);
    painter.restore();
}

void VornAppEmblem::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    // Centres the exact size in the rounded widget: 22.5 in 23 leaves 0.25 on each side.
    const QRectF target((width() - size_) / 2, (height() - size_) / 2, size_, size_);
    paintImage(painter, target, VornEmblemRenderer::image(app_, size_, pixelsPerPoint(painter), asTemplate_),
               asTemplate_ ? palette().color(QPalette::WindowText) : QColor());
}

} // namespace vorn
