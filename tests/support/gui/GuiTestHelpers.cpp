/*
 * Lets GUI tests find widgets by the text they show, send them mouse, key and drop events, and
 * judge the pictures they paint. Searches look at the root first and then at its descendants.
 * Image checks convert to a 32-bit format before reading rows as QRgb values, and the contrast
 * measures build on one another: the most frequent colour is taken as the background, and the
 * other pixels are compared with it by luminance. The accent check renders a label twice over, in
 * its own size and with extra room.
 */
#include "support/gui/GuiTestHelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <cmath>
#include <map>

namespace vorn::test {

namespace {

// Doubled ampersands stand for a literal one, so they are parked as \x01 while the single markers
// go. "Save && &Quit" becomes "Save \x01 &Quit", then "Save \x01 Quit", and finally "Save & Quit".
QString withoutMnemonic(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

// Only button texts lose their mnemonic markers; labels and line edits must match character for
// character. Other widget types never match.
bool shows(QWidget *widget, const QString &text)
{
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        return withoutMnemonic(button->text()) == text;
    }
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        return label->text() == text;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        return edit->text() == text;
    }
    return false;
}

} // namespace

QWidget *findByText(QWidget *root, const QString &text)
{
    if (shows(root, text)) {
        return root;
    }
    // The search is recursive and includes hidden widgets, so with duplicate texts the first one
    // found wins, visible or not.
    for (auto *child : root->findChildren<QWidget *>()) {
        if (shows(child, text)) {
            return child;
        }
    }
    return nullptr;
}

QAbstractButton *findButton(QWidget *root, const QString &text)
{
    if (auto *button = qobject_cast<QAbstractButton *>(root); button != nullptr && shows(button, text)) {
        return button;
    }
    for (auto *button : root->findChildren<QAbstractButton *>()) {
        if (shows(button, text)) {
            return button;
        }
    }
    return nullptr;
}

bool showAndWait(QWidget &window)
{
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

// The point (-1, -1) stands for the centre of the widget; any other is taken in the widget's own
// coordinates.
void click(QWidget *widget, QPoint at)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at == QPoint(-1, -1) ? widget->rect().center() : at);
}

void type(QWidget *widget, const QString &text)
{
    widget->setFocus(Qt::OtherFocusReason);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x80) {
            QTest::keyClick(widget, static_cast<char>(c.unicode()));
            continue;
        }
        // A character beyond the 16-bit range takes two units and must arrive as one event. For
        // U+1F600 both units are sent together and i moves on by two; a high surrogate at the very
        // end is sent alone.
        const bool pair = c.isHighSurrogate() && i + 1 < text.size();
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text.mid(i, pair ? 2 : 1), Qt::NoModifier);
        i += pair ? 1 : 0;
    }
}

// Plays the sequence a real drag produces: enter, move, drop. A refusal at either of the first two
// ends it with false, as a widget that declines the drag would not get the drop. The events point
// at the mime data on the stack, which works because sendEvent returns only after delivery.
bool dropFiles(QWidget *widget, const QStringList &paths)
{
    QList<QUrl> urls;
    for (const auto &path : paths) {
        urls.append(QUrl::fromLocalFile(path));
    }
    QMimeData data;
    data.setUrls(urls); // text/uri-list
    const QPoint at = widget->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    if (!enter.isAccepted()) {
        return false;
    }
    QDragMoveEvent move(at, enter.possibleActions(), &data, Qt::LeftButton, Qt::NoModifier);
    // Each event carries on the action the widget settled on in the one before.
    move.setDropAction(enter.dropAction());
    QApplication::sendEvent(widget, &move);
    if (!move.isAccepted()) {
        return false;
    }
    QDropEvent drop(QPointF(at), move.possibleActions(), &data, Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(move.dropAction());
    QApplication::sendEvent(widget, &drop);
    return drop.isAccepted();
}

QImage grabImage(QWidget *widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

namespace {

// The first row from the top holding a pixel that is not wholly transparent; the height when none does.
int firstInkedRow(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                return y;
            }
        }
    }
    return image.height();
}

// How many rows higher `label` draws `accented` than `plain`.
int accentRise(QLabel *label, const QString &accented, const QString &plain)
{
    // The label is left showing the accented text; the caller has to restore its own.
    label->setText(plain);
    const int plainTop = firstInkedRow(grabImage(label));
    label->setText(accented);
    return plainTop - firstInkedRow(grabImage(label));
}

} // namespace

// Compares how far the accent rises in the label with how far it rises when there is room. If
// plain text starts at row 6 and the accent needs 7 rows more, the roomy copy goes from row 14 to
// 7, a rise of 7, while the label stops at row 0, a rise of 6: one row is cut off. At most the
// spare rows can be detected beyond the label's top.
int accentRowsCutOff(QLabel *label, const QString &accented, const QString &plain)
{
    constexpr int spare = 8;
    // The same label but taller by `spare` rows on top: its text sits where the label's does, only lower.
    QLabel roomy(label->parentWidget()); // made after its parent was shown, it stays hidden
    // Keeps unpainted pixels transparent, which firstInkedRow relies on to find the text.
    roomy.setAttribute(Qt::WA_TranslucentBackground);
    roomy.setFont(label->font());
    roomy.setPalette(label->palette());
    roomy.setAlignment(label->alignment());
    roomy.setIndent(label->indent());
    roomy.setMargin(label->margin());
    const QMargins margins = label->contentsMargins();
    // The top margin grows by as much as the height, so the area for the text keeps its size and
    // vertical alignment gives the same position within it.
    roomy.setContentsMargins(margins.left(), margins.top() + spare, margins.right(), margins.bottom());
    roomy.resize(label->width(), label->height() + spare);
    const QString shown = label->text();
    const int cut = accentRise(&roomy, accented, plain) - accentRise(label, accented, plain);
    label->setText(shown);
    return cut;
}

// An empty result means the image has at least two different pixels. Pixels that differ only in
// alpha count as different too.
std::string imageProblem(const QImage &image)
{
    if (image.isNull()) {
        return "null image";
    }
    if (image.width() == 0 || image.height() == 0) {
        return "empty image";
    }
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb first = pixels.pixel(0, 0);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            if (line[x] != first) {
                return {};
            }
        }
    }
    return "one colour";
}

namespace {

// Relative luminance as WCAG defines it: the sRGB channels are made linear before weighting,
// giving 0 for black and 1 for white.
double luminance(const QColor &color)
{
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

} // namespace

// The order of the colours does not matter. Black and white give 1.05 / 0.05 = 21, equal colours
// give 1.
double contrastRatio(const QColor &first, const QColor &second)
{
    const double a = luminance(first);
    const double b = luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor dominantColor(const QImage &image)
{
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, int> counts;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            ++counts[line[x]];
        }
    }
    QRgb most = 0;
    int best = -1;
    // The map is sorted by colour value and only a higher count replaces the leader, so a tie goes
    // to the lower value. An image without pixels yields black.
    for (const auto &[rgb, count] : counts) {
        if (count > best) {
            most = rgb;
            best = count;
        }
    }
    return QColor::fromRgb(most);
}

// Takes the strongest contrast of any pixel, since smoothed glyph edges are blends nearer the
// background than the text colour itself. A single stray pixel can therefore decide the result,
// and a plain image gives 1.
double textContrast(const QImage &image)
{
    const QColor ground = dominantColor(image);
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    double best = 1;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            best = std::max(best, contrastRatio(ground, QColor::fromRgb(line[x])));
        }
    }
    return best;
}

} // namespace vorn::test
