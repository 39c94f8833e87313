#pragma once

#include "VornKit/Suite/VornSuiteApp.h"
#include "VornKit/Suite/VornSuiteSessionBus.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vorn {

// Where suite programs are installed and whether they run. Nothing is cached: every call looks again.
class VornSuiteCatalog {
public:
    // "com.halvanon.vornram.desktop" in the data home's applications folder, then in each of
    // $XDG_DATA_DIRS (default /usr/local/share:/usr/share): the user's copy first.
    static std::optional<std::filesystem::path> installedDesktopEntry(VornSuiteApp app);
    static bool isInstalled(VornSuiteApp app) { return installedDesktopEntry(app).has_value(); }

    // Its bus name owned, else a process whose comm is the raw value, ignoring case, on this process's
    // session bus (any process when this one has none).
    static bool isRunning(VornSuiteApp app, const std::filesystem::path &procRoot = "/proc");
    static bool hasProcessNamed(std::string_view name, const std::filesystem::path &procRoot = "/proc");

    // Activates a running instance, else launches the installed entry. True when either was requested.
    static bool launch(VornSuiteApp app);

    // Candidates in stages, each stage winning over every later one: the extra folders, the folder of
    // the entry's TryExec (else Exec) binary and /opt/halvanon/<Raw>/bin, ~/.local/bin, then the binary
    // locator. Within a stage the folders are the outer loop and the names the inner one.
    static std::optional<std::filesystem::path>
    cliExecutable(VornSuiteApp app, const std::vector<std::filesystem::path> &extraSearchDirectories = {});
    static bool isCLIAvailable(VornSuiteApp app) { return cliExecutable(app).has_value(); }

    // The absolute program path the entry runs (TryExec first), when it names one.
    static std::optional<std::filesystem::path> desktopEntryProgram(const std::filesystem::path &entry);
};

} // namespace vorn
