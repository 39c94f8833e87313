#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorn::test {

// A fake HTTP/1.1 server on 127.0.0.1 and a port of its own, for one test. Handlers are plain
// cpp-httplib handlers; every request is recorded before its handler runs.
class FakeHttpServer {
public:
    using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;

    struct Recorded {
        std::string method;
        std::string path;   // percent-decoded
        std::string target; // as sent
        httplib::Headers headers;
        std::string body;
    };

    FakeHttpServer();
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer &) = delete;
    FakeHttpServer &operator=(const FakeHttpServer &) = delete;

    // Register before the first request.
    void post(const std::string &path, Handler handler);
    void get(const std::string &path, Handler handler);
    void put(const std::string &path, Handler handler);
    void del(const std::string &path, Handler handler);

    // Makes `response` send `head`, then `piece` every `interval` while the client reads and the server
    // runs: a peer that never finishes, yet is never quiet long enough for an idle limit. Under a type the
    // server compresses (JSON, most text) the compressor would hold the pieces back: name another.
    void trickle(httplib::Response &response, const std::string &contentType, std::string head, std::string piece,
                 std::chrono::milliseconds interval);

    int port() const { return port_; }
    std::string url(const std::string &path) const;
    std::vector<Recorded> requests() const;

private:
    Handler recording(Handler handler);

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Recorded> requests_;
    std::condition_variable stopping_;
    bool stopped_ = false;
};

// A loopback port on which nothing listens (bound and released again).
int unusedLoopbackPort();

} // namespace vorn::test
