#pragma once

#include "VornDB/ViewModel/StudioPlatform.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace vorndb {

// The desktop services the view model asks for, as Qt gives them: modal file dialogs over the studio
// window, the clipboard and the desktop's URL handler.
class QtStudioPlatform : public StudioPlatform {
public:
    // `window` gives the dialogs' parent at the time they open; none is allowed.
    explicit QtStudioPlatform(std::function<QWidget *()> window) : window_(std::move(window)) {}

    std::optional<std::filesystem::path> runOpenPanel(const OpenPanel &panel) override;
    std::optional<std::filesystem::path> runSavePanel(const SavePanel &panel) override;
    void copyToClipboard(const std::string &text) override;
    void openURL(const std::string &url) override;

    // The dialog's name filter for the extensions: a label naming the kind of files ("SQLite databases",
    // "Databases and SQL files", "CSV files"), then each extension in lower and upper case, as file names
    // on Linux tell the two apart. Empty allows every file.
    static QString nameFilter(const std::vector<std::string> &extensions);

private:
    std::function<QWidget *()> window_;
};

} // namespace vorndb
