/*
 * Holds one database value in a small cell and converts it to and from text and JSON. Numbers and
 * short payloads lie in bytes_ itself; a longer payload lies on the heap, with its pointer in the
 * first eight bytes and its size in the next seven. The low three bits of tag_ give the kind, the
 * others the inline length or a mark for how the payload is held. The size is read by way of the
 * tag, so the releasing methods clear the tag last. Large payloads carry a count of owners and are
 * shared.
 */
#include "VornDBCore/Models/DBCellValue.h"

#include "VornDBCore/Models/Base64.h"
#include "VornDBCore/Models/DBCellView.h"
#include "VornDBCore/Models/DecimalInteger.h"
#include "VornDBCore/Models/ModelJSON.h"
#include "VornDBCore/Models/PayloadMemory.h"
#include "VornKit/Foundation/JsonNesting.h"
#include "VornKit/Text/Hex.h"
#include "VornKit/Text/UnicodeText.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>

namespace vorndb {
namespace {

// Case-sensitive, so fromUserInput upper-cases the type hint before asking.
bool contains(std::string_view text, std::initializer_list<std::string_view> needles)
{
    return std::any_of(needles.begin(), needles.end(),
                       [text](std::string_view needle) { return text.find(needle) != std::string_view::npos; });
}

// The whole text as a double; a leading "+" is allowed, as with the C library's reading.
std::optional<double> parseDouble(std::string_view text)
{
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // from_chars takes no "+" but does take "-", so without this test "+-5" would pass as -5.
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
            return std::nullopt;
        }
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Refuses a number followed by anything else, such as "1.5 kg", and one out of range, such as
    // "1e999".
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// A whole number's digits with an optional sign, in any range.
bool isWholeNumeral(std::string_view text)
{
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        text.remove_prefix(1);
    }
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// Reads sign, digits, point, digits and exponent in turn, with i as the shared position. "5.",
// ".5" and "-1.50e+3" pass; "", ".", "1e" and "nan" do not. Nothing is converted, so length and
// range have no limit.
bool DBCellValue::isExactNumeral(std::string_view text)
{
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t first = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
        }
        return i - first;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    std::size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        if (digits() == 0) {
            return false;
        }
    }
    return i == text.size();
}

// Throws std::invalid_argument for other text, so input that may be something else is tested with
// isExactNumeral first.
DBCellValue DBCellValue::decimal(std::string_view digits)
{
    if (!isExactNumeral(digits)) {
        throw std::invalid_argument("A decimal cell holds a numeral only.");
    }
    return DBCellValue(Kind::decimal, digits.data(), digits.size());
}

// Accepts bare digits, x'4A4B' and 0x4A4B, with blanks, tabs and line breaks anywhere. Empty input
// and x'' give an empty blob; an odd count of digits or another character gives nothing.
std::optional<DBCellValue> DBCellValue::blobFromHex(std::string_view input)
{
    std::string digits;
    digits.reserve(input.size());
    for (char c : input) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            digits.push_back(c);
        }
    }
    std::string_view hex = digits;
    if (hex.size() >= 3 && (hex.front() == 'x' || hex.front() == 'X') && hex[1] == '\'' && hex.back() == '\'') {
        // x'4A4B' has 7 characters; the 7 - 3 = 4 from position 2 on are the digits.
        hex = hex.substr(2, hex.size() - 3);
    } else if (hex.size() >= 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X')) {
        hex.remove_prefix(2);
    }
    if (hex.size() % 2 != 0 || !std::all_of(hex.begin(), hex.end(), vorn::isHexDigit)) {
        return std::nullopt;
    }
    Bytes bytes(hex.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] =
            static_cast<std::uint8_t>(vorn::hexDigitValue(hex[2 * i]) << 4 | vorn::hexDigitValue(hex[2 * i + 1]));
    }
    return blob(bytes);
}

std::string shortestDoubleText(double value)
{
    std::string text;
    appendShortestDoubleText(text, value);
    return text;
}

void appendShortestDoubleText(std::string &out, double value)
{
    char text[32];
    out.append(text, writeShortestDoubleText(text, value));
}

// Writes the fewest digits that read back as the same double, without a terminating null, and
// returns their end. The buffer needs room for 32 characters. 0.1 gives "0.1" and 1e16 gives
// "1e+16".
char *writeShortestDoubleText(char *out, double value)
{
    const auto written = [&](std::string_view text) {
        std::memcpy(out, text.data(), text.size());
        return out + text.size();
    };
    if (std::isnan(value)) {
        return written("nan");
    }
    if (std::isinf(value)) {
        return written(value < 0 ? "-inf" : "inf");
    }
    const double magnitude = std::fabs(value);
    // Plain digits for everyday magnitudes, exponent notation beyond them.
    const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e16);
    // 24 characters at most ("-2.2250738585072014e-308", "-0.00012345678901234567"), so ".0" fits after.
    char *const end = std::to_chars(out, out + 30, value, plain ? std::chars_format::fixed : std::chars_format::scientific).ptr;
    // A whole value gets ".0" so that it still reads as a double: 3 gives "3.0" and negative zero
    // gives "-0.0".
    if (plain && std::memchr(out, '.', static_cast<std::size_t>(end - out)) == nullptr) {
        end[0] = '.';
        end[1] = '0';
        return end + 2;
    }
    return end;
}

// Copying the first seven bytes of a 64-bit size keeps its low 56 bits only when the low byte
// comes first.
static_assert(std::endian::native == std::endian::little, "a heap payload's size is kept in seven bytes");
static_assert(sizeof(void *) == 8);

namespace {

using Owners = std::atomic<std::size_t>;
constexpr std::size_t sharedHeader = 16; // keeps the bytes as aligned as the block
static_assert(sizeof(Owners) <= sharedHeader && Owners::is_always_lock_free);

// Valid only for the payload of a shared block, as no counter lies before any other. The cast
// drops const because the count changes while the bytes stay the same.
Owners &owners(const unsigned char *payload)
{
    return *std::launder(reinterpret_cast<Owners *>(const_cast<unsigned char *>(payload) - sharedHeader));
}

} // namespace

// Copies the payload into a new heap block and points the cell at it. What the cell held before is
// overwritten, not released, so it must own nothing. The allocation comes before any field is
// written, so the cell is unchanged if it throws.
void DBCellValue::holdOnHeap(Kind kind, const void *payload, std::size_t size)
{
    if (size >> 56 != 0) {
        throw std::length_error("A cell cannot hold 2^56 bytes or more.");
    }
    // From this size on, cells can share one block, so it gets a counter, starting at 1 for this
    // cell.
    const bool shared = size >= sharedFrom;
    unsigned char *heap = nullptr;
    if (shared) {
        // The count of owners lies just before the bytes.
        unsigned char *block = PayloadMemory::allocate(size + sharedHeader);
        ::new (block) Owners(1);
        heap = block + sharedHeader;
    } else {
        heap = PayloadMemory::allocate(size);
    }
    std::memcpy(heap, payload, size);
    std::memcpy(bytes_.data(), &heap, sizeof heap);
    const std::uint64_t size64 = size;
    std::memcpy(bytes_.data() + 8, &size64, 7);
    // The five bits above the kind hold a mark here in place of an inline length.
    tag_ = static_cast<std::uint8_t>(static_cast<std::uint8_t>(kind) | ((shared ? sharedLength : heapLength) << 3));
}

// Relaxed order is enough: the calling cell is itself an owner, so the block cannot be freed
// meanwhile.
void DBCellValue::addOwner() const noexcept
{
    owners(payload()).fetch_add(1, std::memory_order_relaxed);
}

// Gives up this cell's share; whichever owner takes the count from 1 to 0 frees the block. The
// acquire and release order makes the other owners' use of the bytes finish before that.
void DBCellValue::releaseShared() noexcept
{
    const unsigned char *heap = payload();
    if (owners(heap).fetch_sub(1, std::memory_order_acq_rel) == 1) {
        auto *block = const_cast<unsigned char *>(heap) - sharedHeader;
        std::launder(reinterpret_cast<Owners *>(block))->~Owners();
        // The size includes the header, as in the allocation, and is read while the tag is still
        // set.
        PayloadMemory::release(block, payloadSize() + sharedHeader);
    }
    tag_ = 0;
}

// The copy is made first, so a failed allocation leaves the old value in place.
DBCellValue &DBCellValue::operator=(const DBCellValue &other)
{
    if (this != &other) {
        DBCellValue copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Releases the present payload and takes over the other's. Clearing the other's tag keeps it from
// releasing the same payload again, and without the self test a cell would free what it is about
// to take.
DBCellValue &DBCellValue::operator=(DBCellValue &&other) noexcept
{
    if (this != &other) {
        release();
        bytes_ = other.bytes_;
        tag_ = other.tag_;
        other.tag_ = 0;
    }
    return *this;
}

// Points the cell at bytes it neither copies nor owns. They must stay in place as long as the
// cell, or a view taken from it, is in use.
DBCellValue DBCellValue::borrowing(Kind kind, const unsigned char *payload, std::size_t size)
{
    DBCellValue cell;
    std::memcpy(cell.bytes_.data(), &payload, sizeof payload);
    const std::uint64_t size64 = size;
    std::memcpy(cell.bytes_.data() + 8, &size64, 7);
    cell.tag_ = static_cast<std::uint8_t>(static_cast<std::uint8_t>(kind) | (borrowedLength << 3));
    return cell;
}

// For a heap payload without a counter. The tag is cleared last because payloadSize depends on it.
void DBCellValue::releaseHeap() noexcept
{
    unsigned char *heap = nullptr;
    std::memcpy(&heap, bytes_.data(), sizeof heap);
    PayloadMemory::release(heap, payloadSize());
    tag_ = 0;
}

// Hands the heap block to the caller, who must release it, and leaves the cell null. The size has
// to be read before the call, as the cell no longer knows it afterwards.
unsigned char *DBCellValue::takeHeapPayload() noexcept
{
    if (!ownsHeap()) {
        return nullptr;
    }
    unsigned char *heap = nullptr;
    std::memcpy(&heap, bytes_.data(), sizeof heap);
    tag_ = 0;
    return heap;
}

// An inline payload lies within the cell itself, so a view from textValue, blobValue or
// decimalValue may dangle once the cell is moved, changed or destroyed.
const unsigned char *DBCellValue::payload() const noexcept
{
    if (!onHeap()) {
        return bytes_.data();
    }
    const unsigned char *heap = nullptr;
    std::memcpy(&heap, bytes_.data(), sizeof heap);
    return heap;
}

std::size_t DBCellValue::payloadSize() const noexcept
{
    if (!onHeap()) {
        // Four bytes of inline text, kind 3, have the tag 3 | 4 << 3 = 35, and 35 >> 3 gives the 4
        // back.
        return tag_ >> 3;
    }
    // Starts at zero because the top byte is not stored and would otherwise be left undefined.
    std::uint64_t size = 0;
    std::memcpy(&size, bytes_.data() + 8, 7);
    return size;
}

std::optional<std::int64_t> DBCellValue::integerValue() const
{
    if (kind() != Kind::integer) {
        return std::nullopt;
    }
    std::int64_t number = 0;
    std::memcpy(&number, bytes_.data(), sizeof number);
    return number;
}

std::optional<double> DBCellValue::realValue() const
{
    if (kind() != Kind::real) {
        return std::nullopt;
    }
    double number = 0;
    std::memcpy(&number, bytes_.data(), sizeof number);
    return number;
}

std::optional<std::string_view> DBCellValue::textValue() const
{
    if (kind() != Kind::text) {
        return std::nullopt;
    }
    return std::string_view(reinterpret_cast<const char *>(payload()), payloadSize());
}

std::optional<DBCellValue::ByteView> DBCellValue::blobValue() const
{
    if (kind() != Kind::blob) {
        return std::nullopt;
    }
    return ByteView(payload(), payloadSize());
}

std::optional<std::string_view> DBCellValue::decimalValue() const
{
    if (kind() != Kind::decimal) {
        return std::nullopt;
    }
    return std::string_view(reinterpret_cast<const char *>(payload()), payloadSize());
}

// Kinds are compared before values, so integer 1 differs from real 1.0. Decimals compare by their
// characters, which sets "1.0" apart from "1.00", and a NaN does not even equal itself.
bool DBCellValue::operator==(const DBCellValue &other) const
{
    if (kind() != other.kind()) {
        return false;
    }
    switch (kind()) {
    case Kind::null: return true;
    case Kind::integer: return *integerValue() == *other.integerValue();
    case Kind::real: return *realValue() == *other.realValue();
    case Kind::text:
    case Kind::blob:
    case Kind::decimal: {
        const std::size_t size = payloadSize();
        // Cells that share a block have the same pointer and need no byte comparison.
        return size == other.payloadSize() &&
               (size == 0 || payload() == other.payload() || std::memcmp(payload(), other.payload(), size) == 0);
    }
    }
    return false;
}

std::string DBCellValue::displayString() const
{
    std::string out;
    DBCellView(*this).appendDisplayString(out);
    return out;
}

// Null and empty text both give an empty string, so a caller that needs the difference must look
// at the kind.
std::string DBCellValue::editableString() const
{
    switch (kind()) {
    case Kind::null: return {};
    case Kind::integer: return std::to_string(*integerValue());
    case Kind::real: return shortestDoubleText(*realValue());
    case Kind::text: return std::string(*textValue());
    case Kind::blob: return vorn::hexText(std::span<const std::uint8_t>(blobValue()->data(), blobValue()->size()));
    case Kind::decimal: return std::string(*decimalValue());
    }
    return {};
}

// Differs from editableString for blobs only, which become Base64 instead of hex.
std::string DBCellValue::rawExportString() const
{
    if (const auto bytes = blobValue()) {
        return base64Encode(*bytes);
    }
    return editableString();
}

// Indents text that is a JSON object or array. Brackets and depth are tested before the parse, so
// a plain value such as 42 gives nothing, although it is valid JSON.
std::optional<std::string> DBCellValue::prettyJSONIfPossible() const
{
    const auto string = textValue();
    if (!string) {
        return std::nullopt;
    }
    const std::string_view trimmed = vorn::UnicodeText::trimmed(*string);
    const bool bracketed = trimmed.size() >= 2 && ((trimmed.front() == '{' && trimmed.back() == '}') ||
                                                   (trimmed.front() == '[' && trimmed.back() == ']'));
    // A document nested too deep to be written out again is shown as the text it is.
    if (!bracketed || vorn::jsonNestsDeeperThan(trimmed)) {
        return std::nullopt;
    }
    const auto parsed = nlohmann::json::parse(trimmed, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) {
        return std::nullopt;
    }
    try {
        return parsed.dump(2); // objects keep their keys sorted
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    }
}

// Tries the rules in order and, when none fits, keeps the input as text with its outer blanks. The
// word NULL in any letter case gives null whatever the hint says.
DBCellValue DBCellValue::fromUserInput(std::string_view input, std::optional<std::string_view> dataTypeHint)
{
    const std::string_view trimmed = vorn::UnicodeText::trimmed(input);
    if (vorn::UnicodeText::uppercased(trimmed) == "NULL") {
        return null();
    }
    const std::string hint = dataTypeHint ? vorn::UnicodeText::uppercased(*dataTypeHint) : std::string();
    // POINT and INTERVAL contain the letters INT without being integer types.
    const bool integral = contains(hint, {"INT", "SERIAL", "BOOL"}) && !contains(hint, {"POINT", "INTERVAL"});
    if (integral) {
        if (const auto number = parseDecimalInt64(trimmed)) {
            return integer(*number);
        }
        if (isWholeNumeral(trimmed)) {
            return decimal(trimmed); // past 64 bits: a double would round it
        }
    }
    // Exact types keep the digits typed; a double would round them.
    if (contains(hint, {"DEC", "NUMERIC"}) && isExactNumeral(trimmed)) {
        return decimal(trimmed);
    }
    if (contains(hint, {"REAL", "DOUBLE", "FLOAT"})) {
        // from_chars also reads "inf" and "nan"; the finite test leaves those as text.
        if (const auto number = parseDouble(trimmed); number && std::isfinite(*number)) {
            return real(*number);
        }
    }
    if (hint.empty()) {
        // Only canonical integers: 042, +42 and -0 stay text.
        if (const auto number = parseDecimalInt64(trimmed); number && std::to_string(*number) == trimmed) {
            return integer(*number);
        }
    }
    return text(input);
}

namespace {
// Indexed by the number of the kind, so the order must follow DBCellValue::Kind. from_json
// compares against the same words.
constexpr std::array<const char *, 6> kCaseNames = {"null", "integer", "double", "text", "blob", "decimal"};
constexpr const char *kPayloadKey = "_0";
} // namespace

// The integer 5 becomes {"integer":{"_0":5}}, and null becomes {"null":{}}.
void to_json(nlohmann::json &json, const DBCellValue &cell)
{
    nlohmann::json payload = nlohmann::json::object();
    switch (cell.kind()) {
    case DBCellValue::Kind::null: break;
    case DBCellValue::Kind::integer: payload[kPayloadKey] = *cell.integerValue(); break;
    case DBCellValue::Kind::real:
        // nlohmann::json writes NaN and infinity as null, which would lose the value without
        // notice.
        if (!std::isfinite(*cell.realValue())) {
            modeljson::fail("A non-finite double has no JSON form.");
        }
        payload[kPayloadKey] = *cell.realValue();
        break;
    case DBCellValue::Kind::text: payload[kPayloadKey] = *cell.textValue(); break;
    case DBCellValue::Kind::blob: payload[kPayloadKey] = base64Encode(*cell.blobValue()); break;
    case DBCellValue::Kind::decimal: payload[kPayloadKey] = *cell.decimalValue(); break;
    }
    json = nlohmann::json{{kCaseNames[static_cast<std::size_t>(cell.kind())], std::move(payload)}};
}

// Reads the form to_json writes: one key that names the kind, with an object as its value. The
// checks count on modeljson::fail not returning, since the steps after them use what was checked.
void from_json(const nlohmann::json &json, DBCellValue &cell)
{
    if (!json.is_object()) {
        modeljson::fail("Expected an object, found " + std::string(json.type_name()) + ".");
    }
    if (json.size() != 1) {
        modeljson::fail("Invalid number of keys found, expected one.");
    }
    const std::string &name = json.begin().key();
    const nlohmann::json &payload = json.begin().value();
    if (!payload.is_object()) {
        modeljson::fail("Expected an object for the case \"" + name + "\".");
    }
    if (name == "null") {
        cell = DBCellValue::null();
    } else if (name == "integer") {
        cell = DBCellValue::integer(modeljson::required<std::int64_t>(payload, kPayloadKey));
    } else if (name == "double") {
        cell = DBCellValue::real(modeljson::required<double>(payload, kPayloadKey));
    } else if (name == "text") {
        cell = DBCellValue::text(modeljson::required<std::string>(payload, kPayloadKey));
    } else if (name == "blob") {
        const auto bytes = base64Decode(modeljson::required<std::string>(payload, kPayloadKey));
        if (!bytes) {
            modeljson::fail("The blob payload is not valid Base64.");
        }
        cell = DBCellValue::blob(*bytes);
    } else if (name == "decimal") {
        const auto digits = modeljson::required<std::string>(payload, kPayloadKey);
        // Tested here so that a bad payload is reported like the other errors, not by the
        // std::invalid_argument of decimal.
        if (!DBCellValue::isExactNumeral(digits)) {
            modeljson::fail("The decimal payload is not a numeral.");
        }
        cell = DBCellValue::decimal(digits);
    } else {
        modeljson::fail("Unknown cell case \"" + name + "\".");
    }
}

} // namespace vorndb

// Must agree with operator==: cells that compare equal have to give the same hash, so a change to
// one calls for a look at the other.
std::size_t std::hash<vorndb::DBCellValue>::operator()(const vorndb::DBCellValue &cell) const noexcept
{
    const std::size_t tag = static_cast<std::size_t>(cell.kind());
    std::size_t payload = 0;
    switch (cell.kind()) {
    case vorndb::DBCellValue::Kind::null: break;
    case vorndb::DBCellValue::Kind::integer: payload = std::hash<std::int64_t>()(*cell.integerValue()); break;
    case vorndb::DBCellValue::Kind::real: {
        const double value = *cell.realValue();
        payload = std::hash<double>()(value == 0 ? 0.0 : value); // -0.0 equals 0.0, so both hash alike
        break;
    }
    case vorndb::DBCellValue::Kind::text: payload = std::hash<std::string_view>()(*cell.textValue()); break;
    case vorndb::DBCellValue::Kind::decimal: payload = std::hash<std::string_view>()(*cell.decimalValue()); break;
    case vorndb::DBCellValue::Kind::blob: {
        const auto bytes = *cell.blobValue();
        payload =
            std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
        break;
    }
    }
    // Mixes in the kind, as empty text and an empty blob have the same payload hash but are not
    // equal.
    return payload ^ (tag + 0x9e3779b97f4a7c15ULL + (payload << 6) + (payload >> 2));
}
