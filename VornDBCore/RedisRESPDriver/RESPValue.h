#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vorndb {

struct RESPMapEntry;

// One decoded Redis reply. A plain value: copies own the whole tree.
class RESPValue {
public:
    struct SimpleString {
        std::string text;
    };
    struct Error {
        std::string text;
    };
    struct BulkString {
        std::string bytes;
    };
    struct Null {};
    using Array = std::vector<RESPValue>;
    using Map = std::vector<RESPMapEntry>;

    // Alternatives in the order of the reply kinds: simple string, error, integer, double, boolean,
    // bulk string, array, map, null.
    using Storage = std::variant<SimpleString, Error, std::int64_t, double, bool, BulkString, Array, Map, Null>;

    enum class Kind : std::uint8_t { simpleString, error, integer, double_, boolean, bulkString, array, map, null };

    // Defined below, where the map entry type is complete.
    RESPValue();
    RESPValue(Storage storage); // NOLINT: a value is its storage

    static RESPValue simpleString(std::string text);
    static RESPValue error(std::string text);
    static RESPValue integer(std::int64_t value);
    static RESPValue number(double value);
    static RESPValue boolean(bool value);
    static RESPValue bulkString(std::string bytes);
    static RESPValue array(Array elements);
    static RESPValue map(Map entries);
    static RESPValue null();

    Kind kind() const { return static_cast<Kind>(storage_.index()); }
    const Storage &storage() const { return storage_; }

    // Text of simple strings, integers, doubles, booleans and (repaired UTF-8) bulk strings.
    std::optional<std::string> stringValue() const;
    // Integers, and simple or valid UTF-8 bulk strings that read as a whole number.
    std::optional<std::int64_t> intValue() const;
    // The elements of an array; null for every other kind (a map included).
    const Array *arrayValue() const;
    // The console's text form; nested values start at the first column.
    std::string prettyFormatted(std::size_t indent = 0) const;

    // Same kind and equal payloads; simple strings and errors compare as canonically composed text,
    // and NaN equals NaN.
    bool operator==(const RESPValue &other) const;

private:
    // The decoder builds replies in place, inside their parents.
    friend class RESPDecoder;

    template <class Alternative, class Payload> static RESPValue make(Payload &&payload);

    Storage storage_;
};

struct RESPMapEntry {
    RESPValue key;
    RESPValue value;
    bool operator==(const RESPMapEntry &) const = default;
};

inline RESPValue::RESPValue() : storage_(Null{})
{
}
inline RESPValue::RESPValue(Storage storage) : storage_(std::move(storage))
{
}

// Each kind is built in place, so that decoding moves a value only once, into its parent.
template <class Alternative, class Payload> RESPValue RESPValue::make(Payload &&payload)
{
    RESPValue value;
    value.storage_.template emplace<Alternative>(std::forward<Payload>(payload));
    return value;
}

inline RESPValue RESPValue::simpleString(std::string text)
{
    return make<SimpleString>(SimpleString{std::move(text)});
}
inline RESPValue RESPValue::error(std::string text)
{
    return make<Error>(Error{std::move(text)});
}
inline RESPValue RESPValue::integer(std::int64_t value)
{
    return make<std::int64_t>(value);
}
inline RESPValue RESPValue::number(double value)
{
    return make<double>(value);
}
inline RESPValue RESPValue::boolean(bool value)
{
    return make<bool>(value);
}
inline RESPValue RESPValue::bulkString(std::string bytes)
{
    return make<BulkString>(BulkString{std::move(bytes)});
}
inline RESPValue RESPValue::array(Array elements)
{
    return make<Array>(std::move(elements));
}
inline RESPValue RESPValue::map(Map entries)
{
    return make<Map>(std::move(entries));
}
inline RESPValue RESPValue::null()
{
    return RESPValue();
}

} // namespace vorndb
