#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>

#include <span>
#include <string_view>

namespace vorn {

// A symbol of the design: its name, the freedesktop icon a theme may provide, and the shape the
// kit bundles so the symbol never draws blank without an icon theme.
struct VornSymbol {
    std::string_view name;
    std::string_view freedesktopName;
    std::string_view bundledShape; // a Qt resource path
};

// Every symbol the kit maps, in a fixed order.
std::span<const VornSymbol> vornSymbols();
const VornSymbol *vornSymbol(std::string_view name);

// The theme's icon for the symbol, the bundled shape when the theme has none; null for an
// unknown name.
QIcon vornSymbolIcon(std::string_view name);

// A symbol the design colours: the bundled shape used as a mask over `color`, so a theme's own
// colours never replace the design's. Null for an unknown name.
QPixmap vornSymbolPixmap(std::string_view name, QSize size, const QColor &color, qreal devicePixelRatio = 1.0);

} // namespace vorn
