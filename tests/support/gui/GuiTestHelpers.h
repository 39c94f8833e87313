#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <string>

class QAbstractButton;
class QLabel;

namespace vorn::test {

// The widget of that object name at or below `root` (root included); null when there is none.
template <typename Widget = QWidget> Widget *findWidget(QWidget *root, const QString &objectName)
{
    if (auto *self = qobject_cast<Widget *>(root); self != nullptr && root->objectName() == objectName) {
        return self;
    }
    return root->findChild<Widget *>(objectName);
}

// The first button, label or line edit at or below `root` showing exactly `text` (a button's
// mnemonic "&" is ignored); null when there is none.
QWidget *findByText(QWidget *root, const QString &text);
QAbstractButton *findButton(QWidget *root, const QString &text);

// Shows a top-level widget and waits until the platform has exposed it.
bool showAndWait(QWidget &window);

// Clicks the left button at `at` (the centre when not given; QTest also reads (0, 0) as the centre).
void click(QWidget *widget, QPoint at = {-1, -1});
// Types `text` into the widget key by key, giving it the focus first. Characters beyond ASCII are
// sent as the text of a key event, as an input method would.
void type(QWidget *widget, const QString &text);
// Drags files (as text/uri-list) onto the widget at its centre and drops them there. True when
// the widget accepted the drop.
bool dropFiles(QWidget *widget, const QStringList &paths);

// The widget as drawn, in ARGB32 at its device pixel ratio.
QImage grabImage(QWidget *widget);
// How many rows of the accents over the capitals of `accented` the label cuts off where it stands: how much
// higher a label with room to spare above draws it than `plain`, less how much higher this one does. The
// label shows its own text again after.
int accentRowsCutOff(QLabel *label, const QString &accented, const QString &plain);
// Empty when the image shows something; otherwise what is wrong with it ("null image", "empty
// image", "one colour").
std::string imageProblem(const QImage &image);

// The contrast ratio of two opaque colours by relative luminance: 1 (same) to 21 (black on white).
double contrastRatio(const QColor &first, const QColor &second);
// How readable text drawn on one ground is: the ground is the image's most common colour, the text
// the colour that stands out most from it; their contrast ratio (1 for an image of one colour).
double textContrast(const QImage &image);
// The image's most common colour.
QColor dominantColor(const QImage &image);

} // namespace vorn::test
