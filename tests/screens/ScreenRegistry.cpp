#include "ScreenRegistry.h"

#include "support/gui/GuiTestHelpers.h"

#include <QApplication>
#include <QLayout>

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

QImage renderScreen(const ScreenState &state)
{
    const auto widget = state.build();
    if (!widget) {
        return {};
    }
    widget->setFixedSize(state.size);
    if (!vorn::test::showAndWait(*widget)) {
        return {};
    }
    if (widget->layout() != nullptr) {
        widget->layout()->activate();
    }
    QApplication::processEvents();
    return vorn::test::grabImage(widget.get());
}

} // namespace vorn::screens
