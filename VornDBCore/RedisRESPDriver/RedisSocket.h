#pragma once

#include "VornDBCore/RedisRESPDriver/RedisTLSSettings.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vorndb {

// One open TCP or TLS connection. Every wait is bounded by its deadline and by `cancelFd`, an
// event descriptor that another thread makes readable to abandon the wait. Failures are thrown as
// DatabaseDriverError: networkError with the system's or TLS library's text, or timeout.
class RedisSocket {
public:
    using Clock = std::chrono::steady_clock;

    // Resolves, connects and (with TLS) completes the handshake before `deadline`.
    static std::unique_ptr<RedisSocket> open(const std::string &host, std::uint16_t port, bool useTLS,
                                             const RedisTLSSettings &tls, Clock::time_point deadline, int cancelFd);
    ~RedisSocket();
    RedisSocket(const RedisSocket &) = delete;
    RedisSocket &operator=(const RedisSocket &) = delete;

    void sendAll(std::string_view bytes, Clock::time_point deadline);
    // Appends between 1 and `maxBytes` received bytes to `out`; returns false at the end of the stream.
    bool receive(std::string &out, std::size_t maxBytes, Clock::time_point deadline);
    // True when data has arrived that nobody has read, without waiting. The end of the stream and
    // errors are not data: the next send or receive reports them. May consume what it finds.
    bool hasUnreadData();

private:
    struct Impl;
    explicit RedisSocket(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace vorndb
