#include "VornDB/App/VornDBMain.h"

#include "VornDB/App/StudioInstanceService.h"
#include "VornDB/App/TerminationSignals.h"
#include "VornDB/App/VornDBAppDelegate.h"
#include "VornKit/Foundation/VornExecutor.h"
#include "VornKit/Platform/ProgramInfo.h"
#include "VornKit/UI/Desktop/VornQtMainThreadPoster.h"
#include "VornKit/UI/Desktop/VornQtMessageFilter.h"
#include "VornKit/UI/Glass/VornGlassStyle.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace vorndb {

int VornDBMain::main(int argc, char **argv)
{
    vorn::ProgramInfo::setName("VornDB");
    vorn::ProgramInfo::setDisplayName("VornDB");
    vorn::ProgramInfo::setDesktopFileId("com.halvanon.vorndb");
    vorn::vornInstallQtMessageFilter(); // before the first font is matched
    QApplication application(argc, argv);
    vorn::vornApplyGlassStyle(); // the same look as the tests and screens, on every desktop theme
    vorn::vornInstallQtMainThreadPoster(); // the credits and catalog stores report on the GUI thread
    QApplication::setApplicationName("VornDB");
    // No display name: Qt would append it to every window title, and the title already names the program.
    QGuiApplication::setDesktopFileName(QString::fromStdString(vorn::ProgramInfo::desktopFileId()));
    QApplication::setQuitOnLastWindowClosed(false); // the window hides into the tray; Quit ends the program

    // Before any store or window: a later start hands its files to the first studio and ends.
    const QStringList uris = StudioInstanceService::urisForArguments(application.arguments().mid(1));
    StudioInstanceService instance;
    if (instance.claim(QDBusConnection::sessionBus()) == StudioInstanceService::Claim::taken) {
        if (StudioInstanceService::forward(QDBusConnection::sessionBus(), uris) ==
            StudioInstanceService::Forward::delivered) {
            return 0;
        }
        std::fputs("VornDB: the running studio did not answer\n", stderr);
        return 1;
    }

    TerminationSignals terminationSignals;
    // The saved settings and defaults are read on a worker: the window does not wait for the disk.
    auto delegate = std::make_unique<VornDBAppDelegate>(SettingsRead::onWorker);
    QObject::connect(&terminationSignals, &TerminationSignals::received, delegate.get(),
                     [&delegate] { delegate->quit(); });
    QObject::connect(&instance, &StudioInstanceService::openRequested, delegate.get(),
                     [&delegate](const QStringList &handed) { delegate->openURIs(handed); });
    QObject::connect(&instance, &StudioInstanceService::activateRequested, delegate.get(),
                     [&delegate] { delegate->openStudioWindow(); });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, delegate.get(),
                     [&delegate] { delegate->applicationWillTerminate(); });
    delegate->applicationDidFinishLaunching();
    if (!uris.isEmpty()) { // the first start's own files are an Open after launch
        QTimer::singleShot(0, delegate.get(), [&delegate, uris] { delegate->openURIs(uris); });
    }
    const int status = QApplication::exec();
    // Work still running may reach the view model: it is stopped, or waited for, before that goes. What
    // outlasts the wait keeps the objects it may reach.
    if (!vorn::VornExecutor::shared().shutdown().clean) {
        (void)delegate.release();
        return status;
    }
    delegate.reset();
    return status;
}

} // namespace vorndb
