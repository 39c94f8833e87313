#pragma once

#include "VornKit/Platform/HttpRequest.h"
#include "VornKit/Platform/HttpResponse.h"

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string_view>

namespace vorn {

// Blocking HTTP transfers over http:// and https:// only (redirects followed unless the request
// says not), one connection per call; for worker threads. A stop request aborts a running transfer at once with a
// cancelled HttpTransportError. No transfer outlives the session's longest transfer time, whatever deadline
// its request sets (none included), so a peer that trickles bytes forever cannot hold one. Safe to use from
// several threads.
class HttpSession {
public:
    // Receives the final answer's head once, before its first body byte.
    using HeadHandler = std::function<void(const HttpResponseHead &)>;
    // Receives body bytes as they arrive; returning false closes the transfer, which then ends normally.
    using BodyHandler = std::function<bool(std::string_view)>;

    static constexpr std::chrono::milliseconds defaultLongestTransfer{std::chrono::minutes(15)};

    static std::shared_ptr<HttpSession> shared();

    explicit HttpSession(std::chrono::milliseconds longestTransfer = defaultLongestTransfer);

    // The whole answer, up to the request's maximumAnswerBytes. Throws HttpTransportError.
    HttpResponse send(const HttpRequest &request, std::stop_token stop = {}) const;
    // The answer streamed through the two handlers. Throws HttpTransportError, and whatever a handler throws.
    void stream(const HttpRequest &request, const HeadHandler &onHead, const BodyHandler &onBody,
                std::stop_token stop = {}) const;

private:
    std::chrono::milliseconds longestTransfer_;
};

} // namespace vorn
