#pragma once

#include "VornKit/UI/Panels/VornAppMenuController.h"

#include <QObject>

#include <memory>

class QMainWindow;

namespace vorn {

// Starts a program in one call: keeps its delegate, puts the kit's menu bar on its main window and runs
// the event loop. A Linux menu bar belongs to a window, not to the application, so the window is given.
class VornAppKitLauncher {
public:
    VornAppKitLauncher() = delete;

    // Needs the QApplication; returns the event loop's exit status, after which the delegate is released.
    static int run(std::unique_ptr<QObject> delegate, QMainWindow &window,
                   VornAppMenuController::Configuration configuration);
    // What the running program was started with; none outside run.
    static QObject *delegate();
    static VornAppMenuController *menuController();
};

} // namespace vorn
