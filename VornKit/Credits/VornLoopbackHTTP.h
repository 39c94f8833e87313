#pragma once

#include "VornKit/Credits/VornCreditsError.h"
#include "VornKit/Localization/VornLanguage.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

namespace vorn {

// Wakes an accept loop from any thread: a flag, and a pipe whose write end makes the loop's poll
// return at once.
class VornLoopbackCancelSignal {
public:
    VornLoopbackCancelSignal(); // a failed pipe leaves cancellation to the flag alone
    ~VornLoopbackCancelSignal();
    VornLoopbackCancelSignal(const VornLoopbackCancelSignal &) = delete;
    VornLoopbackCancelSignal &operator=(const VornLoopbackCancelSignal &) = delete;

    void cancel();
    bool isCancelled() const;
    int readFD() const;
    void close(); // both ends, once

private:
    mutable std::mutex lock_;
    int readFD_ = -1;
    int writeFD_ = -1;
    bool cancelled_ = false;
};

// A callback that carried a code and the expected state; the browser's connection is still open and
// unanswered. The receiver writes the final page and closes it.
struct VornLoopbackCallbackHit {
    std::string code;
    int clientFD = -1;
};

// The one-shot HTTP listener on 127.0.0.1 that the browser comes back to after the portal.
struct VornLoopbackHTTP {
    struct Listener {
        int fd = -1;
        std::uint16_t port = 0;
    };
    using Outcome = std::variant<VornLoopbackCallbackHit, VornCreditsError>;

    // A blocking, close-on-exec IPv4 socket listening on 127.0.0.1 at a port the system chose.
    // Throws VornCreditsError::signInFailed.
    static Listener bindEphemeralLoopback();

    // Serves the browser's requests until a callback carries a code and the expected state, the
    // deadline passes (time-outs below 1 s count as 1 s) or the signal is cancelled. A stop request
    // cancels the signal. Throws the outcome's error. Never closes the listening socket.
    static VornLoopbackCallbackHit awaitCallback(int listenFD, std::string_view expectedState, double timeoutSeconds,
                                                 VornLoopbackCancelSignal &cancelSignal, std::stop_token stop = {});
    static Outcome blockingAcceptLoop(int listenFD, std::string_view expectedState, double timeoutSeconds,
                                      VornLoopbackCancelSignal &cancelSignal);

    // The request target of the first line (at most 8192 bytes are read), or none. A readable
    // `cancelFD` ends the reading at once, so a client that dawdles cannot hold off a cancellation.
    static std::optional<std::string> readRequestTarget(int fd, int cancelFD = -1);
    // Writes all of it or gives up silently at the first failed write; never raises SIGPIPE.
    static void writeRawResponse(int fd, std::string_view text);

    static std::string htmlEscape(std::string_view text);
    static std::string htmlPage(std::string_view title, std::string_view message, std::string_view accentColor);
    static std::string httpResponse(int statusCode, std::string_view reasonPhrase, std::string_view html);
};

} // namespace vorn
