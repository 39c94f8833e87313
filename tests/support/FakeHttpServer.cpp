/*
 * Runs a cpp-httplib server on a background thread for the life of the object and keeps a copy of
 * what clients send. The registration methods pass their handlers through recording(), so a
 * request is stored under the mutex first and a test can read it back with requests(). The same
 * mutex guards the stop flag that trickling answers wait on, which lets the destructor end them
 * before it joins the listening thread.
 */
#include "support/FakeHttpServer.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace vorn::test {

FakeHttpServer::FakeHttpServer()
{
    // Binding happens here rather than on the thread, so a failure reaches the test as an
    // exception and the port is known before url() can be called.
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        throw std::runtime_error("the fake HTTP server cannot bind a loopback port");
    }
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Bound sockets already queue connections; waiting for the loop keeps stop() from racing its start.
    while (!server_.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

FakeHttpServer::~FakeHttpServer()
{
    {
        const std::lock_guard lock(mutex_);
        // Set under the mutex: a trickling answer could otherwise read false, miss the
        // notification below and sleep for another interval.
        stopped_ = true;
    }
    stopping_.notify_all(); // ends trickling answers, whose threads the stop below joins
    server_.stop();
    thread_.join();
}

void FakeHttpServer::post(const std::string &path, Handler handler)
{
    server_.Post(path, recording(std::move(handler)));
}

void FakeHttpServer::get(const std::string &path, Handler handler)
{
    server_.Get(path, recording(std::move(handler)));
}

void FakeHttpServer::put(const std::string &path, Handler handler)
{
    server_.Put(path, recording(std::move(handler)));
}

void FakeHttpServer::del(const std::string &path, Handler handler)
{
    server_.Delete(path, recording(std::move(handler)));
}

FakeHttpServer::Handler FakeHttpServer::recording(Handler handler)
{
    return [this, handler = std::move(handler)](const httplib::Request &request, httplib::Response &response) {
        {
            // The lock covers just the copy. The mutex is not recursive, so a handler that calls
            // requests() would deadlock if it were still held.
            const std::lock_guard lock(mutex_);
            requests_.push_back({request.method, request.path, request.target, request.headers, request.body});
        }
        handler(request, response);
    };
}

void FakeHttpServer::trickle(httplib::Response &response, const std::string &contentType, std::string head,
                             std::string piece, std::chrono::milliseconds interval)
{
    response.set_chunked_content_provider(contentType, [this, head = std::move(head), piece = std::move(piece),
                                                        interval](std::size_t offset, httplib::DataSink &sink) {
        // The offset counts the body bytes sent so far, so the head goes out on the first call
        // alone.
        if (offset == 0 && !head.empty() && !sink.write(head.data(), head.size())) {
            return false;
        }
        std::unique_lock lock(mutex_);
        // Returns false when the interval passes without a stop, which sends one more piece, and
        // true once stopped_ is set. With 50 ms the first piece follows the head after about 50
        // ms.
        while (!stopping_.wait_for(lock, interval, [this] { return stopped_; })) {
            // A write can block on a slow client, and recording() and the destructor need this
            // mutex meanwhile.
            lock.unlock();
            if (!sink.write(piece.data(), piece.size())) {
                return false; // the client went away
            }
            lock.lock();
        }
        // Ends the answer without its closing chunk, so the client sees it cut off, not complete.
        return false;
    });
}

std::string FakeHttpServer::url(const std::string &path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<FakeHttpServer::Recorded> FakeHttpServer::requests() const
{
    const std::lock_guard lock(mutex_);
    return requests_;
}

int unusedLoopbackPort()
{
    const int socketFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socketFd < 0) {
        throw std::runtime_error("cannot open a socket");
    }
    // The port stays zero, which asks the kernel to pick a free one; getsockname then tells which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::getsockname(socketFd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(socketFd);
        throw std::runtime_error("cannot bind a loopback port");
    }
    ::close(socketFd);
    return ntohs(address.sin_port);
}

} // namespace vorn::test
