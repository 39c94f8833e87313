/*
 * Talks to a local agent browser over HTTP on 127.0.0.1. Requests other than the health check go
 * through call(), which reads the token file, checks the address and the owner of the listening
 * port, and only then sends the token. A web lookup opens a page, takes its text from the first
 * answer or from a second snapshot request, and leaves the release to a background job. Opening an
 * external link checks health first, then opens and releases in the foreground and reports the
 * outcome as a bool.
 */
#include "VornKit/Agent/VornAgentBrowserBridge.h"

#include "VornKit/Credits/VornCreditsAccountManager.h"
#include "VornKit/Foundation/VornExecutor.h"
#include "VornKit/Localization/CharacterBreaks.h"
#include "VornKit/Platform/HttpURL.h"
#include "VornKit/Platform/XdgPaths.h"
#include "VornKit/Text/UnicodeText.h"
#include "VornKit/Text/Utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <stop_token>

namespace vorn {
namespace {

using Json = nlohmann::json;

// Bounds the memory used for the token file; a larger file counts as unreadable.
constexpr std::size_t maximumTokenFileBytes = 64 * 1024;

std::chrono::milliseconds toTimeout(double seconds)
{
    // The cast drops any part below a millisecond: 1.5 gives 1500.
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

// Gives nullopt when the file can't be opened or fails a check. O_NOFOLLOW refuses a symbolic link
// as the last path component, and O_NONBLOCK keeps the open from waiting when the path is a FIFO.
std::optional<std::string> readPrivateFile(const std::filesystem::path &file)
{
    // O_NOFOLLOW and fstat: the checks concern the very file that is read.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<std::string> text;
    struct stat info {};
    // Takes only a regular file that belongs to the effective user, is not writable by others and
    // is within the size limit.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        (info.st_mode & S_IWOTH) == 0 && static_cast<std::size_t>(info.st_size) <= maximumTokenFileBytes) {
        // One byte more than the limit, so a file that grew after fstat fills the buffer and is
        // rejected below instead of being cut short.
        std::string bytes(maximumTokenFileBytes + 1, '\0');
        std::size_t filled = 0;
        // A read may deliver less than was asked for, so reading goes on until the end of the file
        // or a full buffer.
        for (ssize_t got = 0; filled < bytes.size(); filled += static_cast<std::size_t>(got)) {
            got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
            if (got <= 0) {
                break;
            }
        }
        if (filled <= maximumTokenFileBytes) {
            bytes.resize(filled);
            text = std::move(bytes);
        }
    }
    ::close(fd);
    return text;
}

// A missing member and one that isn't a string both give empty text, which the callers treat as
// "no text here". The argument must be a JSON object.
std::string stringMember(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

} // namespace

// The first call creates the bridge, and later calls share it; initialization of a local static is
// thread-safe.
std::shared_ptr<VornAgentBrowserBridge> VornAgentBrowserBridge::shared()
{
    static const auto bridge = create();
    return bridge;
}

std::shared_ptr<VornAgentBrowserBridge>
VornAgentBrowserBridge::create(int port, std::optional<std::filesystem::path> baseDirectory,
                               std::shared_ptr<HttpSession> session)
{
    auto folder = baseDirectory ? std::move(*baseDirectory) : XdgPaths::home() / ".vornagentbrowser";
    // The bridge has to be owned by a shared_ptr, because scheduleRelease() calls
    // shared_from_this().
    return std::shared_ptr<VornAgentBrowserBridge>(
        new VornAgentBrowserBridge(port, std::move(folder), std::move(session)));
}

VornAgentBrowserBridge::VornAgentBrowserBridge(int port, std::filesystem::path baseDirectory,
                                               std::shared_ptr<HttpSession> session)
    : port_(port), baseDirectory_(std::move(baseDirectory)), session_(std::move(session))
{
}

std::string VornAgentBrowserBridge::baseAddress() const
{
    return "http://127.0.0.1:" + std::to_string(port_);
}

// Reads the file anew each time, so a replaced token takes effect with the next call.
std::optional<std::string> VornAgentBrowserBridge::readToken() const
{
    const auto bytes = readPrivateFile(tokenFileURL());
    if (!bytes || !utf8::isValid(*bytes)) {
        return std::nullopt;
    }
    const std::string token(UnicodeText::trimmed(*bytes));
    // The length is counted after trimming, so surrounding whitespace, such as a final newline,
    // doesn't help a short token reach the minimum.
    if (CharacterBreaks::countOf(token) < minimumTokenCharacters || !VornCreditsAccountManager::isUsableToken(token)) {
        return std::nullopt;
    }
    return token;
}

// Sends no token, so it works before one exists. Any failure, exceptions included, gives a default
// Health rather than an error.
VornAgentBrowserBridge::Health VornAgentBrowserBridge::checkHealth() const
{
    try {
        const HttpRequest request{.url = baseAddress() + "/api/health", .timeout = std::chrono::milliseconds(1500)};
        const HttpResponse response = session_->send(request);
        if (response.head.statusCode != 200) {
            return {};
        }
        // With exceptions turned off, a body that isn't JSON becomes a discarded value, which
        // fails the object test.
        const Json answer = Json::parse(response.body, nullptr, false);
        if (!answer.is_object()) {
            return {};
        }
        const auto ok = answer.find("ok");
        // Only a boolean true counts; 1 or "true" does not.
        if (ok == answer.end() || !ok->is_boolean() || !ok->get<bool>()) {
            return {};
        }
        const auto version = answer.find("version");
        return {true, version != answer.end() && version->is_string() ? std::optional(version->get<std::string>())
                                                                      : std::nullopt};
    } catch (...) {
        return {};
    }
}

// Returns the answer's JSON object on a success status and throws VornAgentBrowserError for the
// failures it detects itself. What the session throws passes through to the caller.
Json VornAgentBrowserBridge::call(std::string path, const std::string &method, const std::optional<Json> &body,
                                  double timeoutSeconds, std::stop_token stop) const
{
    const auto token = readToken();
    if (!token) {
        throw VornAgentBrowserError(401, "VornAgentBrowser API token not found (~/.vornagentbrowser/token).");
    }
    // Without the slash the path could run into the port: with port 80, "80/x" would produce an
    // address on port 8080.
    if (!path.starts_with('/')) {
        path.insert(path.begin(), '/');
    }
    const std::string address = baseAddress() + path;
    const auto url = HttpURL::parse(address);
    // Parses the joined address again and compares host and port, so the token can't be sent to a
    // destination the path has altered.
    if (!url || url->host != "127.0.0.1" || url->port != port_) {
        throw VornAgentBrowserError(400, "Invalid VornAgentBrowser endpoint path.");
    }
    // Any local user may listen on a loopback port; the token goes only to a listener of our own.
    if (!agent::loopbackListenerBelongsTo(port_, ::geteuid())) {
        throw VornAgentBrowserError(403, "VornAgentBrowser port is held by another user.");
    }

    HttpRequest request{.url = address, .method = method, .timeout = toTimeout(timeoutSeconds)};
    request.headers.add("Authorization", "Bearer " + *token);
    request.headers.add("Content-Type", "application/json");
    // A body given with GET is dropped.
    if (body && method != "GET") {
        request.body = body->dump();
    }
    const HttpResponse response = session_->send(request, std::move(stop));
    if (response.head.statusCode == 0) {
        throw VornAgentBrowserError(502, "No HTTP response from VornAgentBrowser.");
    }
    Json answer = Json::parse(response.body, nullptr, false);
    // Keeps the find() below valid and makes success always return an object: a 200 with an empty
    // body or with [1] gives {}.
    if (!answer.is_object()) {
        answer = Json::object();
    }
    if (response.head.isSuccess()) {
        return answer;
    }
    // Prefers the server's own error text; otherwise a 500 reads "HTTP 500".
    const auto error = answer.find("error");
    throw VornAgentBrowserError(response.head.statusCode, error != answer.end() && error->is_string()
                                                              ? error->get<std::string>()
                                                              : "HTTP " + std::to_string(response.head.statusCode));
}

// Blocks for up to two requests of 30 seconds each and returns text that is never empty. Failures
// of either request reach the caller as exceptions.
std::string VornAgentBrowserBridge::ephemeralWebLookup(const std::string &url, const std::string &agentId,
                                                       std::stop_token stop)
{
    if (!HttpURL::parse(url)) {
        throw VornAgentBrowserError(400, "Only http(s) addresses can be opened.");
    }
    const Json opened = call("/api/agent/open", "POST",
                             Json{{"agentId", agentId},
                                  {"url", url},
                                  {"ephemeral", true},
                                  {"snapshot", true},
                                  {"tokenMode", "max"},
                                  {"focus", false},
                                  {"aiClient", "vornomni"}},
                             30, stop);
    // Declared after the open call, so a failed open schedules no release, while every later exit
    // does, including a throw from the snapshot request.
    struct ReleaseOnExit {
        VornAgentBrowserBridge &bridge;
        const std::string &agentId;
        ~ReleaseOnExit() { bridge.scheduleRelease(agentId); }
    } release{*this, agentId};

    // The open request already asked for a snapshot; using it saves the second round trip.
    if (const auto snapshot = opened.find("snapshot"); snapshot != opened.end() && snapshot->is_object()) {
        if (std::string text = stringMember(*snapshot, "compactText"); !text.empty()) {
            return text;
        }
    }
    const Json answer =
        call("/api/agent/snapshot", "POST", Json{{"agentId", agentId}, {"format", "compact"}}, 30, std::move(stop));
    if (std::string text = stringMember(answer, "compactText"); !text.empty()) {
        return text;
    }
    if (std::string text = stringMember(answer, "text"); !text.empty()) {
        return text;
    }
    return "Loaded " + url + " via VornAgentBrowser.";
}

// Returns without waiting for the request. The job copies the agent id because the caller's string
// may be gone when it runs, and it swallows errors because nobody is left to receive them.
void VornAgentBrowserBridge::scheduleRelease(const std::string &agentId)
{
    // The job owns the bridge until its request is done. A quit stops it, and the profile is left to
    // the agent browser, as it is when the executor takes no more work.
    (void)VornExecutor::shared().post([self = shared_from_this(), agentId](std::stop_token stop) {
        try {
            (void)self->call("/api/agent/release", "POST", Json{{"agentId", agentId}, {"deleteProfile", true}}, 30,
                             std::move(stop));
        } catch (...) {
        }
    });
}

// Returns false when the address doesn't parse, the browser isn't running or the open fails. The
// three requests have timeouts of 1.5, 8 and 4 seconds, and all run on the calling thread.
bool VornAgentBrowserBridge::openExternalLink(const std::string &url, const std::string &agentId, bool bringToFront)
{
    if (!HttpURL::parse(url) || !checkHealth().running) {
        return false;
    }
    try {
        (void)call("/api/agent/open", "POST",
                   Json{{"agentId", agentId}, {"url", url}, {"focus", bringToFront}, {"aiClient", "vornomni"}}, 8);
    } catch (...) {
        return false;
    }
    // The link is already open here, so a failed release doesn't change the result. Unlike the
    // release after a lookup, this one doesn't ask for the profile to be deleted.
    try {
        (void)call("/api/agent/release", "POST", Json{{"agentId", agentId}}, 4);
    } catch (...) {
    }
    return true;
}

} // namespace vorn
