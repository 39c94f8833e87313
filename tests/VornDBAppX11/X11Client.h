#pragma once

#include <optional>
#include <string>

// Xlib's macros (None, Bool, KeyPress...) clash with Qt's names: they stay in X11Client.cpp.
namespace vorndb::test {

// A client of an X server that looks at another process's windows and types into them as a keyboard would
// (through the XTEST extension).
class X11Client {
public:
    explicit X11Client(const std::string &display);
    ~X11Client();
    X11Client(const X11Client &) = delete;
    X11Client &operator=(const X11Client &) = delete;

    bool isOpen() const { return display_ != nullptr; }
    // The viewable top-level window of process `pid`; 0 while it has none.
    unsigned long viewableWindowOf(long pid) const;
    // True once a window of process `pid` is viewable inside another program's window, as a tray icon
    // docked in an embedding tray is.
    bool hasEmbeddedWindowOf(long pid) const;
    // A text property of a window (UTF8_STRING or STRING), as its bytes.
    std::optional<std::string> textProperty(unsigned long window, const char *name) const;
    // Gives `window` the keyboard focus and presses Ctrl and the key of the Latin letter `letter`.
    void pressControlAnd(unsigned long window, char letter) const;

private:
    void *display_ = nullptr;
};

} // namespace vorndb::test
