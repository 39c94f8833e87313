/*
 * Runs one libcurl transfer per call on the calling thread, with handles created and destroyed
 * inside stream. send is a thin layer over stream that collects the body and enforces the size
 * limit. During the transfer, libcurl's callbacks gather header lines and pass body bytes on
 * through a Transfer record, which also notes why a handler ended it. stream drives the loop
 * itself so that it can watch the stop token and the deadline, and afterwards turns the recorded
 * flags and libcurl's result into a return or an exception. Handlers therefore run on the caller's
 * thread.
 */
#include "VornKit/Platform/HttpSession.h"

#include "VornKit/Platform/HttpTransportError.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>

namespace vorn {
namespace {

struct EasyDeleter {
    void operator()(CURL *easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM *multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

std::string_view trimmedField(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// What one transfer hands between libcurl's callbacks and the caller.
struct Transfer {
    CURL *easy = nullptr;
    const HttpSession::HeadHandler *onHead = nullptr;
    const HttpSession::BodyHandler *onBody = nullptr;
    HttpHeaders pendingHeaders{};
    bool headDelivered = false;
    bool stoppedByReceiver = false;
    // An exception must not travel through libcurl's C code, so it is parked here and rethrown by
    // stream once the loop is over.
    std::exception_ptr handlerError{};

    // Called for each body piece and once more at the end of stream, which covers answers without
    // a body. The flag is set before the handler runs, so a handler that throws is not called a
    // second time.
    void deliverHead()
    {
        if (headDelivered) {
            return;
        }
        headDelivered = true;
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        (*onHead)(HttpResponseHead{status, pendingHeaders});
    }
};

size_t onHeaderLine(char *data, size_t size, size_t count, void *context)
{
    auto &transfer = *static_cast<Transfer *>(context);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        transfer.pendingHeaders = {}; // a new answer: a redirect or an interim status came before
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        transfer.pendingHeaders.add(std::string(trimmedField(line.substr(0, colon))),
                                    std::string(trimmedField(line.substr(colon + 1))));
    }
    return size * count;
}

// Returning 0 for a piece that holds bytes makes libcurl end the transfer with a write error.
// stream looks at stoppedByReceiver and handlerError before that result, so the write error itself
// is not reported.
size_t onBodyBytes(char *data, size_t size, size_t count, void *context)
{
    auto &transfer = *static_cast<Transfer *>(context);
    try {
        transfer.deliverHead();
        if (!(*transfer.onBody)(std::string_view(data, size * count))) {
            transfer.stoppedByReceiver = true;
            return 0;
        }
    } catch (...) {
        transfer.handlerError = std::current_exception();
        return 0;
    }
    return size * count;
}

// Global setup has to come before other libcurl use and may not run twice at once on every libcurl
// build. The session constructor calls this, so it is done before a transfer can start.
void ensureGlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Whole seconds are shown as seconds: 30000 ms gives "30 s", while 1500 ms gives "1500 ms".
std::string durationText(std::chrono::milliseconds span)
{
    return span.count() % 1000 == 0 ? std::to_string(span.count() / 1000) + " s" : std::to_string(span.count()) + " ms";
}

[[noreturn]] void throwTransferError(CURLcode code, const char *detail)
{
    // The error buffer stays empty when libcurl has no detail to add; the general text for the
    // code is used then.
    const std::string message = *detail != '\0' ? std::string(detail) : std::string(curl_easy_strerror(code));
    throw HttpTransportError(code == CURLE_OPERATION_TIMEDOUT ? HttpTransportError::Kind::timedOut
                                                              : HttpTransportError::Kind::failed,
                             message);
}

} // namespace

std::shared_ptr<HttpSession> HttpSession::shared()
{
    static const auto session = std::make_shared<HttpSession>();
    return session;
}

HttpSession::HttpSession(std::chrono::milliseconds longestTransfer) : longestTransfer_(longestTransfer)
{
    ensureGlobalInit();
}

HttpResponse HttpSession::send(const HttpRequest &request, std::stop_token stop) const
{
    HttpResponse response;
    bool tooLarge = false;
    stream(
        request, [&](const HttpResponseHead &head) { response.head = head; },
        [&](std::string_view bytes) {
            // Compares the piece with the room left rather than adding sizes, so nothing can
            // overflow. With a limit of 10 and 8 bytes held, 2 are left: a piece of 2 is appended,
            // a piece of 3 is refused whole.
            if (bytes.size() >
                request.maximumAnswerBytes - std::min(response.body.size(), request.maximumAnswerBytes)) {
                tooLarge = true;
                return false;
            }
            response.body.append(bytes);
            return true;
        },
        std::move(stop));
    // stream returns normally when a body handler stops it, so this flag alone tells a cut-off
    // answer from a complete one.
    if (tooLarge) {
        throw HttpTransportError(HttpTransportError::Kind::failed,
                                 "the answer is larger than " + std::to_string(request.maximumAnswerBytes) + " bytes");
    }
    return response;
}

void HttpSession::stream(const HttpRequest &request, const HeadHandler &onHead, const BodyHandler &onBody,
                         std::stop_token stop) const
{
    if (stop.stop_requested()) {
        throw HttpTransportError(HttpTransportError::Kind::cancelled, "cancelled");
    }
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) {
        throw HttpTransportError(HttpTransportError::Kind::failed, "cannot start an HTTP transfer");
    }
    Transfer transfer{.easy = easy.get(), .onHead = &onHead, .onBody = &onBody};
    char errorText[CURL_ERROR_SIZE] = {};

    std::unique_ptr<curl_slist, ListDeleter> headerList;
    auto appendHeader = [&](const std::string &line) {
        // curl_slist_append returns the head of the list, which is the same pointer as before once
        // the list is not empty. The old pointer is therefore released before the reset, which
        // would otherwise free the list it is about to keep. On failure the old list is untouched
        // and still owned.
        curl_slist *extended = curl_slist_append(headerList.get(), line.c_str());
        if (extended == nullptr) {
            throw HttpTransportError(HttpTransportError::Kind::failed, "out of memory");
        }
        (void)headerList.release();
        headerList.reset(extended);
    };
    for (const auto &[name, value] : request.headers.fields()) {
        appendHeader(name + ": " + value);
    }
    appendHeader("Expect:"); // no 100-continue round trip before a request body

    CURL *handle = easy.get();
    const long timeoutMs = static_cast<long>(request.timeout.count());
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    // An eleventh redirect ends the transfer with an error.
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    // Keeps libcurl from using signals, which act on the whole process and do not suit transfers
    // on several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    // libcurl keeps only the pointer, so headerList has to live until the transfer is over; the
    // same holds for errorText and transfer.
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    // An idle limit like a browser's: fewer than one byte per second for the whole time-out ends it.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // The option counts whole seconds and zero would switch the limit off, hence the minimum:
    // 60000 ms gives 60, 500 ms gives 1.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, std::max(1L, timeoutMs / 1000));
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeaderLine);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBodyBytes);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    if (request.method == "POST") {
        // The explicit size lets a body contain zero bytes. The body is not copied, so request
        // must stay unchanged until stream returns.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
    } else if (request.method != "GET") {
        // Replaces only the method word. Setting POSTFIELDS below makes libcurl send a body, still
        // under this word.
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        if (!request.body.empty()) {
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
        }
    }

    using Clock = std::chrono::steady_clock;
    // The shorter of the two limits wins. With a session limit of 15 minutes, a request for 30
    // seconds gets 30 seconds, while one for 20 minutes or for zero gets 15 minutes.
    const std::chrono::milliseconds deadline =
        request.deadline.count() > 0 ? std::min(request.deadline, longestTransfer_) : longestTransfer_;
    const bool hasDeadline = deadline.count() > 0;
    const Clock::time_point deadlineAt = Clock::now() + deadline;
    curl_multi_add_handle(multi.get(), handle);
    bool cancelled = false;
    bool pastDeadline = false;
    // Stays empty when the loop is left before libcurl reports the transfer as done.
    std::optional<CURLcode> result;
    {
        // The enclosing block ends the stop callback before the handles are taken down. Its
        // destructor waits for a callback running on another thread, so the wake-up cannot reach a
        // multi handle that is already gone.
        CURLM *multiHandle = multi.get();
        // Wakes the poll below at once, so a cancelled transfer closes without waiting for the network.
        std::stop_callback wake(stop, [multiHandle] { curl_multi_wakeup(multiHandle); });
        int running = 1;
        while (running > 0) {
            if (stop.stop_requested()) {
                cancelled = true;
                break;
            }
            // Checked here rather than left to libcurl, whose time-out shares its error with the idle limit.
            if (hasDeadline && Clock::now() >= deadlineAt) {
                pastDeadline = true;
                break;
            }
            if (curl_multi_perform(multiHandle, &running) != CURLM_OK) {
                break;
            }
            if (running > 0) {
                // Wakes at least once a second, sooner when the deadline is near. Rounding up
                // turns 0.4 ms left into a wait of 1 ms instead of 0, which would spin; a deadline
                // already passed is clamped to 0, and the next round ends the loop.
                int waitMs = 1000;
                if (hasDeadline) {
                    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadlineAt - Clock::now());
                    waitMs = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, waitMs));
                }
                // A wake-up that arrives while no poll is running makes the next poll return at
                // once, so a stop requested just before this line is not slept through.
                curl_multi_poll(multiHandle, nullptr, 0, waitMs, nullptr);
            }
        }
        int pending = 0;
        while (CURLMsg *message = curl_multi_info_read(multiHandle, &pending)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == handle) {
                result = message->data.result;
            }
        }
    }
    curl_multi_remove_handle(multi.get(), handle);

    // The order matters: a handler's own exception comes first, then cancellation and the
    // deadline, and libcurl's result last, because a handler that ended the transfer shows up
    // there as a mere write error.
    if (transfer.handlerError) {
        std::rethrow_exception(transfer.handlerError);
    }
    if (cancelled) {
        throw HttpTransportError(HttpTransportError::Kind::cancelled, "cancelled");
    }
    if (pastDeadline) {
        throw HttpTransportError(HttpTransportError::Kind::timedOut,
                                 "the answer did not complete within " + durationText(deadline));
    }
    if (transfer.stoppedByReceiver) {
        return;
    }
    // Reached when curl_multi_perform itself failed, so no result was recorded for the transfer.
    if (!result) {
        throw HttpTransportError(HttpTransportError::Kind::failed, "the HTTP transfer stopped unexpectedly");
    }
    if (*result != CURLE_OK) {
        throwTransferError(*result, errorText);
    }
    transfer.deliverHead(); // an answer without a body
}

} // namespace vorn
