#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorndb {

struct RedisHashEntry {
    std::string field{};
    std::string value{};
    bool operator==(const RedisHashEntry &) const = default;
};

struct RedisSortedSetMember {
    std::string member{};
    // The server's text, never turned into a number: "1" and "1.0" differ.
    std::string score{};
    bool operator==(const RedisSortedSetMember &) const = default;
};

// One further page of a collection read in pages: only the vector of its type is filled.
struct RedisCollectionPage {
    std::vector<RedisHashEntry> hashEntries{};
    std::vector<std::string> items{}; // list items or set members
    std::vector<RedisSortedSetMember> zsetMembers{};
    std::optional<std::string> next{}; // where the page after starts; none at the end
};

// The content of one inspected key. Only the collection of the key's own type is filled; it may hold just
// its first part (a list's and a sorted set's head, or the pages read so far).
struct RedisKeyDetail {
    std::string key{};
    std::string type{};
    std::int64_t ttlSeconds = -1;
    std::optional<std::string> stringValue{};
    std::vector<RedisHashEntry> hashEntries{};
    std::vector<std::string> listItems{};
    std::vector<std::string> setMembers{};
    std::vector<RedisSortedSetMember> zsetMembers{};
    std::string rawPreview{};
    // A string's stored bytes when they are not UTF-8; `stringValue` then holds them repaired, for show only.
    std::optional<std::string> binaryValue{};
    // A string's length in bytes; `stringCut` when only its head was read (`stringValue` and `binaryValue`
    // then hold that head).
    std::int64_t stringBytes = 0;
    bool stringCut = false;
    // A hash, list, set or sorted set read in pages: how many members it holds, how many bytes the server
    // says it takes, and where the next page starts (none once every member was read).
    std::int64_t collectionSize = 0;
    std::optional<std::int64_t> memoryUsage{};
    std::optional<std::string> collectionCursor{};
    bool collectionPaged = false; // its first read did not take it whole
    // What a write compares the key with before it overwrites it (RedisCheckedWrite): the digest of the
    // type and whole value this detail was read from; none when it could not be taken.
    std::optional<std::string> contentDigest{};

    bool operator==(const RedisKeyDetail &) const = default;
};

} // namespace vorndb
