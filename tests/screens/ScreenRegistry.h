#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorn::screens {

// One registered screen state: a name (the image's file name), a fixed size in design points and
// a builder that makes the top-level widget from fixture data alone (no server, no clock).
struct ScreenState {
    std::string name;
    QSize size;
    std::function<std::unique_ptr<QWidget>()> build;
};

// Every state, sorted by name; a name registered twice is a programming error and aborts.
const std::vector<ScreenState> &screenStates();

// Registers states when the program starts. Each gallery or view keeps its states in a file of
// its own in this folder with one of these at namespace scope:
//   const vorn::screens::ScreenRegistrar registrar{{{"kit-card", {320, 180}, [] { ... }}}};
class ScreenRegistrar {
public:
    explicit ScreenRegistrar(std::vector<ScreenState> states);
};

// What a state builds when its picture is a window something else makes and owns, as the studio's
// window controller owns its window: the host is never shown, it keeps the owners alive and names
// the window to draw.
class ScreenHost : public QWidget {
public:
    virtual QWidget *subject() const = 0;
    // A window-modal sheet up over the subject, drawn centred on it as the desktop places it; none by default.
    virtual QWidget *sheet() const { return nullptr; }
    // Whether what the shown window started on its workers (refreshes on showing) has ended; the picture
    // waits for it, ten seconds at the most.
    virtual bool settled() const { return true; }
};

// Builds the state at its size, shows it offscreen and draws it; `inspect` sees each drawn top-level
// widget (the subject, then a sheet over it, then a pop-up menu open over it) before it goes. Needs the GUI
// application.
QImage renderScreen(const ScreenState &state, const std::function<void(QWidget &)> &inspect = {});

// Pairs of visible texts drawn over each other: labels and buttons with a text whose rectangles,
// in the window's coordinates, intersect (a label inside a button is part of it, not over it).
// Each pair reads "first" / "second" with the texts.
std::vector<std::string> overlappingTexts(const QWidget &window);
// Visible texts not shown whole: a label given fewer lines than its text wraps to, or a single line shorter
// than its text (a label that elides by design, with an ignored width, may be shorter), a text lower than
// one line, or a text box reaching outside a widget that holds it. What a scrolling view cuts off is left
// out: it can be scrolled to.
std::vector<std::string> clippedTexts(const QWidget &window);

} // namespace vorn::screens
