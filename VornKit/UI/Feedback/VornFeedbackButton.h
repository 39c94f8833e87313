#pragma once

#include "VornKit/Feedback/VornFeedbackService.h"
#include "VornKit/UI/Glass/VornButtonBase.h"

#include <QPointer>

#include <optional>
#include <string>

class QFrame;
class QLabel;

namespace vorn {

enum class VornFeedbackButtonStyle { compactIcon, labeledPill };

// Opens the maker's feedback page in the browser: a symbol-only capsule for header bars, or a
// labelled glass pill for cards. It keeps nothing between clicks.
class VornFeedbackButton : public VornButtonBase {
    Q_OBJECT
public:
    VornFeedbackButton(std::string appName, VornAppVersion version, VornFeedbackKind kind, VornLanguage language,
                       VornFeedbackButtonStyle style, std::optional<std::string> baseURL = std::nullopt,
                       QWidget *parent = nullptr);

    VornFeedbackButtonStyle style() const { return style_; }
    void setLanguage(VornLanguage language);
    // Where the link goes instead of the desktop's browser; for hosts and tests.
    void setURLOpener(VornFeedbackService::URLOpener opener) { opener_ = std::move(opener); }

    static QString toolTipText(VornLanguage language);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void retitle();
    // Says why nothing opened, under the button and on its screen, until the user clicks elsewhere.
    void explain(const QString &text);

    std::string appName_;
    VornAppVersion version_;
    VornFeedbackKind kind_;
    VornLanguage language_;
    VornFeedbackButtonStyle style_;
    std::optional<std::string> baseURL_;
    VornFeedbackService::URLOpener opener_;
    QPointer<QFrame> notice_;
    QLabel *noticeText_ = nullptr;
};

} // namespace vorn
