#pragma once

#include <QImage>
#include <QSize>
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

// Builds the state at its size, shows it offscreen and draws it. Needs the GUI application.
QImage renderScreen(const ScreenState &state);

} // namespace vorn::screens
