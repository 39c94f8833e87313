#pragma once

// Small widget makers the feedback sheet and the version panel build their rows from; not kit interface.

#include <QBoxLayout>
#include <QColor>
#include <QFont>
#include <QString>

#include <functional>
#include <string>

class QLabel;
class QWidget;

namespace vorn {
class VornGlassButton;
}

namespace vorn::panelparts {

// A label in the font and colour given, showing its text as written (never as markup).
QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr);

// A bare widget holding a box layout with no margins.
QWidget *box(QBoxLayout::Direction direction, int spacing, QWidget *parent = nullptr);

// The layout of a widget `box` made.
QBoxLayout *boxLayout(QWidget *widget);

// A glass button named for tests, with a symbol when one is given, added at the end of `row` (a `box`);
// a click runs `act`.
VornGlassButton *rowButton(QWidget *row, const QString &text, const char *objectName, bool prominent,
                           const std::function<void()> &act, const QString &symbol = {});

} // namespace vorn::panelparts
