#pragma once

#include "VornDBCore/Models/DatabaseDriverError.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace vorndb::test {

// One peer connection of the fake server, seen from the server's side.
class FakeRedisPeer {
public:
    explicit FakeRedisPeer(int fd) : fd_(fd) {}
    // The next complete request as its arguments; empty when the client went away.
    std::vector<std::string> readCommand();
    // False once the client has gone away.
    bool send(const std::string &bytes);
    int fd() const { return fd_; }

private:
    int fd_;
    std::string buffer_;
};

// A TCP server on a loopback port of its own that runs `script` for each accepted connection, one
// after the other, on a thread of its own. It does what a real server will not: split replies,
// malformed replies, silence and closing mid-reply.
class FakeRedisServer {
public:
    using Script = std::function<void(FakeRedisPeer &)>;
    explicit FakeRedisServer(Script script);
    ~FakeRedisServer();

    std::uint16_t port() const { return port_; }
    int connections() const { return connections_.load(); }

private:
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> peerFd_{-1};
    std::thread thread_;
};

// Misbehaves on the first connection only; later ones answer every command with PONG, to show that the
// client is usable again.
FakeRedisServer::Script firstConnection(std::function<void(FakeRedisPeer &)> misbehaviour);

// The driver error the action throws; a test failure when it throws none.
DatabaseDriverError failureOf(const std::function<void()> &action);

} // namespace vorndb::test
