#include "VornDBCore/RedisRESPDriver/RedisClient.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/RedisRESPDriver/RESPCodec.h"
#include "VornDBCore/RedisRESPDriver/RedisSocket.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <utility>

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

DatabaseDriverError strayData()
{
    return DatabaseDriverError::protocolError("Redis sent data while no reply was awaited; the connection was closed.");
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
    const std::lock_guard state(stateMutex_);
    transaction_.reset(); // the server drops it with the connection
}

void RedisClient::connect()
{
    const std::lock_guard lock(exchangeMutex_);
    closeLocked();
    closedForStrayData_ = false;
    {
        // A server reached again may name its commands otherwise (renamed ones, modules).
        const std::lock_guard state(stateMutex_);
        commandTable_.clear();
    }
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
    closedForStrayData_ = false;
    if (cancelFd_ >= 0) {
        drain(cancelFd_);
    }
}

RESPValue RedisClient::sendCommand(const std::vector<std::string> &arguments)
{
    const std::lock_guard lock(exchangeMutex_);
    return exchangeLocked(arguments);
}

RESPValue RedisClient::exchangeLocked(const std::vector<std::string> &arguments)
{
    if (!connection_) {
        if (std::exchange(closedForStrayData_, false)) {
            throw strayData();
        }
        throw DatabaseDriverError::notConnected();
    }
    // One deadline for the whole exchange, so that a reply trickling in cannot keep it going.
    const auto deadline = deadlineAfter(timeoutSeconds_);
    RESPValue reply;
    try {
        // Data before the command would be read as its answer.
        if (connection_->hasUnreadData()) {
            throw strayData();
        }
        connection_->sendAll(RESPCodec::encodeCommand(arguments), deadline);
        reply = receiveReply(deadline);
    } catch (...) {
        // The reply is lost or out of step: what arrives later would answer the wrong command.
        closeLocked();
        throw;
    }
    if (!readBuffer_.empty()) {
        // More than the reply came: it answers nothing that was sent, so nothing after it can be trusted.
        closeLocked();
        closedForStrayData_ = true;
    }
    if (connection_) {
        noteTransaction(arguments, reply);
    }
    if (const auto *error = std::get_if<RESPValue::Error>(&reply.storage())) {
        throw DatabaseDriverError::queryFailed(error->text);
    }
    return reply;
}

RESPValue RedisClient::receiveReply(RedisSocket::Clock::time_point deadline)
{
    std::size_t start = 0; // past the push messages already skipped
    while (true) {
        if (auto value = decoder_.decode(std::string_view(readBuffer_).substr(start))) {
            start += decoder_.consumed();
            if (decoder_.wasPush()) {
                continue;
            }
            readBuffer_.erase(0, start);
            return std::move(*value);
        }
        readBuffer_.erase(0, start);
        start = 0;
        // Checked here too, as a server that never pauses never makes a read wait.
        if (RedisSocket::Clock::now() >= deadline) {
            throw DatabaseDriverError::timeout("Redis read timed out.");
        }
        if (!connection_->receive(readBuffer_, chunkSize, deadline)) {
            throw DatabaseDriverError::networkError("Redis connection closed by peer.");
        }
    }
}

} // namespace vorndb
