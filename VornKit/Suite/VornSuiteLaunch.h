#pragma once

#include "VornKit/Suite/VornSuiteApp.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// The Exec value of a desktop entry as an argument vector: its quoting undone and its field codes
// (%f, %u, %i, ...) dropped, "%%" kept as "%". No shell ever reads it.
std::vector<std::string> desktopEntryExecArguments(std::string_view exec);

// The arguments of the entry's Exec in its main group; none when the file has no usable Exec.
std::optional<std::vector<std::string>> desktopEntryArguments(const std::filesystem::path &entry);

// Starts the entry's program detached from this process; true when it was started.
bool startDesktopEntryProgram(const std::filesystem::path &entry);

// Whether the program's desktop entry is installed (a file lookup: keep it off the GUI thread).
bool isSuiteAppInstalled(VornSuiteApp app);

// Activates a running instance through its session-bus name, else starts its installed entry's
// program. Blocks on the bus and the file system: keep it off the GUI thread.
bool activateOrStartSuiteApp(VornSuiteApp app);

} // namespace vorn
