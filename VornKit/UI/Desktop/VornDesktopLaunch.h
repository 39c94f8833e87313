#pragma once

#include <filesystem>

namespace vorn {

// Starts the program of a desktop entry file as the desktop would (GIO); true when it was started.
bool launchDesktopEntryFile(const std::filesystem::path &entry, bool activate);

} // namespace vorn
