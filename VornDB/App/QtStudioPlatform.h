#pragma once

#include "VornDB/ViewModel/StudioPlatform.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class QFileDialog;

namespace vorndb {

// The desktop services the view model asks for, as Qt gives them: file dialogs modal to the studio
// window (opened with open(), never exec()), the clipboard and the desktop's URL handler.
class QtStudioPlatform : public StudioPlatform {
public:
    // `window` gives the dialogs' parent at the time they open; none is allowed.
    explicit QtStudioPlatform(std::function<QWidget *()> window) : window_(std::move(window)) {}

    void openPanel(const OpenPanel &panel, Chosen chosen) override;
    void savePanel(const SavePanel &panel, Chosen chosen) override;
    using StudioPlatform::copyToClipboard;
    void copyToClipboard(const std::string &text) override;
    bool openURL(const std::string &url) override;

    // The dialog's name filter for the extensions: a label naming the kind of files ("SQLite databases",
    // "Databases and SQL files", "CSV files"), then each extension in lower and upper case, as file names
    // on Linux tell the two apart. Empty allows every file.
    static QString nameFilter(const std::vector<std::string> &extensions);

private:
    QFileDialog *makeDialog(const std::string &title);

    std::function<QWidget *()> window_;
};

} // namespace vorndb
