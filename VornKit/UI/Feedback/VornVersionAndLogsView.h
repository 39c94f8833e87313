#pragma once

#include "VornKit/Foundation/VornAppLogger.h"
#include "VornKit/Foundation/VornAppVersion.h"
#include "VornKit/Foundation/VornExecutor.h"
#include "VornKit/Foundation/VornLogEntry.h"
#include "VornKit/Foundation/VornReleaseLogRecord.h"
#include "VornKit/UI/Emblems/VornProductPalette.h"
#include "VornKit/UI/Feedback/VornFeedbackButton.h"

#include <QDBusConnection>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QVBoxLayout;

namespace vorn {

class VornGlassButton;

// "Version & Logs": the running version, the release history and the program's own log with a
// level filter, Copy, Folder and Clear. With a close action it stands alone on the palette's ground
// with a header; without one it is embedded (a settings tab). The log and the release history are
// read, exported and cleared on a worker, one job after another; what comes back after the view is
// gone is dropped. The logger must outlive the work the view hands over.
class VornVersionAndLogsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int entryLimit = 120;
    static constexpr int exportLimit = 250;

    VornVersionAndLogsView(std::string appName, VornAppVersion version, VornAppLogger &logger,
                           VornProductPalette palette, VornLanguage language,
                           std::vector<VornReleaseLogRecord> fallbackReleases, std::function<void()> onClose,
                           QWidget *parent = nullptr);

    // Where the release log is read; absent: the program's resource folder.
    void setReleaseResourceDirectory(std::optional<std::filesystem::path> directory);
    void setLanguage(VornLanguage language);
    // The bus on which Folder asks the file manager to show the log; absent: the session bus.
    void setFileManagerBus(QDBusConnection bus) { fileManagerBus_ = std::move(bus); }
    // Reads the release history and the log again; the rows change when the read comes back.
    void reloadAll();

    VornLogLevel selectedMinLevel() const { return selectedMinLevel_; }
    const std::vector<VornLogEntry> &entries() const { return entries_; }
    const std::vector<VornReleaseLogRecord> &releases() const { return releases_; }
    bool copiedToast() const { return copiedToast_; }
    // A read, an export, a Clear or the Folder's folder is being made on the worker.
    bool isBusy() const { return pending_ > 0; }

    // The time of day of a log row: up to 8 characters after the first "T", else the first 8.
    static QString timeOfDay(const std::string &timestamp);
    static QString titleText(const std::string &appName, VornLanguage language);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Runs `work` on the view's strand and hands its outcome to `done` while the view lives.
    template <typename Work, typename Done> void onFiles(Work work, Done done);
    void rebuild();
    void rebuildReleases();
    void rebuildEntries();
    void reloadEntries();
    void selectLevel(VornLogLevel level);
    void copyLog();
    void revealFolder();
    void showLogFile(QDBusConnection bus);
    void clearLog();
    QString text(const char *en, const char *tr) const;

    std::string appName_;
    VornAppVersion version_;
    VornAppLogger &logger_;
    VornProductPalette palette_;
    VornLanguage language_;
    std::vector<VornReleaseLogRecord> fallbackReleases_;
    std::function<void()> onClose_;
    std::optional<std::filesystem::path> releaseDirectory_;
    std::optional<QDBusConnection> fileManagerBus_;
    // Keeps a Clear and the reads after it in the order they were asked for.
    VornExecutor::Strand files_;
    int pending_ = 0;

    VornLogLevel selectedMinLevel_ = VornLogLevel::debug;
    std::vector<VornLogEntry> entries_;
    std::vector<VornReleaseLogRecord> releases_;
    bool copiedToast_ = false;

    QVBoxLayout *column_ = nullptr;
    QWidget *releaseList_ = nullptr;
    QWidget *entryList_ = nullptr;
    QButtonGroup *levels_ = nullptr;
    VornGlassButton *copyButton_ = nullptr;
};

// The header's version capsule as a button that opens "Version & Logs" in a window-modal dialog,
// optionally followed by the compact feedback button.
class VornVersionBadgeButton : public QWidget {
    Q_OBJECT
public:
    // No logger: the shared logger of `appName`.
    VornVersionBadgeButton(std::string appName, VornAppVersion version, VornAppLogger *logger,
                           VornProductPalette palette, VornLanguage language, bool showBuild, bool showFeedbackButton,
                           QWidget *parent = nullptr);

    void setLanguage(VornLanguage language);
    VornAppLogger &logger() const { return logger_; }
    QAbstractButton *badgeButton() const { return badge_; }
    VornFeedbackButton *feedbackButton() const { return feedback_; }
    // The open panel's dialog, null while none is open.
    QDialog *dialog() const { return dialog_; }
    void openPanel();

    static QString toolTipText(const VornAppVersion &version, VornLanguage language);

private:
    std::string appName_;
    VornAppVersion version_;
    VornAppLogger &logger_;
    VornProductPalette palette_;
    VornLanguage language_;
    QAbstractButton *badge_ = nullptr;
    VornFeedbackButton *feedback_ = nullptr;
    QPointer<QDialog> dialog_;
};

} // namespace vorn
