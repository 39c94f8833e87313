#pragma once

#include "support/FakeHttpServer.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vorn::test {

// A fake catalog endpoint at "/models.json" whose answer the test sets. With `honourETag`, a request
// whose If-None-Match equals the current ETag gets 304.
class FakeCatalogServer {
public:
    struct Answer {
        int status = 200;
        std::string body;
        std::optional<std::string> etag;
        bool honourETag = true;
    };

    FakeCatalogServer()
    {
        server_->get("/models.json", [this](const httplib::Request &request, httplib::Response &response) {
            const std::lock_guard lock(mutex_);
            if (answer_.honourETag && answer_.etag && request.get_header_value("If-None-Match") == *answer_.etag) {
                response.status = 304;
                return;
            }
            response.status = answer_.status;
            response.set_content(answer_.body, "application/json");
            if (answer_.etag) {
                response.set_header("ETag", *answer_.etag);
            }
        });
    }

    void answer(Answer answer)
    {
        const std::lock_guard lock(mutex_);
        answer_ = std::move(answer);
    }
    std::string url() const { return url_; }
    std::vector<FakeHttpServer::Recorded> requests() const
    {
        return server_ ? server_->requests() : std::vector<FakeHttpServer::Recorded>{};
    }
    // Nothing listens at the URL afterwards.
    void stop() { server_.reset(); }

private:
    // Before the server, whose handler threads read them until it stops.
    std::mutex mutex_;
    Answer answer_;
    std::unique_ptr<FakeHttpServer> server_ = std::make_unique<FakeHttpServer>();
    std::string url_ = server_->url("/models.json");
};

} // namespace vorn::test
