/*
 * Sends the window manager a request to add or remove the window's skip-taskbar state.
 */
#include "VornDB/App/TaskBarPresence.h"

#include <QGuiApplication>
#include <QWidget>

// After Qt: Xlib's macros would rename Qt's own words.
#include <X11/Xlib.h>

namespace vorndb {

void setListedInTaskBar(QWidget &window, bool listed)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // The request concerns a mapped window, so for a hidden one nothing is sent and the caller has
    // to ask again after showing it.
    if (x11 == nullptr || x11->display() == nullptr || !window.isVisible()) {
        return;
    }
    Display *display = x11->display();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<::Window>(window.winId());
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = listed ? 0 : 1; // remove, add
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False));
    event.xclient.data.l[3] = 1; // asked by a normal program
    // Window managers listen on the root window with these masks, so the event goes there, naming
    // the window inside.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

} // namespace vorndb
