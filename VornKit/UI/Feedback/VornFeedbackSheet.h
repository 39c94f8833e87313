#pragma once

#include "VornKit/Feedback/VornFeedbackService.h"
#include "VornKit/UI/Emblems/VornProductPalette.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace vorn {

class HttpSession;
class VornGlassButton;

// The in-app feedback form: kind, contact, title, details and up to five screenshots, sent to the
// maker's feedback service or opened as the web page instead; a receipt replaces it once accepted.
class VornFeedbackSheet : public QWidget {
    Q_OBJECT
public:
    // Asks the user for image files and answers later with the chosen paths (none when cancelled).
    using FilePicker = std::function<void(QWidget *parent, std::function<void(QStringList)> done)>;

    VornFeedbackSheet(std::string appName, VornAppVersion version, VornProductPalette palette, VornLanguage language,
                      std::optional<std::string> baseURL, std::function<void()> onClose, QWidget *parent = nullptr);

    void setFilePicker(FilePicker picker) { picker_ = std::move(picker); }
    void setURLOpener(VornFeedbackService::URLOpener opener) { opener_ = std::move(opener); }
    void setOSDescription(std::optional<std::string> description) { osDescription_ = std::move(description); }

    VornFeedbackKind kind() const { return kind_; }
    const std::vector<VornFeedbackScreenshot> &screenshots() const { return screenshots_; }
    bool isSubmitting() const { return isSubmitting_; }
    // Chosen files are being read; Send and Choose wait for it.
    bool isReadingFiles() const { return isReadingFiles_; }
    const std::optional<std::string> &errorMessage() const { return errorMessage_; }
    const std::optional<std::string> &statusHint() const { return statusHint_; }
    const std::optional<VornFeedbackReceipt> &receipt() const { return receipt_; }

    void pasteFromClipboard();
    void pickScreenshotsFromDisk();
    // Adds the files in order under the count and size limits; unreadable and empty files are skipped.
    // They are read on a worker (a chosen file may sit on a slow disk or a network mount); a sheet closed
    // meanwhile drops what was read. Paths handed over while a read runs are ignored.
    void addFiles(const QStringList &paths);
    void submitFeedback();
    void sendAnother();
    // The card for an accepted note, as a submission ends; also for a host that sent the note itself.
    void showReceipt(VornFeedbackReceipt receipt);

    static std::string mimeTypeForFileName(const std::string &fileName);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void refreshAttachments();
    void refreshStatus();
    QWidget *makeComposer();
    QWidget *makeReceipt(const VornFeedbackReceipt &receipt);
    QString text(const char *en, const char *tr) const;

    std::string appName_;
    VornAppVersion version_;
    VornProductPalette palette_;
    VornLanguage language_;
    std::optional<std::string> baseURL_;
    std::function<void()> onClose_;
    FilePicker picker_;
    VornFeedbackService::URLOpener opener_;
    std::optional<std::string> osDescription_;

    VornFeedbackKind kind_ = VornFeedbackKind::feature;
    std::string email_;
    std::string senderName_;
    std::string subject_;
    std::string message_;
    std::vector<VornFeedbackScreenshot> screenshots_;
    bool isSubmitting_ = false;
    bool isReadingFiles_ = false;
    std::optional<std::string> errorMessage_;
    std::optional<std::string> statusHint_;
    std::optional<VornFeedbackReceipt> receipt_;

    QVBoxLayout *column_ = nullptr;
    QWidget *body_ = nullptr;
    QWidget *thumbnails_ = nullptr;
    QLabel *hint_ = nullptr;
    QWidget *errorBanner_ = nullptr;
    QLabel *error_ = nullptr;
    VornGlassButton *send_ = nullptr;
    VornGlassButton *choose_ = nullptr;
};

} // namespace vorn
