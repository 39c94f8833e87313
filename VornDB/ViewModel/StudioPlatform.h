#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vorndb {

// What the view model needs of the desktop: modal file panels, the clipboard and opening URLs.
// The window supplies the Qt form; tests supply a scripted one, so the actions run without a display.
class StudioPlatform {
public:
    struct OpenPanel {
        std::string title;
        std::vector<std::string> allowedExtensions; // without dots; empty allows every file
    };
    struct SavePanel {
        std::string title;
        std::string suggestedFileName;
        std::vector<std::string> allowedExtensions; // without dots; empty allows every file
    };

    virtual ~StudioPlatform() = default;

    // The chosen file, or none when the user cancels. Modal: returns when the panel closes.
    virtual std::optional<std::filesystem::path> runOpenPanel(const OpenPanel &panel) = 0;
    virtual std::optional<std::filesystem::path> runSavePanel(const SavePanel &panel) = 0;
    virtual void copyToClipboard(const std::string &text) = 0;
    virtual void openURL(const std::string &url) = 0;
};

} // namespace vorndb
