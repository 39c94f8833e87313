#include "ScreenRegistry.h"

#include "support/gui/GuiTestHelpers.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vorn::screens {

namespace {

std::vector<ScreenState> &registry()
{
    static std::vector<ScreenState> states;
    return states;
}

} // namespace

const std::vector<ScreenState> &screenStates()
{
    return registry();
}

ScreenRegistrar::ScreenRegistrar(std::vector<ScreenState> states)
{
    auto &all = registry();
    for (auto &state : states) {
        const auto same = [&](const ScreenState &other) { return other.name == state.name; };
        if (std::any_of(all.begin(), all.end(), same)) {
            std::fprintf(stderr, "screen state registered twice: %s\n", state.name.c_str());
            std::abort();
        }
        const auto at =
            std::lower_bound(all.begin(), all.end(), state.name,
                             [](const ScreenState &entry, const std::string &name) { return entry.name < name; });
        all.insert(at, std::move(state));
    }
}

namespace {

constexpr int sheetShade = 96; // of 255

} // namespace

QImage renderScreen(const ScreenState &state, const std::function<void(QWidget &)> &inspect)
{
    const auto built = state.build();
    if (!built) {
        return {};
    }
    const auto *host = dynamic_cast<const ScreenHost *>(built.get());
    QWidget *widget = host != nullptr ? host->subject() : built.get();
    if (widget == nullptr) {
        return {};
    }
    widget->setFixedSize(state.size);
    if (!vorn::test::showAndWait(*widget)) {
        return {};
    }
    if (host != nullptr) {
        QElapsedTimer waited;
        waited.start();
        while (!host->settled() && waited.elapsed() < 10000) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
    if (widget->layout() != nullptr) {
        widget->layout()->activate();
    }
    QApplication::processEvents();
    QImage image = vorn::test::grabImage(widget);
    if (inspect) {
        inspect(*widget);
    }
    QWidget *sheet = host != nullptr ? host->sheet() : nullptr;
    if (sheet != nullptr && sheet->isVisible()) {
        // An offscreen dialog has no place of its own; a desktop centres it on the window it belongs to.
        sheet->move(widget->geometry().center() - sheet->rect().center());
        if (sheet->layout() != nullptr) {
            sheet->layout()->activate();
        }
        QApplication::processEvents();
        const QImage drawn = vorn::test::grabImage(sheet);
        QPainter painter(&image);
        // The window behind a modal sheet is shaded, as the desktop shades it.
        painter.fillRect(image.rect(), QColor(0, 0, 0, sheetShade));
        painter.drawImage(sheet->geometry().topLeft() - widget->geometry().topLeft(), drawn);
        painter.end();
        if (inspect) {
            inspect(*sheet);
        }
    }
    // A pop-up the state opened (a menu) is drawn where it stands over the window, as the desktop draws it.
    QWidget *popup = QApplication::activePopupWidget();
    if (popup != nullptr && popup->isVisible() && popup->window() != widget) {
        const QImage drawn = vorn::test::grabImage(popup);
        QPainter painter(&image);
        painter.drawImage(popup->geometry().topLeft() - widget->geometry().topLeft(), drawn);
        painter.end();
        if (inspect) {
            inspect(*popup);
        }
    }
    return image;
}

namespace {

struct DrawnText {
    const QWidget *widget;
    QString text;
    QRect rect; // in the window's coordinates
};

QString drawnText(const QWidget &widget)
{
    if (const auto *label = qobject_cast<const QLabel *>(&widget)) {
        return label->text();
    }
    if (const auto *button = qobject_cast<const QAbstractButton *>(&widget)) {
        return button->text();
    }
    return {};
}

std::string describe(const DrawnText &text)
{
    const QString name = text.widget->objectName().isEmpty()
                             ? QString::fromLatin1(text.widget->metaObject()->className())
                             : text.widget->objectName();
    return QStringLiteral("%1 \"%2\" at %3,%4 %5x%6")
        .arg(name, text.text)
        .arg(text.rect.x())
        .arg(text.rect.y())
        .arg(text.rect.width())
        .arg(text.rect.height())
        .toStdString();
}

} // namespace

std::vector<std::string> overlappingTexts(const QWidget &window)
{
    std::vector<DrawnText> texts;
    for (const QWidget *widget : window.findChildren<QWidget *>()) {
        const QString text = drawnText(*widget);
        // Seen only when shown and not clipped away whole by the widgets it sits in; a sheet's texts are
        // its own window's, drawn over these.
        if (text.trimmed().isEmpty() || widget->window() != window.window() || !widget->isVisibleTo(&window) ||
            widget->visibleRegion().isEmpty()) {
            continue;
        }
        texts.push_back({widget, text, QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size())});
    }
    std::vector<std::string> overlaps;
    for (std::size_t first = 0; first < texts.size(); ++first) {
        for (std::size_t second = first + 1; second < texts.size(); ++second) {
            const auto &a = texts[first];
            const auto &b = texts[second];
            if (a.widget->isAncestorOf(b.widget) || b.widget->isAncestorOf(a.widget) || !a.rect.intersects(b.rect)) {
                continue;
            }
            overlaps.push_back(describe(a) + " / " + describe(b));
        }
    }
    return overlaps;
}

namespace {

// Whether `widget` sits in a scrolling view: what such a view cuts off is scrolled to, not hidden.
bool insideScrollArea(const QWidget &widget, const QWidget &window)
{
    for (const QWidget *parent = widget.parentWidget(); parent != nullptr && parent != &window;
         parent = parent->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea *>(parent) != nullptr) {
            return true;
        }
    }
    return false;
}

// The size a label needs to show all its text: every wrapped line, or the whole line unless it elides.
QSize neededSize(const QLabel &label, bool &elides)
{
    elides = label.sizePolicy().horizontalPolicy() == QSizePolicy::Ignored;
    if (label.wordWrap()) {
        return {label.width(), label.heightForWidth(label.width())};
    }
    return label.sizeHint();
}

} // namespace

std::vector<std::string> clippedTexts(const QWidget &window)
{
    std::vector<std::string> clipped;
    for (const QWidget *widget : window.findChildren<QWidget *>()) {
        const QString text = drawnText(*widget);
        if (text.trimmed().isEmpty() || widget->window() != window.window() || !widget->isVisibleTo(&window) ||
            insideScrollArea(*widget, window)) {
            continue;
        }
        const DrawnText drawn{widget, text, QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size())};
        // Cut by its own size: fewer lines than the text wraps to, or a line shorter than the text.
        const int lineHeight = widget->fontMetrics().height();
        bool cut = widget->height() < lineHeight;
        if (const auto *label = qobject_cast<const QLabel *>(widget); label != nullptr && label->pixmap().isNull()) {
            bool elides = false;
            const QSize needed = neededSize(*label, elides);
            cut = cut || label->height() < needed.height() || (!elides && label->width() < needed.width());
        }
        // Cut by what holds it: part of the text's box lies outside an enclosing widget.
        for (const QWidget *parent = widget->parentWidget(); !cut && parent != nullptr && parent != window.parentWidget();
             parent = parent->parentWidget()) {
            const QRect box(parent->mapTo(&window, QPoint(0, 0)), parent->size());
            cut = !box.contains(drawn.rect);
            if (parent == &window) {
                break;
            }
        }
        if (cut) {
            clipped.push_back(describe(drawn));
        }
    }
    return clipped;
}

} // namespace vorn::screens
