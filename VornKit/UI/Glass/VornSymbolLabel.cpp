/*
 * Shows a symbol in a fixed square label and renders it again only when the symbol or colour
 * really changes.
 */
#include "VornKit/UI/Glass/VornSymbolLabel.h"

#include "VornKit/UI/Glass/VornSymbols.h"

namespace vorn {

VornSymbolLabel::VornSymbolLabel(const QString &symbol, int side, const QColor &color, QWidget *parent)
    : QLabel(parent), symbol_(symbol), color_(color), side_(side)
{
    setFixedSize(side_, side_);
    draw();
}

void VornSymbolLabel::setSymbol(const QString &symbol, const QColor &color)
{
    if (symbol == symbol_ && color == color_) {
        return;
    }
    symbol_ = symbol;
    color_ = color;
    draw();
}

// Reads the members, so they must be set first; the pixel ratio is the one at this call.
void VornSymbolLabel::draw()
{
    setPixmap(vornSymbolPixmap(symbol_.toStdString(), QSize(side_, side_), color_, devicePixelRatioF()));
}

} // namespace vorn
