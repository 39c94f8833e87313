#pragma once

#include "VornDBCore/Models/RedisKeyDetail.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vorndb {

class RedisClient;

// Writes that go through only while a key still holds what the user was shown, held by the server's own
// optimistic transaction: WATCH the key, compare its content digest with the one read with the shown
// value, then MULTI ... EXEC, which the server refuses (a nil reply) when anyone touched the key since
// the WATCH. The digest covers the key's type and whole value (its DUMP), whatever part of it was shown, and
// when it expires.
class RedisCheckedWrite {
public:
    RedisCheckedWrite() = delete;

    // The key's content digest, its expiry included: "" when there is no such key. Asked of the server where its
    // scripts may be run read-only, else made here of the key's DUMP. `like` names a digest to compare with: the same
    // kind is made, so two digests of one value are equal.
    static std::string contentDigest(RedisClient &client, const std::string &key, const std::string &like = {});

    // The key as RedisClient::inspectKey reads it, with the digest of that very content: read again while
    // another client changes it meanwhile, and with no digest when it never held still (nothing can
    // then be written over it) or a console transaction is open.
    static RedisKeyDetail inspect(RedisClient &client, const std::string &key, std::optional<std::size_t> stringLimit,
                                  std::optional<std::size_t> pageSize);

    enum class Outcome {
        written,
        changed,         // the key no longer holds what `seen` describes: nothing was written
        transactionOpen, // the console has a MULTI open on this connection: nothing was sent
    };
    // Sends `commands` in one transaction when the key's digest is still `seen` ("" for a key the user
    // saw absent; none for a value that cannot be compared, which is always refused).
    static Outcome write(RedisClient &client, const std::string &key, const std::optional<std::string> &seen,
                         const std::vector<std::vector<std::string>> &commands);
};

} // namespace vorndb
