/*
 * Turns Redis operations into RESP commands and turns the replies into plain structs, strings and
 * numbers for display. Requests go out through sendCommand as lists of words, and a reply without
 * the expected kind of value mostly falls back to a default, while a malformed scan reply raises a
 * protocol error. Browsing starts with scanKeySummaries, which walks SCAN and then asks for type
 * and TTL key by key. inspectKey reads one key by its type, handing over to pagedDetail when a
 * collection is larger than the page size. Later pages come from collectionPage, which takes back
 * the position or cursor that the page before it returned.
 */
#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/RedisRESPDriver/RESPCodec.h"
#include "VornDBCore/RedisRESPDriver/RedisClient.h"
#include "VornDBCore/RedisRESPDriver/RedisKeyOrder.h"
#include "VornKit/Text/UnicodeText.h"
#include "VornKit/Text/Utf8.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>

namespace vorndb {
namespace {

// Bounds the round trips of one call, both in the key scan and in collectionPage. SCAN may return
// few or no elements per step, for instance under a narrow MATCH, so without a bound one call
// could walk a whole large keyspace.
constexpr int maxScanRequests = 20;

std::string joinedLines(const std::vector<std::string> &lines)
{
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            out += '\n';
        }
        out += lines[i];
    }
    return out;
}

// Splits at LF, CR, VT, FF, NEL, LS and PS, dropping empty pieces.
std::vector<std::string_view> infoLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    // Stores the piece before a separator and moves both i and start past it, which is why the
    // branches that call it do not advance i themselves. For "a\r\nb" the CR stores "a", the LF
    // finds end equal to start and stores nothing, and the final call stores "b".
    const auto cut = [&](std::size_t end, std::size_t separatorLength) {
        if (end > start) {
            lines.push_back(text.substr(start, end - start));
        }
        i = end + separatorLength;
        start = i;
    };
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            cut(i, 1);
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
            cut(i, 2);
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            cut(i, 3);
        } else {
            ++i;
        }
    }
    // The last line may have no separator after it, so what remains is stored here.
    cut(text.size(), 0);
    return lines;
}

} // namespace

std::string RedisClient::ping()
{
    return sendCommand({"PING"}).stringValue().value_or("PONG");
}

void RedisClient::auth(const std::optional<std::string> &username, const std::string &password)
{
    // A username that is missing or blank after trimming selects the password-only form of AUTH.
    // The password itself is sent untrimmed, since spaces may belong to it.
    const std::string_view user = username ? vorn::UnicodeText::trimmed(*username) : std::string_view();
    if (user.empty()) {
        sendCommand({"AUTH", password});
    } else {
        sendCommand({"AUTH", std::string(user), password});
    }
}

void RedisClient::select(std::int64_t database)
{
    // A negative index becomes database 0. The selection belongs to the connection, so it applies
    // to the commands sent after it.
    sendCommand({"SELECT", std::to_string(std::max<std::int64_t>(database, 0))});
}

std::int64_t RedisClient::dbSize()
{
    return sendCommand({"DBSIZE"}).intValue().value_or(0);
}

std::map<std::string, std::string> RedisClient::info(const std::optional<std::string> &section)
{
    const RESPValue reply = section ? sendCommand({"INFO", *section}) : sendCommand({"INFO"});
    std::map<std::string, std::string> fields;
    const auto text = reply.stringValue();
    if (!text) {
        return fields;
    }
    // The pieces are views into the reply text, so text has to outlive this loop.
    for (const std::string_view rawLine : infoLines(*text)) {
        const std::string_view line = vorn::UnicodeText::trimmed(rawLine);
        // Section headings in an INFO reply start with '#', as in "# Server", and hold no field.
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        // The cut is at the first colon, so a value may hold colons of its own: "a:b:c" gives
        // field "a" with value "b:c". If a field name comes twice, the later line wins.
        fields[std::string(line.substr(0, colon))] = std::string(line.substr(colon + 1));
    }
    return fields;
}

RedisScanPage RedisClient::scan(const std::string &cursor, const std::optional<std::string> &match, std::int64_t count)
{
    std::vector<std::string> request{"SCAN", cursor};
    // A blank pattern leaves MATCH out, so the scan covers every key. A pattern with text in it is
    // sent untrimmed, as its spaces can be part of the key names.
    if (match && !vorn::UnicodeText::trimmed(*match).empty()) {
        request.insert(request.end(), {"MATCH", *match});
    }
    // COUNT is a hint for the work done in a step, not a size limit on the reply. A request for 5
    // is sent as 10 and one for 5000 as 1000.
    request.insert(request.end(), {"COUNT", std::to_string(std::clamp<std::int64_t>(count, 10, 1000))});
    const RESPValue reply = sendCommand(request);
    const auto *elements = reply.arrayValue();
    if (elements == nullptr || elements->size() < 2) {
        throw DatabaseDriverError::protocolError("Unexpected SCAN response format");
    }
    RedisScanPage page;
    // The end of a scan is told by the cursor "0", not by an empty page: a step may bring no keys
    // and still have a cursor to go on from. A cursor without a text value is taken as the end.
    page.nextCursor = (*elements)[0].stringValue().value_or("0");
    if (const auto *keys = (*elements)[1].arrayValue()) {
        for (const RESPValue &key : *keys) {
            if (auto text = key.stringValue()) {
                page.keys.push_back(std::move(*text));
            }
        }
    }
    return page;
}

std::vector<RedisKeySummary> RedisClient::scanKeySummaries(const std::optional<std::string> &match, std::int64_t limit)
{
    // The position reached is dropped with this local cursor, so callers that want to continue a
    // listing need the overload that takes one.
    std::string cursor = "0";
    return scanKeySummaries(match, limit, cursor);
}

std::vector<RedisKeySummary> RedisClient::scanKeySummaries(const std::optional<std::string> &match, std::int64_t limit,
                                                           std::string &cursor)
{
    // At least one key is wanted even for a limit of 0 or less; the matching COUNT is raised to 10
    // inside scan.
    const auto wanted = static_cast<std::size_t>(std::max<std::int64_t>(limit, 1));
    // The loop overwrites cursor, which is also the caller's variable, so the starting point is
    // kept to compare with the step that was cut short.
    const std::string from = cursor;
    // SCAN may return the same key more than once. The set lasts for one call, so a caller that
    // joins several listings has to expect repeats between them.
    std::unordered_set<std::string> seen;
    std::vector<std::string> keys;
    int requests = 0;
    do {
        const std::string stepStart = cursor;
        RedisScanPage page = scan(cursor, match, std::min<std::int64_t>(limit, 200));
        ++requests;
        bool cut = false;
        for (std::string &key : page.keys) {
            if (keys.size() >= wanted) {
                cut = true;
                break;
            }
            // insert copies the key into the set, so the original can still be moved into the list
            // on the next line.
            if (seen.insert(key).second) {
                keys.push_back(std::move(key));
            }
        }
        // A step cut short is read again by a further scan, unless that would not move it on.
        cursor = cut && stepStart != from ? stepStart : std::move(page.nextCursor);
    } while (cursor != "0" && keys.size() < wanted && requests < maxScanRequests);

    // SCAN gives keys in no useful order, so they are sorted after collection. The order holds
    // within this listing, not across successive calls.
    RedisKeyOrder::sortIgnoringCase(keys);

    std::vector<RedisKeySummary> summaries;
    summaries.reserve(keys.size());
    for (std::string &key : keys) {
        // A key that cannot be typed or timed is still listed.
        std::string type = "unknown";
        // TYPE and TTL cost two round trips per key, so a listing of 100 keys sends 200 commands
        // after the scan. The two are caught separately, so a refused TYPE does not lose the TTL.
        try {
            type = sendCommand({"TYPE", key}).stringValue().value_or("unknown");
        } catch (const DatabaseDriverError &) {
        }
        std::int64_t ttl = -1;
        try {
            ttl = sendCommand({"TTL", key}).intValue().value_or(-1);
        } catch (const DatabaseDriverError &) {
        }
        // The key is moved out here, after both commands that need it have been sent.
        summaries.push_back(RedisKeySummary{std::move(key), std::move(type), ttl, std::nullopt});
    }
    return summaries;
}

namespace {

// The head of a value cut at any byte, without the part of a UTF-8 sequence the cut split.
std::string_view withoutSplitCharacter(std::string_view bytes)
{
    std::size_t end = bytes.size();
    std::size_t continuation = 0;
    // A UTF-8 sequence has at most three continuation bytes (10xxxxxx), so stepping back over
    // three is enough to reach its lead byte.
    while (end > 0 && continuation < 3 && (static_cast<unsigned char>(bytes[end - 1]) & 0xC0) == 0x80) {
        --end;
        ++continuation;
    }
    // There is no lead byte to judge: the input is empty or consists of continuation bytes alone,
    // and it goes back unchanged.
    if (end == 0) {
        return bytes;
    }
    const auto lead = static_cast<unsigned char>(bytes[end - 1]);
    // Only a byte that can start a sequence is one; any other stays, and fails the check after.
    const std::size_t length = lead > 0xF4 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
    // For "a" E2 82 the loop steps over 82 and finds lead E2, which needs 3 bytes but has 2, so
    // "a" is left. With E2 82 AC the sequence is complete and nothing is removed.
    return length > 1 && continuation + 1 < length ? bytes.substr(0, end - 1) : bytes;
}

} // namespace

RedisKeyDetail RedisClient::inspectKey(const std::string &key, std::optional<std::size_t> stringLimit,
                                       std::optional<std::size_t> pageSize)
{
    RedisKeyDetail detail;
    detail.key = key;
    const auto type = sendCommand({"TYPE", key}).stringValue();
    // The type is lowercased because the comparisons below are with lowercase names. A reply
    // without text counts as "none", the word Redis itself uses for a missing key.
    detail.type = type ? vorn::UnicodeText::lowercased(*type) : "none";
    try {
        detail.ttlSeconds = sendCommand({"TTL", key}).intValue().value_or(-1);
    } catch (const DatabaseDriverError &) {
        detail.ttlSeconds = -1;
    }

    const auto texts = [](const RESPValue &reply) {
        std::vector<std::string> out;
        if (const auto *elements = reply.arrayValue()) {
            for (const RESPValue &element : *elements) {
                if (auto text = element.stringValue()) {
                    out.push_back(std::move(*text));
                }
            }
        }
        return out;
    };
    std::vector<std::string> lines;
    // This refers into detail, so it must not be read once detail has been moved into pagedDetail.
    const std::string &t = detail.type;
    if (t == "string") {
        if (!stringLimit) {
            const RESPValue reply = sendCommand({"GET", key});
            // The raw bytes are kept beside the text when they are not valid UTF-8, and the size
            // is then counted from them, since the text form may differ in length.
            if (const auto *bulk = std::get_if<RESPValue::BulkString>(&reply.storage());
                bulk != nullptr && !vorn::utf8::isValid(bulk->bytes)) {
                detail.binaryValue = bulk->bytes;
            }
            detail.stringValue = reply.stringValue().value_or("");
            detail.stringBytes = static_cast<std::int64_t>(detail.stringValue->size());
            if (detail.binaryValue) {
                detail.stringBytes = static_cast<std::int64_t>(detail.binaryValue->size());
            }
            detail.rawPreview = *detail.stringValue;
            return detail;
        }
        // One byte past the limit: whether the value was read whole is told by the bytes read, even
        // when the value changes between the two commands.
        detail.stringBytes = sendCommand({"STRLEN", key}).intValue().value_or(0);
        // Both ends of GETRANGE are inclusive, so with a limit of 10 the range 0 to 10 asks for 11
        // bytes. If 11 arrive, the value is cut to 10 and the STRLEN size stands; if 10 or fewer
        // arrive, that count replaces it.
        const RESPValue reply = sendCommand({"GETRANGE", key, "0", std::to_string(*stringLimit)});
        const auto *bulk = std::get_if<RESPValue::BulkString>(&reply.storage());
        std::string head = bulk != nullptr ? bulk->bytes : reply.stringValue().value_or("");
        if (head.size() > *stringLimit) {
            head.resize(*stringLimit);
            detail.stringCut = true;
        } else {
            detail.stringBytes = static_cast<std::int64_t>(head.size());
        }
        // The character is dropped only for a cut value, because there the limit may have split
        // it. An uncut value that ends in half a character really is not valid UTF-8 and goes on
        // as binary.
        const std::string_view text = detail.stringCut ? withoutSplitCharacter(head) : std::string_view(head);
        if (vorn::utf8::isValid(text)) {
            detail.stringValue = std::string(text);
        } else {
            // The repaired text is made before head is moved into binaryValue. Both use the full
            // head, including the bytes of a split character.
            detail.stringValue = vorn::utf8::repaired(head);
            detail.binaryValue = std::move(head);
        }
        detail.rawPreview = *detail.stringValue;
        return detail;
    }
    if (pageSize && (t == "hash" || t == "list" || t == "set" || t == "zset")) {
        const char *size = t == "hash" ? "HLEN" : t == "list" ? "LLEN" : t == "set" ? "SCARD" : "ZCARD";
        // A server that will not count it (an ACL) has it read whole, as without a page.
        try {
            detail.collectionSize = sendCommand({size, key}).intValue().value_or(0);
        } catch (const DatabaseDriverError &) {
            // A refused count leaves the connection usable and the read goes on. A lost connection
            // is passed on, as the reads below would need it too.
            if (!isConnected()) {
                throw;
            }
        }
        // A collection of exactly the page size is not paged: with a page size of 100, 100 members
        // go the whole-read way and 101 are paged.
        if (detail.collectionSize > static_cast<std::int64_t>(*pageSize)) {
            return pagedDetail(std::move(detail), *pageSize);
        }
    }
    if (t == "hash") {
        const RESPValue reply = sendCommand({"HGETALL", key});
        const auto add = [&](const RESPValue &field, const RESPValue &value) {
            detail.hashEntries.push_back({field.stringValue().value_or(""), value.stringValue().value_or("")});
        };
        // HGETALL answers with a map in RESP3 and with a flat array of field, value, field, value
        // in RESP2, so both shapes lead to the same entries.
        if (const auto *entries = std::get_if<RESPValue::Map>(&reply.storage())) {
            for (const auto &entry : *entries) {
                add(entry.key, entry.value);
            }
        } else if (const auto *flat = reply.arrayValue(); flat != nullptr && flat->size() >= 2) {
            for (std::size_t i = 0; i + 1 < flat->size(); i += 2) {
                add((*flat)[i], (*flat)[i + 1]);
            }
        }
        for (const auto &entry : detail.hashEntries) {
            lines.push_back(entry.field + ": " + entry.value);
        }
    } else if (t == "list") {
        // LRANGE includes both ends, so 0 to 199 reads up to 200 items from the head of the list.
        // ZRANGE below is bounded in the same way.
        detail.listItems = texts(sendCommand({"LRANGE", key, "0", "199"}));
        lines = detail.listItems;
    } else if (t == "set") {
        detail.setMembers = texts(sendCommand({"SMEMBERS", key}));
        // Plain code point order: UTF-8 bytes compare as unsigned, which is the same order.
        std::sort(detail.setMembers.begin(), detail.setMembers.end());
        lines = detail.setMembers;
    } else if (t == "zset") {
        const RESPValue reply = sendCommand({"ZRANGE", key, "0", "199", "WITHSCORES"});
        if (const auto *flat = reply.arrayValue(); flat != nullptr && flat->size() >= 2) {
            for (std::size_t i = 0; i + 1 < flat->size(); i += 2) {
                detail.zsetMembers.push_back(
                    {(*flat)[i].stringValue().value_or(""), (*flat)[i + 1].stringValue().value_or("0")});
            }
        }
        for (const auto &member : detail.zsetMembers) {
            lines.push_back(member.member + " (" + member.score + ")");
        }
    } else {
        // Types without a reader here show their name alone, such as "(stream)", and a missing key
        // shows "(none)".
        lines.push_back("(" + t + ")");
    }
    detail.rawPreview = joinedLines(lines);
    return detail;
}

RedisKeyDetail RedisClient::pagedDetail(RedisKeyDetail detail, std::size_t pageSize)
{
    detail.collectionPaged = true;
    // Older servers have no MEMORY, and an ACL may refuse it: then the size alone is shown.
    try {
        detail.memoryUsage = sendCommand({"MEMORY", "USAGE", detail.key}).intValue();
    } catch (const DatabaseDriverError &) {
        if (!isConnected()) {
            throw;
        }
    }
    // "0" suits both ways of paging: it is the first position of a list or sorted set and the
    // starting cursor of HSCAN and SSCAN.
    RedisCollectionPage page = collectionPage(detail.key, detail.type, "0", pageSize);
    // collectionPage fills just the container that belongs to the type, so the other moves here
    // carry empty vectors.
    detail.hashEntries = std::move(page.hashEntries);
    detail.zsetMembers = std::move(page.zsetMembers);
    (detail.type == "list" ? detail.listItems : detail.setMembers) = std::move(page.items);
    detail.collectionCursor = std::move(page.next);
    std::vector<std::string> lines;
    if (detail.type == "hash") {
        for (const auto &entry : detail.hashEntries) {
            lines.push_back(entry.field + ": " + entry.value);
        }
    } else if (detail.type == "zset") {
        for (const auto &member : detail.zsetMembers) {
            lines.push_back(member.member + " (" + member.score + ")");
        }
    } else {
        lines = detail.type == "list" ? detail.listItems : detail.setMembers;
    }
    // The preview has the same line format as a whole read but covers the first page;
    // collectionCursor tells where the next one begins.
    detail.rawPreview = joinedLines(lines);
    return detail;
}

RedisCollectionPage RedisClient::collectionPage(const std::string &key, const std::string &type,
                                                const std::string &from, std::size_t pageSize)
{
    const std::size_t wanted = std::max<std::size_t>(pageSize, 1);
    RedisCollectionPage page;
    if (type == "list" || type == "zset") {
        std::int64_t start = 0;
        const auto [end, error] = std::from_chars(from.data(), from.data() + from.size(), start);
        // The whole text has to be a number: "12x" stops before its end and is refused, as is an
        // empty string. Negative numbers are refused because Redis counts them from the tail.
        if (error != std::errc() || end != from.data() + from.size() || start < 0) {
            throw DatabaseDriverError::invalidConfiguration("Not a position in the list: " + from);
        }
        const std::string first = std::to_string(start);
        // The last index is inclusive, hence the minus one: start 100 with 50 wanted reads 100 to
        // 149.
        const std::string last = std::to_string(start + static_cast<std::int64_t>(wanted) - 1);
        std::size_t got = 0;
        if (type == "list") {
            const RESPValue reply = sendCommand({"LRANGE", key, first, last});
            if (const auto *elements = reply.arrayValue()) {
                for (const RESPValue &element : *elements) {
                    // An element without text is kept as an empty string rather than skipped,
                    // because the count of items decides the next position.
                    page.items.push_back(element.stringValue().value_or(""));
                }
            }
            got = page.items.size();
        } else {
            const RESPValue reply = sendCommand({"ZRANGE", key, first, last, "WITHSCORES"});
            if (const auto *flat = reply.arrayValue()) {
                for (std::size_t i = 0; i + 1 < flat->size(); i += 2) {
                    page.zsetMembers.push_back(
                        {(*flat)[i].stringValue().value_or(""), (*flat)[i + 1].stringValue().value_or("0")});
                }
            }
            got = page.zsetMembers.size();
        }
        // A full page means there may be more. When the list ends exactly there, the next read
        // returns an empty page without a next position, which ends the paging.
        if (got == wanted) {
            page.next = std::to_string(start + static_cast<std::int64_t>(got));
        }
        return page;
    }
    if (type != "hash" && type != "set") {
        throw DatabaseDriverError::unsupportedOperation("A " + type + " is not read in pages");
    }
    // SCAN steps until the page is full or the scan is through; a step gives about COUNT members.
    std::string cursor = from;
    int requests = 0;
    std::size_t got = 0;
    do {
        // A step is kept whole even if it overfills the page, because the cursor has already moved
        // past it. With 100 wanted, steps of 60 and 70 members give a page of 130.
        const RESPValue reply =
            sendCommand({type == "hash" ? "HSCAN" : "SSCAN", key, cursor, "COUNT", std::to_string(wanted)});
        const auto *parts = reply.arrayValue();
        if (parts == nullptr || parts->size() < 2) {
            throw DatabaseDriverError::protocolError("Unexpected SCAN response format");
        }
        cursor = (*parts)[0].stringValue().value_or("0");
        if (const auto *elements = (*parts)[1].arrayValue()) {
            if (type == "hash") {
                for (std::size_t i = 0; i + 1 < elements->size(); i += 2) {
                    page.hashEntries.push_back(
                        {(*elements)[i].stringValue().value_or(""), (*elements)[i + 1].stringValue().value_or("")});
                }
                got = page.hashEntries.size();
            } else {
                for (const RESPValue &element : *elements) {
                    page.items.push_back(element.stringValue().value_or(""));
                }
                got = page.items.size();
            }
        }
        ++requests;
    } while (cursor != "0" && got < wanted && requests < maxScanRequests);
    if (type == "set") { // each page in plain code point order, as a set read whole is
        std::sort(page.items.begin(), page.items.end());
        // SSCAN may repeat a member between steps. unique removes neighbouring duplicates only, so
        // it relies on the sort before it.
        page.items.erase(std::unique(page.items.begin(), page.items.end()), page.items.end());
    }
    // next stays unset once the scan is through. When the request bound ended the loop, the page
    // may be short or even empty and still have a next cursor, so callers must go by next and not
    // by the page's size.
    if (cursor != "0") {
        page.next = std::move(cursor);
    }
    return page;
}

void RedisClient::setString(const std::string &key, const std::string &value, std::optional<std::int64_t> ttlSeconds)
{
    // Redis refuses an expiry below 1 second, so such a value is treated like none. A plain SET
    // also clears a TTL the key had before.
    if (ttlSeconds && *ttlSeconds >= 1) {
        sendCommand({"SET", key, value, "EX", std::to_string(*ttlSeconds)});
    } else {
        sendCommand({"SET", key, value});
    }
}

std::int64_t RedisClient::deleteKeys(const std::vector<std::string> &keys)
{
    // DEL without a key is an error in Redis, so an empty list is answered here without a request.
    if (keys.empty()) {
        return 0;
    }
    std::vector<std::string> request{"DEL"};
    request.insert(request.end(), keys.begin(), keys.end());
    // DEL counts the keys it removed, so the result is lower than the number asked for when some
    // did not exist.
    return sendCommand(request).intValue().value_or(0);
}

std::string RedisClient::executeRawCommandLine(std::string_view line)
{
    const auto arguments = RESPCodec::parseCommandLine(line);
    // A line that splits into no arguments has no command to send, and its output is empty.
    if (arguments.empty()) {
        return "";
    }
    return sendCommand(arguments).prettyFormatted(0);
}

} // namespace vorndb
