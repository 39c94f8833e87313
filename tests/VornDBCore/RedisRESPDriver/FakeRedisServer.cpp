#include "FakeRedisServer.h"

#include "VornDBCore/RedisRESPDriver/RESPCodec.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include <gtest/gtest.h>

#include <memory>

namespace vorndb::test {

std::vector<std::string> FakeRedisPeer::readCommand()
{
    while (true) {
        if (auto decoded = RESPCodec::decodeNext(buffer_)) {
            buffer_.erase(0, decoded->bytesConsumed);
            std::vector<std::string> arguments;
            for (const RESPValue &argument : *decoded->value.arrayValue()) {
                arguments.push_back(std::get<RESPValue::BulkString>(argument.storage()).bytes);
            }
            return arguments;
        }
        char chunk[4096];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) {
            return {};
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

bool FakeRedisPeer::send(const std::string &bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

FakeRedisServer::FakeRedisServer(Script script)
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 8) != 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        throw std::runtime_error("fake server: no listening socket");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, script = std::move(script)] {
        while (!stopping_) {
            pollfd listening{listenFd_, POLLIN, 0};
            if (::poll(&listening, 1, 50) <= 0) {
                continue;
            }
            const int fd = ::accept(listenFd_, nullptr, nullptr);
            if (fd < 0) {
                continue;
            }
            ++connections_;
            peerFd_ = fd;
            FakeRedisPeer peer(fd);
            script(peer);
            peerFd_ = -1;
            ::close(fd);
        }
    });
}

FakeRedisServer::~FakeRedisServer()
{
    stopping_ = true;
    // Ends a script still waiting for a client that has not gone away.
    if (const int fd = peerFd_.load(); fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
    }
    ::shutdown(listenFd_, SHUT_RDWR);
    thread_.join();
    ::close(listenFd_);
}

FakeRedisServer::Script firstConnection(std::function<void(FakeRedisPeer &)> misbehaviour)
{
    auto count = std::make_shared<int>(0);
    return [count, misbehaviour = std::move(misbehaviour)](FakeRedisPeer &peer) {
        if ((*count)++ == 0) {
            misbehaviour(peer);
            return;
        }
        while (!peer.readCommand().empty()) {
            peer.send("+PONG\r\n");
        }
    };
}

DatabaseDriverError failureOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const DatabaseDriverError &error) {
        return error;
    }
    ADD_FAILURE() << "expected a driver error";
    return DatabaseDriverError::notConnected();
}

} // namespace vorndb::test
