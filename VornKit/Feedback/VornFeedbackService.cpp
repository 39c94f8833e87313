/*
 * Sends user feedback to a web service, either as a multipart POST or by opening a prefilled page
 * in the browser. Both ways start from resolvedBaseURL, append their own path and go on only if
 * isAllowedEndpoint accepts the result. The upload checks the note before it touches the network,
 * frames the fields and screenshots with buildMultipartBody, and turns the JSON answer into a
 * receipt or a VornFeedbackError. The kind's raw value and the app slug describe the note in both
 * forms, so a change to either shows up in the upload and in the link.
 */
#include "VornKit/Feedback/VornFeedbackService.h"

#include "VornKit/Foundation/SecureRandom.h"
#include "VornKit/Foundation/URLOpener.h"
#include "VornKit/Foundation/VornByteFormatter.h"
#include "VornKit/Localization/CharacterBreaks.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/Platform/HttpSession.h"
#include "VornKit/Platform/HttpTransportError.h"
#include "VornKit/Platform/HttpURL.h"
#include "VornKit/Platform/ProgramInfo.h"
#include "VornKit/Platform/UserDefaults.h"
#include "VornKit/Text/UnicodeText.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/utsname.h>

namespace vorn {
namespace {

constexpr std::string_view crlf = "\r\n";

// Characters that would end a quoted header value or the header itself.
std::string headerSafe(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c != '"' && c != '\r' && c != '\n' && c != '\0') {
            out += c;
        }
    }
    return out;
}

// The token characters of the HTTP grammar: ASCII letters, digits and the marks listed below. The
// ranges are spelled out so that the result does not depend on the locale, as std::isalnum would.
bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Accepts exactly one type and one subtype, both non-empty tokens. "image/png" passes unchanged;
// "image/", "a/b/c" and "image/png; q=1" all become application/octet-stream, since a second
// slash, a semicolon and a space are not token characters.
std::string safeMimeType(std::string_view type)
{
    const auto slash = type.find('/');
    const auto allTokens = [](std::string_view part) {
        if (part.empty()) {
            return false;
        }
        for (const char c : part) {
            if (!isTokenChar(c)) {
                return false;
            }
        }
        return true;
    };
    if (slash == std::string_view::npos || !allTokens(type.substr(0, slash)) || !allTokens(type.substr(slash + 1))) {
        return "application/octet-stream";
    }
    return std::string(type);
}

// Host of the compiled-in default address, used in the network failure text; empty if that address
// does not parse.
std::string builtInHost()
{
    const auto url = HttpURL::parse(VornFeedbackService::defaultBaseURL);
    return url ? url->host : std::string();
}

// An address a link or an upload may go to: https with a host, or http to this computer.
bool isAllowedEndpoint(const std::string &text)
{
    const auto url = HttpURL::parse(text);
    if (!url || url->host.empty()) {
        return false;
    }
    return url->scheme == "https" || (url->scheme == "http" && url->isLoopback());
}

// Reads one key of os-release text, which holds shell-like KEY=value lines. A key that appears
// twice yields its last value, as in a shell, and a missing key yields empty text.
std::string osReleaseValue(const std::string &text, std::string_view key)
{
    std::istringstream lines(text);
    std::string line;
    std::string found;
    while (std::getline(lines, line)) {
        // The size test comes before the index, so a line that is just the key is not read past
        // its end. Asking for '=' right after the key keeps "VERSION" from matching a
        // "VERSION_ID=" line.
        if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=') {
            continue;
        }
        std::string_view value = std::string_view(line).substr(key.size() + 1);
        std::string out;
        if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
            const char quote = value.front();
            value.remove_prefix(1);
            for (std::size_t i = 0; i < value.size() && value[i] != quote; ++i) {
                // Only double quotes give the backslash a meaning: "a\"b" in double quotes reads
                // as a"b, while single quotes keep the backslash as text. Stepping over it here
                // also hides an escaped quote from the loop's end test.
                if (value[i] == '\\' && quote == '"' && i + 1 < value.size()) {
                    ++i;
                }
                out += value[i];
            }
        } else {
            out = std::string(value);
        }
        // The trimmed view points into `out`, so it is copied before `out` goes away at the end of
        // this pass.
        found = std::string(UnicodeText::trimmed(out));
    }
    return found;
}

// Reads at most the first 64 KiB and cuts off the rest. None means the file could not be opened;
// an empty file gives empty text.
std::optional<std::string> readSmallFile(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text;
    text.resize(64 * 1024);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets the stream's fail bit, which is expected here; gcount
    // still tells how many bytes arrived.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// Keeps an unset variable (none) apart from one set to empty text.
std::optional<std::string> envValue(const char *name)
{
    const char *value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

} // namespace

// These texts leave the program as the "type" field of an upload and the "type" item of the
// browser link, so they must stay stable. The return after the switch covers a value outside the
// enum.
std::string_view VornFeedbackKinds::rawValue(VornFeedbackKind kind)
{
    switch (kind) {
    case VornFeedbackKind::bug: return "bug";
    case VornFeedbackKind::feature: return "feature";
    case VornFeedbackKind::newApp: return "new_app";
    case VornFeedbackKind::general: return "general";
    }
    return "general";
}

// Compares against rawValue itself, so both directions share one set of spellings. The match is
// exact: "new_app" is found, "New_App" is not.
std::optional<VornFeedbackKind> VornFeedbackKinds::fromRawValue(std::string_view raw)
{
    for (const auto kind : allCases) {
        if (rawValue(kind) == raw) {
            return kind;
        }
    }
    return std::nullopt;
}

std::string_view VornFeedbackKinds::symbolName(VornFeedbackKind kind)
{
    switch (kind) {
    case VornFeedbackKind::bug: return "ladybug.fill";
    case VornFeedbackKind::feature: return "sparkles";
    case VornFeedbackKind::newApp: return "lightbulb.fill";
    case VornFeedbackKind::general: return "bubble.left.and.bubble.right.fill";
    }
    return "sparkles";
}

std::string VornFeedbackKinds::title(VornFeedbackKind kind, VornLanguage language)
{
    switch (kind) {
    case VornFeedbackKind::bug: return vornText("Bug Report", "Hata Bildirimi", language);
    case VornFeedbackKind::feature: return vornText("Feature & Improvement", "Özellik & İyileştirme", language);
    case VornFeedbackKind::newApp: return vornText("New App Idea", "Yeni Program Fikri", language);
    case VornFeedbackKind::general: return vornText("General Feedback", "Genel Görüş", language);
    }
    return {};
}

std::string VornFeedbackScreenshot::formattedSize() const
{
    return VornByteFormatter::format(static_cast<std::int64_t>(data.size()));
}

// The number is a count for tooManyScreenshots and megabytes for screenshotTooLarge; the other
// kinds ignore it. A server rejection shows the server's own text whatever the language, and a
// network failure puts the transport's text in brackets.
std::string VornFeedbackError::localizedDescription(VornLanguage language) const
{
    const std::string n = std::to_string(number_);
    switch (kind_) {
    case Kind::tooManyScreenshots:
        return vornText("You can attach up to " + n + " screenshots.",
                        "En fazla " + n + " ekran görüntüsü ekleyebilirsiniz.", language);
    case Kind::screenshotTooLarge:
        return vornText("Each screenshot must be smaller than " + n + " MB.",
                        "Her ekran görüntüsü en fazla " + n + " MB olabilir.", language);
    case Kind::serverRejected: return text_;
    case Kind::networkFailure: {
        const std::string host = builtInHost();
        return vornText(
            "Could not reach " + host + " (" + text_ + "). You can open the feedback page in your browser instead.",
            host + " adresine ulaşılamadı (" + text_ + "). Dilerseniz tarayıcıdan göndermeyi deneyebilirsiniz.",
            language);
    }
    case Kind::invalidEndpoint:
        return vornText("Feedback server address could not be resolved.", "Geri bildirim sunucu adresi çözümlenemedi.",
                        language);
    case Kind::invalidEmail:
        return vornText("Please enter a valid email address.", "Lütfen geçerli bir e-posta adresi girin.", language);
    case Kind::messageTooShort:
        return vornText("Please write a bit more detail (at least 10 characters).",
                        "Lütfen en az 10 karakterlik kısa bir açıklama yazın.", language);
    }
    return {};
}

// The text is kept in a member because the returned pointer must outlive this call. Building it
// can throw, for instance when memory runs out, and an exception leaving a noexcept function would
// end the program, hence the fixed text. A later call rewrites the member, so copy the text if it
// is needed longer.
const char *VornFeedbackError::what() const noexcept
{
    try {
        described_ = errorDescription();
    } catch (...) {
        return "feedback error";
    }
    return described_.c_str();
}

// Collects the environment variable and the stored default, then leaves the choice to the overload
// below, which depends on its arguments alone.
std::string VornFeedbackService::resolvedBaseURL(const std::optional<std::string> &override)
{
    return resolvedBaseURL(override, envValue(baseURLEnvironmentVariable),
                           UserDefaults::standard().string(baseURLDefaultsKey));
}

// The first candidate that is not blank wins: override, then environment, then defaults, then the
// built-in address. A candidate of spaces counts as unset and does not hide the next one.
std::string VornFeedbackService::resolvedBaseURL(const std::optional<std::string> &override,
                                                 const std::optional<std::string> &environment,
                                                 const std::optional<std::string> &defaults)
{
    for (const auto *candidate : {&override, &environment, &defaults}) {
        if (!candidate->has_value()) {
            continue;
        }
        std::string_view value = UnicodeText::trimmed(**candidate);
        if (value.empty()) {
            continue;
        }
        while (!value.empty() && value.front() == '/') {
            value.remove_prefix(1);
        }
        while (!value.empty() && value.back() == '/') {
            value.remove_suffix(1);
        }
        return std::string(value);
    }
    return defaultBaseURL;
}

// Lowercases the name and keeps letters, digits and combining marks of any script, dropping
// everything else without a separator: "My App 2" becomes "myapp2". A name of punctuation alone
// gives an empty slug.
std::string VornFeedbackService::normalizedAppSlug(std::string_view appName)
{
    const std::string lower = UnicodeText::lowercased(appName);
    std::string slug;
    std::size_t offset = 0;
    while (offset < lower.size()) {
        const std::size_t start = offset;
        UChar32 c = 0;
        // U8_NEXT moves the offset past one code point and sets `c` negative for malformed UTF-8,
        // so bad bytes are skipped and the loop still advances.
        U8_NEXT(lower.data(), offset, lower.size(), c);
        if (c < 0) {
            continue;
        }
        // Marks are kept along with letters, since a letter written as base plus combining accent
        // would otherwise lose its accent.
        if (u_isalnum(c) || u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0) {
            slug.append(lower, start, offset - start);
        }
    }
    return slug;
}

// With NAME "Example", VERSION_ID "12" and machine "x86_64" the result is "Example 12 (x86_64)";
// without a version it is "Example (x86_64)". If the file or its NAME is missing, the kernel
// release stands in, as in "Linux 6.8.0 (x86_64)".
std::string VornFeedbackService::describeOS(const std::optional<std::string> &osRelease, std::string_view kernelRelease,
                                            std::string_view machine)
{
    if (osRelease) {
        const std::string name = osReleaseValue(*osRelease, "NAME");
        const std::string versionId = osReleaseValue(*osRelease, "VERSION_ID");
        if (!name.empty()) {
            return versionId.empty() ? fmt::format("{} ({})", name, machine)
                                     : fmt::format("{} {} ({})", name, versionId, machine);
        }
    }
    return fmt::format("Linux {} ({})", kernelRelease, machine);
}

std::string VornFeedbackService::currentOSDescription()
{
    // The copy under /etc takes precedence; the one under /usr/lib is tried only when the first
    // cannot be opened.
    auto osRelease = readSmallFile("/etc/os-release");
    if (!osRelease) {
        osRelease = readSmallFile("/usr/lib/os-release");
    }
    utsname names{};
    if (uname(&names) != 0) {
        return describeOS(osRelease, "", "");
    }
    return describeOS(osRelease, names.release, names.machine);
}

bool VornFeedbackService::isConfigured(const std::optional<std::string> &baseURL)
{
    return !isPlaceholderServiceURL(resolvedBaseURL(baseURL));
}

std::string VornFeedbackService::missingAddressText(VornLanguage language)
{
    return vornText("No address is configured for the feedback page. Set HALVANON_FEEDBACK_BASE_URL in the "
                    "environment (or com.halvanon.feedbackBaseURL in the settings) to its address and start the app "
                    "again.",
                    "Geri bildirim sayfası için bir adres ayarlanmamış. Ortamda HALVANON_FEEDBACK_BASE_URL "
                    "değişkenini (ya da ayarlarda com.halvanon.feedbackBaseURL anahtarını) bu adrese ayarlayıp "
                    "uygulamayı yeniden başlatın.",
                    language);
}

// None means there is no usable page: the resolved address is a placeholder, or the finished
// address is not allowed. The base is resolved once, so the test and the link see the same value.
std::optional<std::string> VornFeedbackService::webFeedbackURL(const std::string &appName,
                                                               const VornAppVersion &version, VornFeedbackKind kind,
                                                               VornLanguage language,
                                                               const std::optional<std::string> &baseURL,
                                                               const std::optional<std::string> &osDescription)
{
    const std::string base = resolvedBaseURL(baseURL);
    if (isPlaceholderServiceURL(base)) {
        return std::nullopt;
    }
    // The Turkish page has a translated path of its own; every other language uses its raw value
    // as a folder, so "en" gives "/en/feedback".
    const std::string path = language == VornLanguage::tr ? std::string("/tr/geri-bildirim")
                                                          : "/" + std::string(language.rawValue()) + "/feedback";
    const std::string address = base + path;
    // The query is appended after a "?" below. A base that already holds "?" or "#" would push the
    // path and the items into its own query or fragment, so it is turned down.
    if (!isAllowedEndpoint(address) || address.find_first_of("?#") != std::string::npos) {
        return std::nullopt;
    }
    const auto item = [](std::string_view name, std::string_view value) {
        return std::string(name) + "=" + percentEncoded(value, "-._~");
    };
    std::string query = item("type", VornFeedbackKinds::rawValue(kind));
    query += "&" + item("source", "desktop_app");
    query += "&" + item("os", osDescription ? *osDescription : currentOSDescription());
    // The app and version items are left out when empty, so the page gets no blank values.
    if (const std::string slug = normalizedAppSlug(appName); !slug.empty()) {
        query += "&" + item("app", slug);
    }
    if (!version.shortVersion.empty()) {
        query += "&" + item("version", version.shortVersion);
    }
    return address + "?" + query;
}

std::string VornFeedbackService::browserFailedText(const std::string &url, VornLanguage language)
{
    return vornText("No web browser could open the feedback page. Open this address in one: " + url,
                    "Geri bildirim sayfasını hiçbir web tarayıcısı açamadı. Bu adresi bir tarayıcıda açın: " + url,
                    language);
}

// Returns false without calling an opener when there is no address to open; otherwise the opener's
// result is passed on. A given opener replaces the system browser, which lets a caller observe the
// address.
bool VornFeedbackService::openInBrowser(const std::string &appName, const VornAppVersion &version,
                                        VornFeedbackKind kind, VornLanguage language,
                                        const std::optional<std::string> &baseURL, const URLOpener &opener)
{
    const auto url = webFeedbackURL(appName, version, kind, language, baseURL);
    if (!url) {
        return false;
    }
    return opener ? opener(*url) : vorn::URLOpener::openInBrowser(*url);
}

// Writes each part as "--boundary", its headers, a blank line, the content and a line end, then
// closes with "--boundary--". The boundary must not occur inside a value or a screenshot, or the
// receiver would split the part there.
std::string VornFeedbackService::buildMultipartBody(std::string_view boundary, const std::vector<Field> &fields,
                                                    const std::vector<VornFeedbackScreenshot> &screenshots)
{
    std::string body;
    for (const auto &[name, value] : fields) {
        // An empty field is omitted altogether, so optional ones such as the sender name need no
        // check by the caller.
        if (value.empty()) {
            continue;
        }
        body.append("--").append(boundary).append(crlf);
        body.append("Content-Disposition: form-data; name=\"").append(headerSafe(name)).append("\"");
        body.append(crlf).append(crlf);
        body.append(value).append(crlf);
    }
    for (const auto &shot : screenshots) {
        body.append("--").append(boundary).append(crlf);
        // Every screenshot uses the same field name; the brackets are the common form convention
        // for a list of values.
        body.append("Content-Disposition: form-data; name=\"screenshots[]\"; filename=\"")
            .append(headerSafe(shot.filename))
            .append("\"")
            .append(crlf);
        body.append("Content-Type: ").append(safeMimeType(shot.mimeType)).append(crlf).append(crlf);
        body.append(shot.data).append(crlf);
    }
    body.append("--").append(boundary).append("--").append(crlf);
    return body;
}

std::string VornFeedbackService::defaultSubject(const std::string &appName, VornFeedbackKind kind,
                                                VornLanguage language)
{
    return appName + " — " + VornFeedbackKinds::title(kind, language);
}

std::string VornFeedbackService::newUUID()
{
    return randomUUIDText();
}

// A fresh UUID for each request makes it very unlikely that the boundary appears in the content it
// separates.
std::string VornFeedbackService::newBoundary()
{
    return "VornFeedback-" + newUUID();
}

// Blocks until the session answers. The checks run in order (email, message, screenshot count,
// screenshot size, address), and the first to fail throws before anything is sent. Of the
// session's exceptions only HttpTransportError is translated; others pass through.
VornFeedbackReceipt VornFeedbackService::submit(const VornFeedbackNote &note, const HttpSession &session,
                                                std::stop_token stop)
{
    const std::string email(UnicodeText::trimmed(note.email));
    if (email.find('@') == std::string::npos || email.find('.') == std::string::npos ||
        CharacterBreaks::countOf(email) < 5) {
        throw VornFeedbackError::invalidEmail();
    }
    const std::string message(UnicodeText::trimmed(note.message));
    // The count is taken after trimming, so padding with spaces does not reach the minimum of ten.
    if (CharacterBreaks::countOf(message) < 10) {
        throw VornFeedbackError::messageTooShort();
    }
    if (note.screenshots.size() > static_cast<std::size_t>(maxScreenshots)) {
        throw VornFeedbackError::tooManyScreenshots(maxScreenshots);
    }
    for (const auto &shot : note.screenshots) {
        // A screenshot of exactly the limit is accepted. The limit is turned into whole megabytes
        // for the error text, so it should stay a multiple of 1024 * 1024 for the text to be
        // exact.
        if (static_cast<std::int64_t>(shot.data.size()) > maxScreenshotBytes) {
            throw VornFeedbackError::screenshotTooLarge(static_cast<int>(maxScreenshotBytes / (1024 * 1024)));
        }
    }
    const std::string endpoint = resolvedBaseURL(note.baseURL) + "/api/v1/feedback";
    if (!isAllowedEndpoint(endpoint)) {
        throw VornFeedbackError::invalidEndpoint();
    }
    const std::string boundary = newBoundary();
    std::string subject(UnicodeText::trimmed(note.subject));
    // A missing or very short subject is not an error: "Hi" has two characters and is replaced by
    // the app name and the kind's title.
    if (CharacterBreaks::countOf(subject) < 3) {
        subject = defaultSubject(note.appName, note.kind, note.language);
    }
    // An idea for a new app concerns no existing program, so its slug is the fixed "new_app" while
    // program_name still names the sending app. The operating system is looked up only when the
    // note brings no description.
    const std::vector<Field> fields{
        {"type", std::string(VornFeedbackKinds::rawValue(note.kind))},
        {"program_slug",
         note.kind == VornFeedbackKind::newApp ? std::string("new_app") : normalizedAppSlug(note.appName)},
        {"program_name", note.appName},
        {"email", email},
        {"sender_name", std::string(UnicodeText::trimmed(note.senderName))},
        {"subject", subject},
        {"message", message},
        {"app_version", note.version.shortVersion},
        {"os_info", note.osDescription ? *note.osDescription : currentOSDescription()},
        {"locale", std::string(note.language.rawValue())},
        {"source", "desktop_app"},
    };

    HttpRequest request;
    request.url = endpoint;
    request.method = "POST";
    request.timeout = std::chrono::seconds(25);
    // The boundary here must be the same one given to buildMultipartBody, or the receiver cannot
    // find the parts.
    request.headers.add("Content-Type", "multipart/form-data; boundary=" + boundary);
    request.headers.add("Accept", "application/json");
    std::string agent = "HalvanOn/" + note.appName + " VornKit";
    // The app name is part of this header, and a line break or null character in it would break
    // the header apart.
    std::erase_if(agent, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
    request.headers.add("User-Agent", agent);
    request.body = buildMultipartBody(boundary, fields, note.screenshots);

    HttpResponse response;
    try {
        response = session.send(request, stop);
    } catch (const HttpTransportError &error) {
        throw VornFeedbackError::networkFailure(error.what());
    }
    // With exceptions turned off, a body that is not JSON, such as an HTML error page, gives a
    // discarded value instead of throwing, and the status code still decides the outcome.
    const auto json = nlohmann::json::parse(response.body, nullptr, false);
    const bool isObject = !json.is_discarded() && json.is_object();
    // Treats a missing member and one of another type alike, so get is called only on a string.
    const auto stringMember = [&](const char *name) -> std::optional<std::string> {
        if (isObject && json.contains(name) && json.at(name).is_string()) {
            return json.at(name).get<std::string>();
        }
        return std::nullopt;
    };
    if (response.head.isSuccess()) {
        VornFeedbackReceipt receipt;
        // A success status counts as delivered even without a readable body: a fixed code, the
        // number of screenshots sent and a thank-you text in the note's language fill in for
        // missing members.
        receipt.referenceCode = stringMember("reference_code").value_or("VORN-FB-OK");
        if (isObject && json.contains("attachments_count") && json.at("attachments_count").is_number_integer()) {
            receipt.attachmentsCount = json.at("attachments_count").get<std::int64_t>();
        } else {
            receipt.attachmentsCount = static_cast<std::int64_t>(note.screenshots.size());
        }
        receipt.message =
            stringMember("message").value_or(vornText("Thank you! Your feedback has been received.",
                                                      "Teşekkürler! Geri bildiriminiz bize ulaştı.", note.language));
        return receipt;
    }
    // The server's own message is preferred; without one, or with an empty one, the status is
    // shown, as in "HTTP 500".
    if (const auto text = stringMember("message"); text && !text->empty()) {
        throw VornFeedbackError::serverRejected(*text);
    }
    throw VornFeedbackError::serverRejected("HTTP " + std::to_string(response.head.statusCode));
}

// Takes the first name that is not blank: display name, program name, then the kernel's name for
// the process. The kernel's comes last because it is cut to 15 bytes. The fallback is returned as
// given, without trimming.
std::string VornFeedbackService::resolvedCurrentAppName(const std::string &fallback)
{
    std::string comm;
    if (std::ifstream in("/proc/self/comm"); in) {
        std::getline(in, comm);
    }
    for (const std::string &candidate : {ProgramInfo::displayName(), ProgramInfo::name(), comm}) {
        const std::string_view trimmed = UnicodeText::trimmed(candidate);
        if (!trimmed.empty()) {
            return std::string(trimmed);
        }
    }
    return fallback;
}

} // namespace vorn
