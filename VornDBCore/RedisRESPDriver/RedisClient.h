#pragma once

#include "VornDBCore/Models/RedisKeyDetail.h"
#include "VornDBCore/Models/RedisKeySummary.h"
#include "VornDBCore/RedisRESPDriver/RESPDecoder.h"
#include "VornDBCore/RedisRESPDriver/RESPValue.h"
#include "VornDBCore/RedisRESPDriver/RedisCommandTraits.h"
#include "VornDBCore/RedisRESPDriver/RedisScanPage.h"
#include "VornDBCore/RedisRESPDriver/RedisTLSSettings.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorndb {

class RedisSocket;

// The studio's connection to one Redis server over TCP or TLS, carrying one request and reply at a
// time. Calls block (run them off the UI thread) and are safe from several threads: exchanges never
// interleave on the wire. Failures are thrown as DatabaseDriverError.
//
// The time-out bounds each exchange as a whole, from sending the command to its complete reply.
// A time-out, network failure or undecodable reply during an exchange closes the connection, so
// late bytes can never be taken for the answer to a later command; the next command then fails
// with notConnected until connect() is called again. Bytes that arrive while no reply is awaited,
// after a reply or between commands, close it too, and the next command fails with protocolError.
// RESP3 push messages that arrive while a reply is awaited are skipped: they answer nothing.
class RedisClient {
public:
    // The port is clamped into 1...65535 and the time-out raised to at least one second. No I/O.
    RedisClient(std::string host, std::int64_t port, bool useTLS, double timeoutSeconds, RedisTLSSettings tls = {});
    ~RedisClient();
    RedisClient(const RedisClient &) = delete;
    RedisClient &operator=(const RedisClient &) = delete;

    const std::string &host() const { return host_; }
    std::uint16_t port() const { return port_; }
    bool useTLS() const { return useTLS_; }
    double timeoutSeconds() const { return timeoutSeconds_; }
    const RedisTLSSettings &tlsSettings() const { return tls_; }
    bool isConnected() const;

    // Drops any previous connection, then connects (and with TLS verifies the server) within the time-out.
    void connect();
    // Closes the connection; a call waiting on the network in another thread ends at once. Never fails.
    void disconnect();
    // One exchange; an error reply fails with queryFailed carrying the server's text.
    RESPValue sendCommand(const std::vector<std::string> &arguments);

    std::string ping();
    void auth(const std::optional<std::string> &username, const std::string &password);
    void select(std::int64_t database);
    std::int64_t dbSize();
    std::map<std::string, std::string> info(const std::optional<std::string> &section = std::nullopt);
    RedisScanPage scan(const std::string &cursor, const std::optional<std::string> &match, std::int64_t count);
    // Up to `limit` distinct keys in at most 20 SCAN steps, sorted without regard to case, each with
    // its type and time to live.
    std::vector<RedisKeySummary> scanKeySummaries(const std::optional<std::string> &match, std::int64_t limit);
    // The same from `cursor` on, which is left where a further scan would go on: "0" once the scan
    // reached the end. A step cut short by the limit is read again by that further scan.
    std::vector<RedisKeySummary> scanKeySummaries(const std::optional<std::string> &match, std::int64_t limit,
                                                  std::string &cursor);
    // A string longer than `stringLimit` bytes is read only up to it (GETRANGE), with its length (STRLEN).
    // With a `pageSize`, a hash, list, set or sorted set of more members than that is read only in its
    // first page, with its size and, where the server tells it, its memory (MEMORY USAGE).
    RedisKeyDetail inspectKey(const std::string &key, std::optional<std::size_t> stringLimit = std::nullopt,
                              std::optional<std::size_t> pageSize = std::nullopt);
    // The page of a collection of `type` that starts at `from` (a detail's or a page's cursor): HSCAN and
    // SSCAN steps, LRANGE and ZRANGE by position.
    RedisCollectionPage collectionPage(const std::string &key, const std::string &type, const std::string &from,
                                       std::size_t pageSize);
    void setString(const std::string &key, const std::string &value, std::optional<std::int64_t> ttlSeconds);
    std::int64_t deleteKeys(const std::vector<std::string> &keys);
    // The console: splits the line, sends it, and returns the reply's console text.
    std::string executeRawCommandLine(std::string_view line);

    // The server's own account of its commands, kept per connection: every command COMMAND LIST names,
    // asked by name with COMMAND INFO (so a renamed command is known by the name that runs it). Fails
    // as an exchange fails; does nothing inside an open transaction, where it would only be queued.
    void loadCommandTable();
    // What the server says of the command `name` names: from what this connection was told, else (with
    // `mayAsk`, outside a transaction) asked with COMMAND INFO and kept. Unread when it cannot be asked.
    RedisCommandLookup lookUpCommand(std::string_view name, bool mayAsk);
    bool commandTableLoaded() const;
    // The commands the server queued since MULTI while a transaction is open (MULTI ... EXEC or
    // DISCARD), as they were sent; none while no transaction is open.
    std::optional<std::vector<std::vector<std::string>>> queuedCommands() const;
    // Whether a transaction is open and every command sent in it was queued or refused, so what the next
    // command does waits for EXEC.
    bool queueTrusted() const;

    // True for commands that only read (an allow-list); a read-only profile refuses all others.
    static bool isReadOnlyCommand(const std::vector<std::string> &arguments);

private:
    // A collection of more members than a page: its first page, its memory and where the next page starts.
    RedisKeyDetail pagedDetail(RedisKeyDetail detail, std::size_t pageSize);
    RESPValue receiveReply(std::chrono::steady_clock::time_point deadline);
    RESPValue exchangeLocked(const std::vector<std::string> &arguments);
    // Follows the transaction the connection has open from the commands it sent: opened by MULTI answered OK,
    // ended by EXEC, DISCARD or RESET.
    void noteTransaction(const std::vector<std::string> &arguments, const RESPValue &reply);
    bool transactionOpen() const;
    void closeLocked();

    const std::string host_;
    const std::uint16_t port_;
    const bool useTLS_;
    const double timeoutSeconds_;
    const RedisTLSSettings tls_;

    mutable std::mutex exchangeMutex_;
    std::unique_ptr<RedisSocket> connection_;
    std::string readBuffer_;
    RESPDecoder decoder_;
    bool closedForStrayData_ = false; // reported once, by the next command
    int cancelFd_ = -1;

    // Read by the GUI thread while an exchange may wait on the network: a lock of their own.
    mutable std::mutex stateMutex_;
    // By the lower-case name typed; null for a name the server has no command for.
    std::unordered_map<std::string, std::shared_ptr<const RedisCommandTraits>> commandTable_;
    std::optional<std::vector<std::vector<std::string>>> transaction_;
    bool queueTrusted_ = false;
};

} // namespace vorndb
