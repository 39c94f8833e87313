/*
 * Receives the browser's callback at the end of a sign-in, on a socket bound to 127.0.0.1. The
 * listening socket is made first; awaitCallback then runs the accept loop, which hands each
 * accepted connection to serve. There the request target is read, taken apart and checked, and the
 * connection is either closed or passed on open inside a hit. The cancel signal is shared with
 * other threads, and its pipe is polled beside the listening socket and beside the client being
 * read. Failures in the loop travel as an error inside the outcome and become an exception in
 * awaitCallback.
 */
#include "VornKit/Credits/VornLoopbackHTTP.h"

#include "VornKit/Text/UnicodeText.h"
#include "VornKit/Text/Utf8.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/Platform/HttpURL.h"
#include "VornKit/Platform/HttpURL.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace vorn {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kErrorAccent = "#ff647c";
constexpr std::string_view kMissingCodeAccent = "#ffb84d";

// Closes the socket before throwing, because no caller has received the descriptor yet; a negative
// fd, from a failed socket call, is skipped.
[[noreturn]] void failBinding(int fd, std::string_view en, std::string_view tr)
{
    if (fd >= 0) {
        ::close(fd);
    }
    throw VornCreditsError(VornCreditsError::SignInFailed{vornText(en, tr)});
}

// Path, names and values are held percent-decoded, so lookups compare plain text.
struct Target {
    std::string path;
    std::map<std::string, std::string> query; // the later of two equal names wins
};

// The target as a browser's address would take it apart; none when it is no address.
std::optional<Target> parseTarget(std::string_view target)
{
    // Control characters, spaces, DEL and bytes above it are refused, so non-ASCII text has to
    // arrive percent-encoded.
    for (const char c : target) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) {
            return std::nullopt;
        }
    }
    if (target.empty() || target.front() != '/') {
        return std::nullopt;
    }
    // The fragment goes before the question mark is looked for, so "/a#b?c=d" is the path "/a"
    // without a query.
    if (const auto hash = target.find('#'); hash != std::string_view::npos) {
        target = target.substr(0, hash);
    }
    const auto question = target.find('?');
    Target parsed;
    auto path = percentDecoded(target.substr(0, question));
    if (!path) {
        return std::nullopt;
    }
    parsed.path = std::move(*path);
    if (question == std::string_view::npos) {
        return parsed;
    }
    std::string_view rest = target.substr(question + 1);
    while (true) {
        const auto amp = rest.find('&');
        const std::string_view item = rest.substr(0, amp);
        // Only the first equals sign splits: "a=b=c" is the name "a" with the value "b=c". An item
        // without one, such as "flag", must still decode but is not stored.
        if (const auto equals = item.find('='); equals != std::string_view::npos) {
            auto name = percentDecoded(item.substr(0, equals));
            auto value = percentDecoded(item.substr(equals + 1));
            if (!name || !value) {
                return std::nullopt;
            }
            parsed.query[std::move(*name)] = std::move(*value);
        } else if (!percentDecoded(item)) {
            return std::nullopt;
        }
        // Tested after the item is handled, so the last one, which no ampersand follows, is not
        // lost.
        if (amp == std::string_view::npos) {
            break;
        }
        rest = rest.substr(amp + 1);
    }
    return parsed;
}

// Takes as long whatever the first difference: the state must not leak through timing.
bool sameSecret(std::string_view given, std::string_view expected)
{
    // A wrong length is noted here instead of returning early; the loop below runs over the whole
    // expected text either way.
    unsigned char difference = given.size() == expected.size() ? 0 : 1;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Past the end of a short input a zero byte stands in, which keeps the read in bounds; the
        // length has already marked the result as different.
        const char g = i < given.size() ? given[i] : '\0';
        difference |= static_cast<unsigned char>(g ^ expected[i]);
    }
    // An empty expected state matches nothing, not even an empty given one.
    return difference == 0 && !expected.empty();
}

// Answers with status 400 and a small page; closing the connection is left to the caller.
void writePage(int fd, std::string_view title, std::string_view message, std::string_view accent)
{
    VornLoopbackHTTP::writeRawResponse(
        fd, VornLoopbackHTTP::httpResponse(400, "Bad Request", VornLoopbackHTTP::htmlPage(title, message, accent)));
}

// Limits each receive and send to five seconds, so that one stalled browser cannot block the loop
// for ever in a single call. The results are ignored, as the connection also works without the
// limits.
void setClientOptions(int fd)
{
    const timeval fiveSeconds{5, 0};
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &fiveSeconds, sizeof fiveSeconds);
    (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &fiveSeconds, sizeof fiveSeconds);
}

// Serves one connection: a hit or an error ends the loop, nothing goes on waiting.
std::optional<VornLoopbackHTTP::Outcome> serve(int client, std::string_view expectedState, VornLanguage language,
                                               int cancelFD)
{
    const auto text = [&](std::string_view en, std::string_view tr) { return vornText(en, tr, language); };
    const auto target = VornLoopbackHTTP::readRequestTarget(client, cancelFD);
    // No target could be read, or a cancellation cut the reading short: the connection closes
    // without an answer and the accept loop decides what comes next.
    if (!target) {
        ::close(client);
        return std::nullopt;
    }
    const auto parsed = parseTarget(*target);
    if (!parsed) {
        writePage(client, text("Invalid request", "Geçersiz istek"),
                  text("You can close this tab and try again.", "Bu sekmeyi kapatıp yeniden deneyebilirsiniz."),
                  kErrorAccent);
        ::close(client);
        return std::nullopt;
    }
    // Browsers ask for such files on their own; an empty 204 keeps the request from being treated
    // as a callback without a code.
    if (parsed->path == "/favicon.ico" || parsed->path == "/robots.txt") {
        VornLoopbackHTTP::writeRawResponse(client, "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
        ::close(client);
        return std::nullopt;
    }
    const auto &query = parsed->query;
    const auto value = [&](const char *name) -> std::optional<std::string> {
        const auto found = query.find(name);
        return found == query.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    // A non-empty error ends the wait. The page and the returned error both show the description
    // if that parameter is present, otherwise the error value itself, such as "access_denied".
    if (const auto error = value("error"); error && !error->empty()) {
        const std::string message = value("error_description").value_or(*error);
        writePage(client, text("Connection declined", "Bağlantı reddedildi"), message, kErrorAccent);
        ::close(client);
        return VornLoopbackHTTP::Outcome(VornCreditsError(VornCreditsError::SignInFailed{message}));
    }
    // Missing and blank values both turn into empty text, so one test covers them.
    const std::string code(UnicodeText::trimmed(value("code").value_or("")));
    const std::string state(UnicodeText::trimmed(value("state").value_or("")));
    // Gives no outcome instead of an error, so a visit without a code leaves the loop waiting for
    // the real callback.
    if (code.empty()) {
        VornLoopbackHTTP::writeRawResponse(
            client, VornLoopbackHTTP::httpResponse(
                        400, "Bad Request",
                        VornLoopbackHTTP::htmlPage(text("Missing authorization code", "Yetkilendirme kodu eksik"),
                                                   text("You can close this tab and try connecting again.",
                                                        "Bu sekmeyi kapatıp yeniden bağlanmayı deneyebilirsiniz."),
                                                   kMissingCodeAccent)));
        ::close(client);
        return std::nullopt;
    }
    // A callback without the state could come from any page the browser visits: it is refused.
    if (!sameSecret(state, expectedState)) {
        writePage(client, text("Connection verification failed", "Bağlantı doğrulanamadı"),
                  text("Security state mismatch. Please close this tab and try again.",
                       "Güvenlik durumu uyuşmadı. Bu sekmeyi kapatıp yeniden deneyebilirsiniz."),
                  kErrorAccent);
        ::close(client);
        return VornLoopbackHTTP::Outcome(VornCreditsError(VornCreditsError::SignInFailed{
            text("OAuth state mismatch during loopback sign-in.", "Geri çağrı güvenlik doğrulaması başarısız oldu.")}));
    }
    // The one path that leaves the client open; the returns above close it first.
    return VornLoopbackHTTP::Outcome(VornLoopbackCallbackHit{code, client});
}

} // namespace

VornLoopbackCancelSignal::VornLoopbackCancelSignal()
{
    // Close-on-exec keeps child processes from inheriting the ends. If pipe2 fails, both stay -1
    // and a cancellation is noticed when the loop's poll next returns, which takes 60 seconds at
    // most.
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) == 0) {
        readFD_ = ends[0];
        writeFD_ = ends[1];
    }
}

VornLoopbackCancelSignal::~VornLoopbackCancelSignal()
{
    close();
}

// The flag is set before the byte is written, and nothing here reads the byte back, so the pipe
// stays readable and later polls return at once too. After close() only the flag changes.
void VornLoopbackCancelSignal::cancel()
{
    const std::lock_guard guard(lock_);
    cancelled_ = true;
    if (writeFD_ >= 0) {
        const char byte = 1;
        (void)!::write(writeFD_, &byte, 1);
    }
}

bool VornLoopbackCancelSignal::isCancelled() const
{
    const std::lock_guard guard(lock_);
    return cancelled_;
}

// Gives -1 without a pipe or after close(). The lock covers the copying only, so close() has to
// wait until no loop polls the descriptor any more.
int VornLoopbackCancelSignal::readFD() const
{
    const std::lock_guard guard(lock_);
    return readFD_;
}

// Setting each end to -1 makes a second call, such as the destructor's, do nothing. The flag is
// kept, so isCancelled still answers afterwards.
void VornLoopbackCancelSignal::close()
{
    const std::lock_guard guard(lock_);
    for (int *fd : {&readFD_, &writeFD_}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

// The order matters: with port 0 the system picks the port no later than listen, so getsockname
// can report the number only after that.
VornLoopbackHTTP::Listener VornLoopbackHTTP::bindEphemeralLoopback()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        failBinding(fd, "Could not open local loopback socket.", "Yerel bağlantı soketi açılamadı.");
    }
    const int on = 1;
    (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The constant is in host byte order, 0x7F000001, and the socket address needs network order;
    // the port is turned back with ntohs below.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        failBinding(fd, "Could not bind loopback callback port.", "Yerel geri çağrı portu bağlanamadı.");
    }
    // A browser may open several connections at once; they queue here while one is being served.
    if (::listen(fd, 8) != 0) {
        failBinding(fd, "Could not listen on loopback callback port.", "Yerel geri çağrı portu dinlenemedi.");
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &length) != 0 || ntohs(bound.sin_port) == 0) {
        failBinding(fd, "Could not determine assigned loopback port.", "Atanan yerel port okunamadı.");
    }
    return {fd, ntohs(bound.sin_port)};
}

VornLoopbackCallbackHit VornLoopbackHTTP::awaitCallback(int listenFD, std::string_view expectedState,
                                                        double timeoutSeconds, VornLoopbackCancelSignal &cancelSignal,
                                                        std::stop_token stop)
{
    // Registered before the loop starts. If a stop was requested already, the callback runs right
    // here and the loop sees the flag before its first poll. On leaving, its destructor
    // unregisters it and waits for a call still running on another thread, so the signal is not
    // touched afterwards.
    const std::stop_callback onStop(stop, [&cancelSignal] { cancelSignal.cancel(); });
    auto outcome = blockingAcceptLoop(listenFD, expectedState, timeoutSeconds, cancelSignal);
    if (auto *error = std::get_if<VornCreditsError>(&outcome)) {
        throw *error;
    }
    return std::get<VornLoopbackCallbackHit>(std::move(outcome));
}

VornLoopbackHTTP::Outcome VornLoopbackHTTP::blockingAcceptLoop(int listenFD, std::string_view expectedState,
                                                               double timeoutSeconds,
                                                               VornLoopbackCancelSignal &cancelSignal)
{
    // NaN and values below 1 become 1 second. The upper limit of 1e7 seconds, about 115 days,
    // keeps the conversion to clock ticks from overflowing, even for an infinite time-out.
    const double seconds = std::isnan(timeoutSeconds) || timeoutSeconds < 1 ? 1.0 : std::min(timeoutSeconds, 1e7);
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    const VornLanguage language = VornLanguage::current();
    const auto cancelled = [] { return Outcome(VornCreditsError(VornCreditsError::Simple::signInCancelled)); };
    if (cancelSignal.isCancelled()) {
        return cancelled();
    }
    while (true) {
        // Worked out anew each round from a fixed deadline, so requests that do not end the wait,
        // such as one for the favicon, do not prolong it.
        const auto remaining = std::chrono::duration<double>(deadline - Clock::now()).count();
        if (remaining <= 0) {
            return Outcome(VornCreditsError(VornCreditsError::Simple::signInTimedOut));
        }
        const int pipeFD = cancelSignal.readFD();
        pollfd fds[2] = {{listenFD, POLLIN, 0}, {pipeFD, POLLIN, 0}};
        // One wait lasts from 0.1 to 60 seconds. With 0.0004 s left the product 0.4 would truncate
        // to zero and the loop would spin; the lower limit makes it 100 ms. The upper limit keeps
        // a long time-out within int: 1e7 s would be 1e10 ms.
        const int waitMs = static_cast<int>(std::clamp(remaining * 1000, 100.0, 60000.0));
        const int ready = ::poll(fds, pipeFD >= 0 ? 2 : 1, waitMs);
        // An interrupted poll is no error: it skips both branches, passes the flag check at the
        // bottom and polls again.
        if (ready < 0 && errno != EINTR) {
            return Outcome(VornCreditsError(
                VornCreditsError::SignInFailed{"Loopback poll error (" + std::to_string(errno) + ")."}));
        }
        if (ready >= 0) {
            // Tested before the listening socket, so a cancellation wins over a connection that
            // arrives together with it.
            if (cancelSignal.isCancelled() || (pipeFD >= 0 && (fds[1].revents & (POLLIN | POLLERR | POLLHUP)) != 0)) {
                return cancelled();
            }
            if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
                const int client = ::accept4(listenFD, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0) {
                    // The browser may have gone between poll and accept. That or an interruption
                    // costs only this round; other errors end the wait.
                    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNABORTED) {
                        return Outcome(VornCreditsError(
                            VornCreditsError::SignInFailed{"Loopback accept error (" + std::to_string(errno) + ")."}));
                    }
                } else {
                    setClientOptions(client);
                    if (auto outcome = serve(client, expectedState, language, cancelSignal.readFD())) {
                        return std::move(*outcome);
                    }
                }
            }
        }
        // Catches a cancellation that came while a client was being served or while poll was
        // interrupted, without waiting in another poll.
        if (cancelSignal.isCancelled()) {
            return cancelled();
        }
    }
}

std::optional<std::string> VornLoopbackHTTP::readRequestTarget(int fd, int cancelFD)
{
    constexpr std::size_t limit = 8192;
    std::string buffer;
    char chunk[limit];
    // Stops at the first line break, since only the request line is needed. Each recv gets just
    // the room left, so the buffer cannot outgrow the limit.
    while (buffer.size() < limit && buffer.find("\r\n") == std::string::npos) {
        if (cancelFD >= 0) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {cancelFD, POLLIN, 0}};
            const int ready = ::poll(fds, 2, 5000);
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            // Five seconds of silence, a failed poll or an event on the cancel pipe ends the
            // reading, even if the client has data ready as well.
            if (ready <= 0 || fds[1].revents != 0) {
                return std::nullopt;
            }
        }
        const ssize_t got = ::recv(fd, chunk, limit - buffer.size(), 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A closed or timed-out connection ends the reading, but what has arrived is still parsed,
        // even without its line break.
        if (got <= 0) {
            break;
        }
        buffer.append(chunk, static_cast<std::size_t>(got));
    }
    if (!utf8::isValid(buffer)) {
        return std::nullopt;
    }
    const std::string_view line = std::string_view(buffer).substr(0, buffer.find("\r\n"));
    // Splits at runs of spaces and returns the second piece: "GET /cb?code=a HTTP/1.1" gives
    // "/cb?code=a". A line with fewer than two pieces gives none.
    std::size_t start = line.find_first_not_of(' ');
    for (int piece = 0; start != std::string_view::npos; ++piece) {
        const std::size_t end = line.find(' ', start);
        if (piece == 1) {
            return std::string(
                line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        }
        start = end == std::string_view::npos ? end : line.find_first_not_of(' ', end);
    }
    return std::nullopt;
}

void VornLoopbackHTTP::writeRawResponse(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        // send may take only part of the text; the rest goes out in the next round.
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Covers element text and double-quoted attributes, the places where htmlPage puts its values. A
// single quote stays as it is, so the result does not suit a single-quoted attribute.
std::string VornLoopbackHTTP::htmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// The message can come straight from the callback's query, so title, message and colour are
// escaped before they enter the page.
std::string VornLoopbackHTTP::htmlPage(std::string_view title, std::string_view message, std::string_view accentColor)
{
    const std::string safeTitle = htmlEscape(title);
    return "<!doctype html>\n"
           "<html lang=\"en\">\n"
           "<head><meta charset=\"utf-8\"><title>" +
           safeTitle +
           "</title></head>\n"
           "<body style=\"font-family:-apple-system,BlinkMacSystemFont,system-ui,sans-serif;background:#0d0e1a;"
           "color:#f8fafc;padding:48px;text-align:center;line-height:1.5\">\n"
           "<div style=\"max-width:460px;margin:0 auto;padding:28px;border-radius:16px;"
           "background:rgba(255,255,255,0.06);border:1px solid rgba(255,255,255,0.14)\">\n"
           "<h2 style=\"color:" +
           htmlEscape(accentColor) + ";margin:0 0 12px 0\">" + safeTitle +
           "</h2>\n"
           "<p style=\"color:rgba(255,255,255,0.78);margin:0\">" +
           htmlEscape(message) +
           "</p>\n"
           "</div>\n"
           "</body>\n"
           "</html>";
}

// Content-Length counts bytes, not characters, which matters for Turkish letters that take two
// bytes in UTF-8. The reason phrase goes in unchanged and must not contain a line break.
std::string VornLoopbackHTTP::httpResponse(int statusCode, std::string_view reasonPhrase, std::string_view html)
{
    return "HTTP/1.1 " + std::to_string(statusCode) + " " + std::string(reasonPhrase) +
           "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(html.size()) +
           "\r\nConnection: close\r\n\r\n" + std::string(html);
}

} // namespace vorn
