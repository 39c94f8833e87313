#pragma once

#include <filesystem>
#include <string>

namespace vorn {

// What a program with one main window does at launch and when the user starts it again: the launch
// goes into the program's log and the main window comes forward; a reopen with no visible window
// announces in-process that the program should make its main window again.
class VornAppActivationDelegate {
public:
    static constexpr const char *reopenStudioWindowNotification = "com.halvanon.reopenStudioWindow";

    // Logs "<name> v<version> (<build>) launched (Linux <distribution>)", then brings the main
    // window forward once the event loop has run for a moment.
    void applicationDidFinishLaunching();
    // Always true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // The first visible ordinary window or dialog, not a tool window: restored, raised and activated.
    static void bringStudioWindowToFront();

    // The application's display name, else its name, else the program name.
    static std::string programName();
    // PRETTY_NAME of os-release(5), unquoted; empty when the file or the key is missing.
    static std::string operatingSystemPrettyName(const std::filesystem::path &osRelease = "/etc/os-release");
    static std::string launchMessage(const std::string &programName, const std::string &shortVersion,
                                     const std::string &buildNumber, const std::string &prettyName);
};

} // namespace vorn
