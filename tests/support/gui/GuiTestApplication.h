#pragma once

class QApplication;

namespace vorn::test {

// The one QApplication of a GUI test process, made on first call: the offscreen platform (unless
// the process chose another), the program's glass style and palette, DejaVu fonts, the C locale and no icon theme, so
// symbols come from the kit's bundled shapes and images look alike on every machine.
QApplication &guiApplication();

} // namespace vorn::test
