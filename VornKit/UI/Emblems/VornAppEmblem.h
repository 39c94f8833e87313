#pragma once

#include "VornKit/Identity/VornAppIdentity.h"

#include <QImage>
#include <QWidget>

namespace vorn {

// A program's emblem at a fixed size in points, drawn from a bitmap of as many pixels as the screen
// it is on gives those points. As a template it is tinted in the palette's text colour.
class VornAppEmblem : public QWidget {
    Q_OBJECT
public:
    VornAppEmblem(VornAppIdentity app, double size, bool asTemplate = false, QWidget *parent = nullptr);

    VornAppIdentity app() const { return app_; }
    double pointSize() const { return size_; }
    bool asTemplate() const { return asTemplate_; }
    // The image the emblem is drawn from on its screen (untinted).
    QImage image() const;

    // The device pixels a point takes where `painter` draws: the screen's pixel ratio on screen, the
    // target's in a grab or print, times any scale the painter was given.
    static double pixelsPerPoint(const QPainter &painter);
    // Draws an emblem image smoothly into `target`, tinted in `tint` when one is given.
    static void paintImage(QPainter &painter, const QRectF &target, const QImage &image, const QColor &tint = {});

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VornAppIdentity app_;
    double size_;
    bool asTemplate_;
};

} // namespace vorn
