#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorndb {

// One database value in one of six kinds, with its grid, editor and export texts.
//
// A `decimal` is an exact number kept as the engine wrote it (or the user typed it): integers past 64 bits
// and exact decimals, which a double would round. Its digits are a plain numeral, never anything else.
//
// A result holds millions of these, so a cell is 16 bytes: numbers, and texts and blobs of up to 15
// bytes, sit in the cell itself; a longer payload takes one allocation of exactly its size, or, for a
// cell kept in a result's rows, lies in the rows' own byte store. Any copy of a cell owns its payload,
// except that a payload of `sharedFrom` bytes or more, which is never changed, is shared by counting its
// owners: a 50 MB value picked from a result into a view is not copied twice more on the way.
class DBCellValue {
public:
    using Bytes = std::vector<std::uint8_t>;
    using ByteView = std::span<const std::uint8_t>;
    // `real` is the design's `double` case (a C++ keyword); its JSON member is still "double".
    enum class Kind : std::uint8_t { null, integer, real, text, blob, decimal };

    DBCellValue() noexcept = default; // null
    DBCellValue(const DBCellValue &other) { copyFrom(other); }
    DBCellValue(DBCellValue &&other) noexcept : bytes_(other.bytes_), tag_(other.tag_) { other.tag_ = 0; }
    DBCellValue &operator=(const DBCellValue &other);
    DBCellValue &operator=(DBCellValue &&other) noexcept;
    ~DBCellValue() { release(); }

    static DBCellValue null() { return DBCellValue(); }
    static DBCellValue integer(std::int64_t number) { return DBCellValue(Kind::integer, &number); }
    static DBCellValue real(double number) { return DBCellValue(Kind::real, &number); }
    static DBCellValue text(std::string_view string) { return DBCellValue(Kind::text, string.data(), string.size()); }
    static DBCellValue blob(const Bytes &bytes) { return blob<>(ByteView(bytes)); }
    // A template only so that `blob({})` means the empty vector above.
    template <typename = void> static DBCellValue blob(ByteView bytes)
    {
        return DBCellValue(Kind::blob, bytes.data(), bytes.size());
    }
    // Throws std::invalid_argument unless `digits` is an exact numeral (see isExactNumeral).
    static DBCellValue decimal(std::string_view digits);
    // An optional sign, digits with at most one decimal point among or before them, and an optional
    // exponent: text that every SQL engine reads as the same number, so it can stand unquoted.
    static bool isExactNumeral(std::string_view text);

    Kind kind() const noexcept { return static_cast<Kind>(tag_ & kindMask); }
    bool isNull() const { return kind() == Kind::null; }
    bool isNumeric() const { return kind() == Kind::integer || kind() == Kind::real || kind() == Kind::decimal; }

    // The payload when the cell is of that kind, else nothing. Texts and blobs are views into the cell,
    // valid while it lives unchanged.
    std::optional<std::int64_t> integerValue() const;
    std::optional<double> realValue() const;
    std::optional<std::string_view> textValue() const;
    std::optional<ByteView> blobValue() const;
    std::optional<std::string_view> decimalValue() const;

    // Grid text: "NULL", integral doubles below 1e15 with one decimal, blobs as at most 16 hex bytes.
    std::string displayString() const;
    // Cell editor text: empty for null, blobs as lower-case hex.
    std::string editableString() const;
    // Plain export text (CSV): empty for null, blobs as Base64.
    std::string rawExportString() const;
    // A text cell holding a JSON object or array, pretty-printed with sorted keys; none for one nested
    // deeper than vorn::jsonNestingLimit.
    std::optional<std::string> prettyJSONIfPossible() const;

    // Text typed by the user, read by the column's type name when one is given: whole numbers past 64 bits
    // and numbers for exact (DECIMAL, NUMERIC) columns keep their digits as a decimal, never a double.
    static DBCellValue fromUserInput(std::string_view input, std::optional<std::string_view> dataTypeHint = {});
    // Hexadecimal digits (an optional "0x" or "x'…'" around them, blanks ignored) as a blob; none for
    // anything else.
    static std::optional<DBCellValue> blobFromHex(std::string_view input);

    // Same kind and equal payloads; doubles numerically (0.0 == -0.0, NaN equals nothing).
    bool operator==(const DBCellValue &other) const;

    // The heap bytes the cell owns beyond itself.
    std::size_t outOfLineBytes() const { return ownsHeap() || sharesHeap() ? payloadSize() : 0; }
    // The bytes of its payload that lie outside the cell, whoever keeps them.
    std::size_t payloadBytesOutside() const { return onHeap() ? payloadSize() : 0; }

    static constexpr std::size_t sharedFrom = std::size_t{1} << 20;

private:
    friend class QueryRows;

    static constexpr std::size_t inlineCapacity = 15;
    static constexpr std::uint8_t kindMask = 0x07;
    static constexpr std::uint8_t heapLength = 0x1F;     // the length field of a payload the cell owns
    static constexpr std::uint8_t borrowedLength = 0x1E; // and of one held by the rows the cell is kept in
    static constexpr std::uint8_t sharedLength = 0x1D;   // and of one the cell shares with its copies

    DBCellValue(Kind kind, const void *number) : tag_(static_cast<std::uint8_t>(kind))
    {
        std::memcpy(bytes_.data(), number, 8);
    }
    DBCellValue(Kind kind, const void *payload, std::size_t size) { hold(kind, payload, size); }

    // A cell for a result's rows whose payload, longer than a cell holds, lies at `payload`, kept by them.
    static DBCellValue borrowing(Kind kind, const unsigned char *payload, std::size_t size);

    bool onHeap() const noexcept { return (tag_ >> 3) >= sharedLength; }
    bool ownsHeap() const noexcept { return (tag_ >> 3) == heapLength; }
    bool sharesHeap() const noexcept { return (tag_ >> 3) == sharedLength; }
    // The same bits, with no owner of its own: for the rows, which keep the owning cell beside it.
    static DBCellValue alias(const DBCellValue &cell) noexcept
    {
        DBCellValue same;
        same.bytes_ = cell.bytes_;
        same.tag_ = cell.tag_;
        return same;
    }
    const unsigned char *payload() const noexcept;
    std::size_t payloadSize() const noexcept;
    // Sets a payload into a cell that holds no heap bytes.
    void hold(Kind kind, const void *payload, std::size_t size)
    {
        if (size > inlineCapacity) {
            holdOnHeap(kind, payload, size);
            return;
        }
        if (size != 0) {
            std::memcpy(bytes_.data(), payload, size);
        }
        tag_ = static_cast<std::uint8_t>(static_cast<std::uint8_t>(kind) | (size << 3));
    }
    void holdOnHeap(Kind kind, const void *payload, std::size_t size);
    void copyFrom(const DBCellValue &other)
    {
        if (other.sharesHeap()) {
            other.addOwner();
            bytes_ = other.bytes_;
            tag_ = other.tag_;
        } else if (other.onHeap()) {
            hold(other.kind(), other.payload(), other.payloadSize());
        } else {
            bytes_ = other.bytes_;
            tag_ = other.tag_;
        }
    }
    void release() noexcept
    {
        if (ownsHeap()) {
            releaseHeap();
        } else if (sharesHeap()) {
            releaseShared();
        }
    }
    void releaseHeap() noexcept;
    void addOwner() const noexcept;
    void releaseShared() noexcept;
    // Hands over the heap payload the cell owns, leaving it null; none when it owns none. It is released
    // through PayloadMemory with its size.
    unsigned char *takeHeapPayload() noexcept;

    // An inline payload, a number, or a heap pointer followed by its size in the next seven bytes.
    alignas(8) std::array<unsigned char, inlineCapacity> bytes_{};
    std::uint8_t tag_ = 0; // the kind in the low three bits, an inline payload's length above them
};
static_assert(sizeof(DBCellValue) == 16);

// The shortest text that reads back as the same double, always with a decimal point or an exponent
// ("3.0", "0.5", "1e+20"); "inf", "-inf" and "nan" for the special values.
std::string shortestDoubleText(double value);
// The same text appended to `out`.
void appendShortestDoubleText(std::string &out, double value);
// The same text written at `out`, which has room for 32 bytes; returns its end.
char *writeShortestDoubleText(char *out, double value);

void to_json(nlohmann::json &json, const DBCellValue &cell);
void from_json(const nlohmann::json &json, DBCellValue &cell);

} // namespace vorndb

template <> struct std::hash<vorndb::DBCellValue> {
    std::size_t operator()(const vorndb::DBCellValue &cell) const noexcept;
};
