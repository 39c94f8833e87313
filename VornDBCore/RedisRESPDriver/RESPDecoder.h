#pragma once

#include "VornDBCore/RedisRESPDriver/RESPValue.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorndb {

// Decodes one reply at a time from a buffer that grows between calls, without recursion and without
// looking at a byte twice: the elements already decoded, a bulk payload still arriving and the
// search position of an unfinished header line are kept, so a reply arriving in many pieces costs
// time linear in its size. Nesting, reply size and the memory a reply holds are bounded, so a server
// cannot exhaust the stack or memory with one reply. RESP3 attributes are read and dropped: the reply
// is the value they annotate.
class RESPDecoder {
public:
    static constexpr std::size_t maxDepth = 512;
    static constexpr std::size_t maxReplyBytes = std::size_t{512} * 1024 * 1024;
    // The values of a reply that have arrived, their slots in the aggregates and the text of their
    // strings, take no more than this multiple of the bytes decoded so far plus the floor below; a reply
    // that would take more is refused. Storage is reserved ahead only within that room, and past it an
    // aggregate grows by an eighth, which is all it may hold beyond its values. The smallest values, such
    // as a RESP3 null, take 3 bytes on the wire and a whole RESPValue decoded, about 13 times as much, so
    // a long run of them meets the bound, while the replies of real commands (names, numbers, RESP2 nulls)
    // take 8 times their size or less and meet it only past the floor, when one reply holds millions of
    // the tiniest values.
    static constexpr std::size_t maxExpansion = 8;
    static constexpr std::size_t expansionSlack = std::size_t{32} * 1024 * 1024;

    RESPDecoder() = default;
    // Open aggregates point into the reply being built, which lives in the decoder.
    RESPDecoder(const RESPDecoder &) = delete;
    RESPDecoder &operator=(const RESPDecoder &) = delete;

    // Continues the reply that starts at the front of `buffer`; the bytes seen by earlier calls must be
    // there unchanged. Returns the reply once complete, after which consumed() is its size in bytes and
    // the decoder starts afresh; nullopt while bytes are missing. Throws DatabaseDriverError
    // (protocolError) on malformed input or a reply beyond the limits; reset() before reusing it then.
    std::optional<RESPValue> decode(std::string_view buffer);
    std::size_t consumed() const { return consumed_; }
    // True when the reply just returned was a push message, which answers no command.
    bool wasPush() const { return wasPush_; }
    void reset();

private:
    // An aggregate still being filled, in the place its parent (or the reply) holds for it.
    struct Frame {
        RESPValue::Array *elements = nullptr;
        RESPValue::Map *entries = nullptr;
        bool keyDone = false;       // a map's last entry has its key and waits for its value
        bool attribute = false;     // annotates the value after it, which takes its place instead
        std::int64_t remaining = 0; // elements, or map entries, still to come
    };
    struct PendingBulk {
        char type = '$';
        std::size_t payloadStart = 0;
        std::size_t length = 0;
    };

    // Where the next value goes: the reply itself, a new element, a new entry's key or its value.
    RESPValue &nextSlot();
    // Counts a value as done in its aggregate, closing those it completes; true once the reply is.
    bool valueDone();
    bool finishBulk(std::string_view buffer, const PendingBulk &bulk);
    void openAggregate(char type, std::int64_t count, std::size_t unread);
    // Room for more elements in a full aggregate, within what the bytes decoded allow.
    template <class Elements> void grow(Elements &elements, std::int64_t remaining);
    template <class Elements> void reserveAhead(Elements &elements, std::int64_t count, std::size_t fit);
    std::size_t spareBytes() const;
    // Counts bytes of values that arrived; refuses the reply past the bound above.
    void charge(std::size_t bytes);
    void chargeText(const std::string &text);
    std::optional<RESPValue> takeReply();

    RESPValue reply_;
    std::vector<Frame> stack_;
    std::deque<RESPValue::Map> attributes_; // read, never returned; a deque keeps them in place
    std::optional<PendingBulk> bulk_;
    std::size_t position_ = 0;
    std::size_t lineSearchFrom_ = 0;
    std::size_t held_ = 0;             // bytes of element storage reserved, and of text, so far
    std::size_t used_ = 0;             // of that, the bytes of the values that arrived
    std::uint64_t declaredValues_ = 0; // by the counts of its aggregates
    bool push_ = false;
    std::size_t consumed_ = 0;
    bool wasPush_ = false;
};

} // namespace vorndb
