#pragma once

#include <QPalette>

namespace vorn {

// The dark glass look as a Qt palette: opaque colours made from the glass tokens over the deep ground,
// so what Qt draws by itself (menus, the menu bar, combo pop-ups, spin boxes, scroll bars, tool tips)
// matches what the kit paints, with readable text in every role.
QPalette vornGlassPalette();

// Puts the whole program in the glass look, whatever the desktop's theme: the Fusion style and the
// palette above, tool tips included. The program, its GUI tests and its screens all call this one,
// once the QApplication exists.
void vornApplyGlassStyle();

} // namespace vorn
