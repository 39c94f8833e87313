#pragma once

#include "VornKit/Platform/HttpHeaders.h"

#include <chrono>
#include <string>

namespace vorn {

// One HTTP request. The time-out is an idle limit: connecting, or waiting for the next byte.
struct HttpRequest {
    std::string url;
    std::string method = "GET";
    HttpHeaders headers{};
    std::string body{};
    std::chrono::milliseconds timeout{std::chrono::seconds(60)};
    // Off for requests that carry a secret: a redirect would hand it to whatever host the answer
    // names. The 3xx answer itself is then the result.
    bool followRedirects = true;

    bool operator==(const HttpRequest &) const = default;
};

} // namespace vorn
