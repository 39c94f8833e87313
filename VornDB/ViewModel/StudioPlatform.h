#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorndb {

// What the view model needs of the desktop: file panels, the clipboard and opening URLs.
// The window supplies the Qt form; tests supply a scripted one, so the actions run without a display.
// A panel never runs an event loop of its own inside the action that opens it: the action goes on in
// the panel's callback.
class StudioPlatform {
public:
    struct OpenPanel {
        std::string title;
        std::vector<std::string> allowedExtensions; // without dots; empty allows every file
        std::filesystem::path folder{};             // where the panel opens; empty leaves it to the desktop
    };
    struct SavePanel {
        std::string title;
        std::string suggestedFileName;
        std::vector<std::string> allowedExtensions; // without dots; empty allows every file
        std::filesystem::path folder{};             // where the panel opens; empty leaves it to the desktop
    };

    // The chosen file, or none when the user cancels. Called once, on the GUI thread, after the call that
    // opened the panel has returned.
    using Chosen = std::function<void(std::optional<std::filesystem::path> file)>;

    virtual ~StudioPlatform() = default;

    // Opens the panel and returns at once.
    virtual void openPanel(const OpenPanel &panel, Chosen chosen) = 0;
    virtual void savePanel(const SavePanel &panel, Chosen chosen) = 0;
    virtual void copyToClipboard(const std::string &text) = 0;
    // A text the caller gives up: a platform that keeps the text may take it without copying a large one.
    virtual void copyToClipboard(std::string &&text) { copyToClipboard(static_cast<const std::string &>(text)); }
    // True once the desktop took the link.
    virtual bool openURL(const std::string &url) = 0;
};

} // namespace vorndb
