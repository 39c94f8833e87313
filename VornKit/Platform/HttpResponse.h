#pragma once

#include "VornKit/Platform/HttpHeaders.h"

#include <string>

namespace vorn {

// Status line and header fields of the final answer (after redirects).
struct HttpResponseHead {
    long statusCode = 0;
    HttpHeaders headers{};

    bool isSuccess() const { return statusCode >= 200 && statusCode <= 299; }
    bool operator==(const HttpResponseHead &) const = default;
};

struct HttpResponse {
    HttpResponseHead head{};
    std::string body{};

    bool operator==(const HttpResponse &) const = default;
};

} // namespace vorn
