#include "VornDBCore/RedisRESPDriver/RedisClient.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/RedisRESPDriver/RESPCodec.h"
#include "VornDBCore/RedisRESPDriver/RedisSocket.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace vorndb {
namespace {

constexpr std::size_t chunkSize = 65536;

std::uint16_t clampedPort(std::int64_t port)
{
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(port, 1, 65535));
}

RedisSocket::Clock::time_point deadlineAfter(double seconds)
{
    return RedisSocket::Clock::now() +
           std::chrono::duration_cast<RedisSocket::Clock::duration>(std::chrono::duration<double>(seconds));
}

void drain(int fd)
{
    std::uint64_t count = 0;
    while (::read(fd, &count, sizeof count) > 0) {
    }
}

} // namespace

RedisClient::RedisClient(std::string host, std::int64_t port, bool useTLS, double timeoutSeconds, RedisTLSSettings tls)
    : host_(std::move(host)), port_(clampedPort(port)), useTLS_(useTLS),
      timeoutSeconds_(timeoutSeconds >= 1.0 ? timeoutSeconds : 1.0), tls_(std::move(tls)),
      cancelFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

RedisClient::~RedisClient()
{
    disconnect();
    if (cancelFd_ >= 0) {
        ::close(cancelFd_);
    }
}

bool RedisClient::isConnected() const
{
    const std::lock_guard lock(exchangeMutex_);
    return connection_ != nullptr;
}

void RedisClient::closeLocked()
{
    connection_.reset();
    readBuffer_.clear();
    decoder_.reset();
}

void RedisClient::connect()
{
    const std::lock_guard lock(exchangeMutex_);
    closeLocked();
    connection_ = RedisSocket::open(host_, port_, useTLS_, tls_, deadlineAfter(timeoutSeconds_), cancelFd_);
}

void RedisClient::disconnect()
{
    // Wake a call that waits on the network, so that it gives up the lock at once.
    if (cancelFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(cancelFd_, &one, sizeof one);
    }
    const std::lock_guard lock(exchangeMutex_);
    closeLocked();
    if (cancelFd_ >= 0) {
        drain(cancelFd_);
    }
}

RESPValue RedisClient::sendCommand(const std::vector<std::string> &arguments)
{
    const std::lock_guard lock(exchangeMutex_);
    if (!connection_) {
        throw DatabaseDriverError::notConnected();
    }
    RESPValue reply;
    try {
        connection_->sendAll(RESPCodec::encodeCommand(arguments), deadlineAfter(timeoutSeconds_));
        reply = receiveNextValue();
    } catch (...) {
        // The reply is lost or out of step: what arrives later would answer the wrong command.
        closeLocked();
        throw;
    }
    if (const auto *error = std::get_if<RESPValue::Error>(&reply.storage())) {
        throw DatabaseDriverError::queryFailed(error->text);
    }
    return reply;
}

RESPValue RedisClient::receiveNextValue()
{
    if (!readBuffer_.empty()) {
        if (auto value = decoder_.decode(readBuffer_)) {
            readBuffer_.erase(0, decoder_.consumed());
            return std::move(*value);
        }
    }
    while (true) {
        if (!connection_->receive(readBuffer_, chunkSize, deadlineAfter(timeoutSeconds_))) {
            throw DatabaseDriverError::networkError("Redis connection closed by peer.");
        }
        if (auto value = decoder_.decode(readBuffer_)) {
            readBuffer_.erase(0, decoder_.consumed());
            return std::move(*value);
        }
    }
}

} // namespace vorndb
