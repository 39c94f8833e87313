#pragma once

#include "VornKit/UI/Emblems/VornProductPalette.h"

#include <QWidget>

class QPainter;

namespace vorn {

// The full-window ground: the palette's gradient from the top-left to the bottom-right corner,
// under a soft white glow from the top-left corner. Children are laid out on it as usual.
class VornGroundBackground : public QWidget {
public:
    explicit VornGroundBackground(VornProductPalette palette, QWidget *parent = nullptr);

    // Named apart from QWidget's palette, which keeps its meaning.
    VornProductPalette productPalette() const { return palette_; }
    void setProductPalette(VornProductPalette palette);

    static void paintGround(QPainter &painter, const QRectF &rect, VornProductPalette palette);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VornProductPalette palette_;
};

} // namespace vorn
