#pragma once

#include "VornKit/Foundation/VornAppVersion.h"
#include "VornKit/Localization/VornLanguage.h"

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn {

class HttpSession;

enum class VornFeedbackKind { bug, feature, newApp, general };

struct VornFeedbackKinds {
    static constexpr std::array<VornFeedbackKind, 4> allCases{VornFeedbackKind::bug, VornFeedbackKind::feature,
                                                              VornFeedbackKind::newApp, VornFeedbackKind::general};
    static std::string_view rawValue(VornFeedbackKind kind);
    static std::optional<VornFeedbackKind> fromRawValue(std::string_view raw);
    // The design's symbol name of the kind; the kit's symbol set draws it.
    static std::string_view symbolName(VornFeedbackKind kind);
    static std::string title(VornFeedbackKind kind, VornLanguage language);
};

// One image attachment of a note.
struct VornFeedbackScreenshot {
    std::string id; // upper-case UUID
    std::string filename;
    std::string mimeType;
    std::string data;

    std::string formattedSize() const;
    bool operator==(const VornFeedbackScreenshot &) const = default;
};

struct VornFeedbackReceipt {
    std::string referenceCode;
    std::int64_t attachmentsCount = 0;
    std::string message;
    bool operator==(const VornFeedbackReceipt &) const = default;
};

// what() is the description in the interface language current when it is read.
class VornFeedbackError : public std::exception {
public:
    enum class Kind {
        tooManyScreenshots,
        screenshotTooLarge,
        serverRejected,
        networkFailure,
        invalidEndpoint,
        invalidEmail,
        messageTooShort
    };

    static VornFeedbackError tooManyScreenshots(int max) { return {Kind::tooManyScreenshots, max, {}}; }
    static VornFeedbackError screenshotTooLarge(int maxMB) { return {Kind::screenshotTooLarge, maxMB, {}}; }
    static VornFeedbackError serverRejected(std::string message)
    {
        return {Kind::serverRejected, 0, std::move(message)};
    }
    static VornFeedbackError networkFailure(std::string message)
    {
        return {Kind::networkFailure, 0, std::move(message)};
    }
    static VornFeedbackError invalidEndpoint() { return {Kind::invalidEndpoint, 0, {}}; }
    static VornFeedbackError invalidEmail() { return {Kind::invalidEmail, 0, {}}; }
    static VornFeedbackError messageTooShort() { return {Kind::messageTooShort, 0, {}}; }

    Kind kind() const { return kind_; }
    int number() const { return number_; }
    const std::string &payload() const { return text_; }

    std::string localizedDescription(VornLanguage language) const;
    std::string errorDescription() const { return localizedDescription(VornLanguage::current()); }
    const char *what() const noexcept override;

    bool operator==(const VornFeedbackError &other) const
    {
        return kind_ == other.kind_ && number_ == other.number_ && text_ == other.text_;
    }

private:
    VornFeedbackError(Kind kind, int number, std::string text) : kind_(kind), number_(number), text_(std::move(text)) {}

    Kind kind_;
    int number_ = 0;
    std::string text_;
    mutable std::string described_;
};

// Everything one upload carries; the service trims and checks it.
struct VornFeedbackNote {
    std::string appName;
    VornAppVersion version{"1.0.0", "100"};
    VornFeedbackKind kind = VornFeedbackKind::feature;
    std::string email;
    std::string senderName;
    std::string subject;
    std::string message;
    std::vector<VornFeedbackScreenshot> screenshots;
    VornLanguage language = VornLanguage::en;
    std::optional<std::string> baseURL;
    std::optional<std::string> osDescription; // absent: currentOSDescription()
};

// The maker's feedback page and upload. Stateless: every operation may run on any thread.
class VornFeedbackService {
public:
    static constexpr const char *defaultBaseURL = "https://www.halvanon.invalid";
    static constexpr const char *baseURLDefaultsKey = "com.halvanon.feedbackBaseURL";
    static constexpr const char *baseURLEnvironmentVariable = "HALVANON_FEEDBACK_BASE_URL";
    static constexpr int maxScreenshots = 5;
    static constexpr std::int64_t maxScreenshotBytes = 5'242'880;

    using URLOpener = std::function<bool(const std::string &url)>;
    using Field = std::pair<std::string, std::string>;

    // Override, then the environment, then the program's defaults; blank candidates are skipped.
    static std::string resolvedBaseURL(const std::optional<std::string> &override);
    static std::string resolvedBaseURL(const std::optional<std::string> &override,
                                       const std::optional<std::string> &environment,
                                       const std::optional<std::string> &defaults);

    // False while the page's address is only the built-in placeholder: the page is then never shown or opened.
    static bool isConfigured(const std::optional<std::string> &baseURL);
    // The plain words for a missing feedback address, with how to set it.
    static std::string missingAddressText(VornLanguage language);

    static std::string normalizedAppSlug(std::string_view appName);

    // "Debian GNU/Linux 12 (x86_64)" from os-release and uname; "Linux <release> (<machine>)" without it.
    static std::string currentOSDescription();
    static std::string describeOS(const std::optional<std::string> &osRelease, std::string_view kernelRelease,
                                  std::string_view machine);

    // Only an https address with a host, or http to this computer, makes a link.
    static std::optional<std::string> webFeedbackURL(const std::string &appName, const VornAppVersion &version,
                                                     VornFeedbackKind kind, VornLanguage language,
                                                     const std::optional<std::string> &baseURL,
                                                     const std::optional<std::string> &osDescription = std::nullopt);
    // What a user is told when no browser took the page's link, with the link to open by hand.
    static std::string browserFailedText(const std::string &url, VornLanguage language);

    // Nothing happens without a link; the opener defaults to the desktop's browser. True once a browser
    // took the link.
    static bool openInBrowser(const std::string &appName, const VornAppVersion &version, VornFeedbackKind kind,
                              VornLanguage language, const std::optional<std::string> &baseURL,
                              const URLOpener &opener = {});

    static std::string buildMultipartBody(std::string_view boundary, const std::vector<Field> &fields,
                                          const std::vector<VornFeedbackScreenshot> &screenshots);

    // Checks the note, then posts it and waits for the answer; for a worker thread. Throws VornFeedbackError.
    static VornFeedbackReceipt submit(const VornFeedbackNote &note, const HttpSession &session,
                                      std::stop_token stop = {});

    static std::string defaultSubject(const std::string &appName, VornFeedbackKind kind, VornLanguage language);
    static std::string newBoundary();
    static std::string newUUID();

    // The display name, then the name of the program, then the process's own name, else the fallback.
    static std::string resolvedCurrentAppName(const std::string &fallback);
};

} // namespace vorn
