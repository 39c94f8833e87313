#pragma once

#include "VornKit/Platform/HttpHeaders.h"

#include <chrono>
#include <cstddef>
#include <string>

namespace vorn {

// One HTTP request. The time-out is an idle limit: connecting, or waiting for the next byte. The
// deadline bounds the whole transfer, so a peer that sends a byte now and then cannot hold it open.
struct HttpRequest {
    std::string url;
    std::string method = "GET";
    HttpHeaders headers{};
    std::string body{};
    std::chrono::milliseconds timeout{std::chrono::seconds(60)};
    // From the start to the last body byte; zero leaves the session's longest transfer time.
    std::chrono::milliseconds deadline{0};
    // Off for requests that carry a secret: a redirect would hand it to whatever host the answer
    // names. The 3xx answer itself is then the result.
    bool followRedirects = true;
    // HttpSession::send ends the transfer and throws past this many body bytes, so an endless or huge
    // answer cannot fill the memory. stream() leaves the bound to its body handler.
    std::size_t maximumAnswerBytes = std::size_t{16} << 20;

    bool operator==(const HttpRequest &) const = default;
};

} // namespace vorn
