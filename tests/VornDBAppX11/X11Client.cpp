/*
 * Finds another process's windows by walking the server's window tree, and sends key presses to a
 * window. Windows are matched by the process number in their _NET_WM_PID property, which
 * cardinalProperty reads for both searches. One search stays among the root's own children and the
 * other tests what lies below them, so a window answers to just one of the two. The methods share
 * the connection that the constructor opens and use it without checking it, so isOpen must be true
 * before they are called.
 */
#include "X11Client.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace vorndb::test {

namespace {

Display *xDisplay(void *display)
{
    return static_cast<Display *>(display);
}

// Empty when the property is missing, has another type or is not a 32-bit item. For another type
// Xlib still reports success, but with a count of 0, which the check of count turns away.
std::optional<long> cardinalProperty(Display *display, Window window, Atom property)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) != Success ||
        data == nullptr) {
        return std::nullopt;
    }
    std::optional<long> value;
    if (format == 32 && count == 1) {
        // Xlib hands over format 32 items as C long, even where long has 64 bits, hence the cast.
        value = *reinterpret_cast<const long *>(data);
    }
    XFree(data);
    return value;
}

// Whether a viewable window of `pid` lies below `window`, not counting the root's own children.
bool holdsViewableWindowOf(Display *display, Window window, Atom pidAtom, long pid, bool topLevel)
{
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) {
        return false;
    }
    bool found = false;
    for (unsigned int index = 0; index < count && !found; ++index) {
        XWindowAttributes attributes{};
        // The flag is true for the outermost call alone: the root's children are not tested
        // themselves, yet the search still goes down into them. A missing property is an empty
        // optional, which equals no pid.
        found = (!topLevel && cardinalProperty(display, children[index], pidAtom) == pid &&
                 XGetWindowAttributes(display, children[index], &attributes) != 0 &&
                 attributes.map_state == IsViewable) ||
                holdsViewableWindowOf(display, children[index], pidAtom, pid, false);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

} // namespace

X11Client::X11Client(const std::string &display) : display_(XOpenDisplay(display.c_str()))
{
}

X11Client::~X11Client()
{
    if (display_ != nullptr) {
        XCloseDisplay(xDisplay(display_));
    }
}

unsigned long X11Client::viewableWindowOf(long pid) const
{
    Display *display = xDisplay(display_);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
        return 0;
    }
    Window found = 0;
    for (unsigned int index = 0; index < count && found == 0; ++index) {
        XWindowAttributes attributes{};
        // Override-redirect windows, such as menus and tooltips, bypass the window manager and are
        // passed over.
        if (cardinalProperty(display, children[index], pidAtom) == pid &&
            XGetWindowAttributes(display, children[index], &attributes) != 0 && attributes.map_state == IsViewable &&
            attributes.override_redirect == False) {
            found = children[index];
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

bool X11Client::hasEmbeddedWindowOf(long pid) const
{
    Display *display = xDisplay(display_);
    return holdsViewableWindowOf(display, DefaultRootWindow(display), XInternAtom(display, "_NET_WM_PID", False), pid,
                                 true);
}

std::optional<std::string> X11Client::textProperty(unsigned long window, const char *name) const
{
    Display *display = xDisplay(display_);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    // The length counts 32-bit units, so at most 4096 * 4 = 16384 bytes come back and a longer
    // text is cut.
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) != Success ||
        data == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> text;
    if (format == 8) {
        text = std::string(reinterpret_cast<const char *>(data), count);
    }
    XFree(data);
    return text;
}

void X11Client::pressControlAnd(unsigned long window, char letter) const
{
    Display *display = xDisplay(display_);
    // Faked keys go to whichever window has the focus, as real ones do, so this request must come
    // first.
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    const auto key = [&](KeySym which, bool down) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, which), down ? True : False, 0);
    };
    const KeySym letterKey = XStringToKeysym(std::string(1, letter).c_str());
    // Ctrl goes down first and up last, so the letter is struck while it is held and no key stays
    // pressed on the server.
    key(XK_Control_L, true);
    key(letterKey, true);
    key(letterKey, false);
    key(XK_Control_L, false);
    // Sends the buffered requests and waits until the server has processed them, not until the
    // other program has reacted.
    XSync(display, False);
}

} // namespace vorndb::test
