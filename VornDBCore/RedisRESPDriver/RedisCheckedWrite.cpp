#include "VornDBCore/RedisRESPDriver/RedisCheckedWrite.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/RedisRESPDriver/RedisClient.h"
#include "VornKit/Foundation/VornChecksum.h"

#include <cstdint>
#include <exception>

namespace vorndb {

namespace {

constexpr const char *scriptKind = "lua:";
constexpr const char *dumpKind = "dump:";
// The expiry as an absolute time in milliseconds (-1: none), which stays put while the time to live counts
// down; "~" marks one worked out from the server's clock and the time to live, good to a round trip.
constexpr char exactExpiry = '@';
constexpr char roughExpiry = '~';
constexpr std::int64_t roughExpiryTolerance = 1000;
// Read-only, so a replica or a read-only user may run it; only the digest leaves the server.
constexpr const char *digestScript =
    "local v = redis.call('DUMP', KEYS[1]) if not v then return false end "
    "return redis.sha1hex(v) .. '@' .. string.format('%d', redis.call('PEXPIRETIME', KEYS[1]))";
// Attempts at an inspection that holds still before it is given without a digest.
constexpr int inspectAttempts = 3;

std::string digestByScript(RedisClient &client, const std::string &key)
{
    const RESPValue reply = client.sendCommand({"EVAL_RO", digestScript, "1", key});
    if (reply.kind() == RESPValue::Kind::null) {
        return {};
    }
    const auto digest = reply.stringValue();
    if (!digest || digest->empty()) {
        throw DatabaseDriverError::protocolError("unexpected reply to the content digest");
    }
    return scriptKind + *digest;
}

std::string digestByDump(RedisClient &client, const std::string &key)
{
    const RESPValue reply = client.sendCommand({"DUMP", key});
    if (reply.kind() == RESPValue::Kind::null) {
        return {};
    }
    const auto *bulk = std::get_if<RESPValue::BulkString>(&reply.storage());
    if (bulk == nullptr) {
        throw DatabaseDriverError::protocolError("unexpected reply to DUMP");
    }
    std::string digest = dumpKind + vorn::VornChecksum::sha256Of(bulk->bytes);
    try {
        const auto at = client.sendCommand({"PEXPIRETIME", key}).intValue();
        if (!at) {
            throw DatabaseDriverError::protocolError("unexpected reply to PEXPIRETIME");
        }
        return digest + exactExpiry + std::to_string(*at);
    } catch (const DatabaseDriverError &error) {
        // A server before 7.0, or a user not allowed the command: the clock plus the time to live.
        if (error.kind() != DatabaseDriverError::Kind::queryFailed) {
            throw;
        }
    }
    const auto left = client.sendCommand({"PTTL", key}).intValue();
    const RESPValue time = client.sendCommand({"TIME"});
    const auto *parts = time.arrayValue();
    if (!left || parts == nullptr || parts->size() != 2) {
        throw DatabaseDriverError::protocolError("unexpected reply to PTTL or TIME");
    }
    const auto seconds = (*parts)[0].stringValue();
    const auto micros = (*parts)[1].stringValue();
    std::int64_t now = 0;
    try {
        now = std::stoll(seconds.value_or("")) * 1000 + std::stoll(micros.value_or("")) / 1000;
    } catch (const std::exception &) {
        throw DatabaseDriverError::protocolError("unexpected reply to TIME");
    }
    return digest + roughExpiry + std::to_string(*left < 0 ? -1 : now + *left);
}

// Two digests of one key agree: the same value, and the same expiry (a rough one within its tolerance).
bool sameContent(const std::string &now, const std::string &seen)
{
    if (now == seen) {
        return true;
    }
    const std::size_t mark = seen.find(roughExpiry);
    if (mark == std::string::npos || now.find(roughExpiry) != mark || now.compare(0, mark, seen, 0, mark) != 0) {
        return false;
    }
    try {
        const std::int64_t a = std::stoll(now.substr(mark + 1));
        const std::int64_t b = std::stoll(seen.substr(mark + 1));
        return a >= 0 && b >= 0 && (a > b ? a - b : b - a) <= roughExpiryTolerance;
    } catch (const std::exception &) {
        return false;
    }
}

// Leaves the connection as it was found: no transaction open, nothing watched. Never fails.
void release(RedisClient &client, bool inMulti)
{
    try {
        client.sendCommand({inMulti ? "DISCARD" : "UNWATCH"});
    } catch (...) { // a closed connection watches nothing
    }
}

} // namespace

std::string RedisCheckedWrite::contentDigest(RedisClient &client, const std::string &key, const std::string &like)
{
    if (like.starts_with(dumpKind)) {
        return digestByDump(client, key);
    }
    if (like.starts_with(scriptKind)) {
        return digestByScript(client, key);
    }
    try {
        return digestByScript(client, key);
    } catch (const DatabaseDriverError &error) {
        // A server without read-only scripts, or a user not allowed them: the value itself is read.
        if (error.kind() != DatabaseDriverError::Kind::queryFailed) {
            throw;
        }
    }
    return digestByDump(client, key);
}

RedisKeyDetail RedisCheckedWrite::inspect(RedisClient &client, const std::string &key,
                                          std::optional<std::size_t> stringLimit, std::optional<std::size_t> pageSize)
{
    if (client.queuedCommands()) {
        return client.inspectKey(key, stringLimit, pageSize);
    }
    for (int attempt = 1;; ++attempt) {
        RedisKeyDetail detail;
        bool inMulti = false;
        try {
            client.sendCommand({"WATCH", key});
            std::optional<std::string> digest;
            try {
                digest = contentDigest(client, key);
            } catch (const DatabaseDriverError &error) {
                // Neither a script nor DUMP allowed: the key is shown, and no write can be checked over it.
                if (error.kind() != DatabaseDriverError::Kind::queryFailed) {
                    throw;
                }
            }
            detail = client.inspectKey(key, stringLimit, pageSize);
            if (!digest) {
                release(client, false);
                return detail;
            }
            // An empty transaction: the server runs it only when nobody touched the key since the WATCH,
            // so the digest and every read above saw one and the same value.
            client.sendCommand({"MULTI"});
            inMulti = true;
            if (client.sendCommand({"EXEC"}).kind() != RESPValue::Kind::null) {
                detail.contentDigest = std::move(digest);
                return detail;
            }
        } catch (...) {
            release(client, inMulti);
            throw;
        }
        if (attempt == inspectAttempts) {
            return detail;
        }
    }
}

RedisCheckedWrite::Outcome RedisCheckedWrite::write(RedisClient &client, const std::string &key,
                                                    const std::optional<std::string> &seen,
                                                    const std::vector<std::vector<std::string>> &commands)
{
    if (client.queuedCommands()) {
        return Outcome::transactionOpen;
    }
    if (!seen) {
        return Outcome::changed;
    }
    bool inMulti = false;
    try {
        client.sendCommand({"WATCH", key});
        if (!sameContent(contentDigest(client, key, *seen), *seen)) {
            release(client, false);
            return Outcome::changed;
        }
        client.sendCommand({"MULTI"});
        inMulti = true;
        for (const auto &command : commands) {
            client.sendCommand(command);
        }
        inMulti = false;
        const RESPValue reply = client.sendCommand({"EXEC"});
        if (reply.kind() == RESPValue::Kind::null) {
            return Outcome::changed; // touched between the comparison and EXEC
        }
        if (const auto *results = reply.arrayValue()) {
            for (const RESPValue &result : *results) {
                if (const auto *error = std::get_if<RESPValue::Error>(&result.storage())) {
                    throw DatabaseDriverError::queryFailed(error->text);
                }
            }
        }
        return Outcome::written;
    } catch (...) {
        release(client, inMulti);
        throw;
    }
}

} // namespace vorndb
