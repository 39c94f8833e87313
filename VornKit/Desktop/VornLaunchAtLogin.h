#pragma once

#include <filesystem>
#include <string>

namespace vorn {

// Starting the running program when the user logs in, through an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/<program>.desktop). Nothing is cached: the entry is the state.
class VornLaunchAtLogin {
public:
    VornLaunchAtLogin() = delete;

    // True exactly when the program's entry exists and is not switched off (Hidden or
    // X-GNOME-Autostart-enabled=false, as session managers write it).
    static bool isEnabled();
    // Writes or removes the entry; false when that failed (the error itself is not kept).
    static bool setEnabled(bool enabled);

    static std::filesystem::path entryFile();
    // The entry's contents for this executable, with the Exec line quoted as desktop entries require.
    static std::string entryText(const std::string &programName, const std::filesystem::path &executable);
};

} // namespace vorn
