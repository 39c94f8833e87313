#pragma once

#include <httplib.h>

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
};

// A loopback port on which nothing listens (bound and released again).
int unusedLoopbackPort();

} // namespace vorn::test
