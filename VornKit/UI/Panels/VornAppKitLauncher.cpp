/*
 * Holds the delegate and a pointer to the menu controller in function statics while run sits in
 * the event loop, so the two accessors can reach them.
 */
#include "VornKit/UI/Panels/VornAppKitLauncher.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>

namespace vorn {

namespace {

std::unique_ptr<QObject> &strongDelegate()
{
    static std::unique_ptr<QObject> held;
    return held;
}

QPointer<VornAppMenuController> &strongMenuController()
{
    static QPointer<VornAppMenuController> held; // the window owns it
    return held;
}

} // namespace

int VornAppKitLauncher::run(std::unique_ptr<QObject> delegate, QMainWindow &window,
                            VornAppMenuController::Configuration configuration)
{
    strongDelegate() = std::move(delegate);
    strongMenuController() = new VornAppMenuController(&window, std::move(configuration));
    const int status = QApplication::exec();
    // Cleared before the delegate, so a delegate's destructor finds no menu controller; the
    // controller itself lives on with the window.
    strongMenuController() = nullptr;
    strongDelegate().reset();
    return status;
}

QObject *VornAppKitLauncher::delegate()
{
    return strongDelegate().get();
}

VornAppMenuController *VornAppKitLauncher::menuController()
{
    return strongMenuController();
}

} // namespace vorn
