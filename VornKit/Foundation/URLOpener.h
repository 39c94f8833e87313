#pragma once

#include <string>
#include <string_view>

namespace vorn {

// Hands a web address to the desktop's browser through xdg-open.
class URLOpener {
public:
    // https://, or http:// to this computer: nothing else is handed to a browser, so a service cannot
    // make the program open a file, a script or an address of another kind.
    static bool isOpenable(std::string_view url);
    // Starts xdg-open (looked up in PATH) with the address as its one argument and returns without
    // waiting for it; the child is reaped on a thread of its own. False when the address is refused or
    // no xdg-open is found.
    static bool openInBrowser(const std::string &url);
};

} // namespace vorn
