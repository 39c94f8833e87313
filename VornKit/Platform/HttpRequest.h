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

    bool operator==(const HttpRequest &) const = default;
};

} // namespace vorn
