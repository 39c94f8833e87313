/*
 * Turns a decoded Redis reply into plain text, an integer or console output, and compares two
 * replies. The alternative held in the variant decides the work: a visitor or a direct type check
 * selects the case, and nested arrays and maps are handled by recursion. Number parsing and
 * formatting are left to the RESPNumber functions, so a double has the same digits as plain text
 * and in the console form. Nothing here modifies a reply.
 */
#include "VornDBCore/RedisRESPDriver/RESPValue.h"

#include "VornDBCore/RedisRESPDriver/RESPNumber.h"
#include "VornKit/Text/Hex.h"
#include "VornKit/Text/UnicodeText.h"
#include "VornKit/Text/Utf8.h"

#include <cmath>

namespace vorndb {
namespace {

// Merges the call operators of several lambdas into one overload set for std::visit. The variant
// passes its exact type, so a bool reaches the bool handler and isn't converted to an integer or
// double.
template <class... Handlers> struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
template <class... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;

bool sameText(const std::string &a, const std::string &b)
{
    // Byte-equal texts skip the composition. Otherwise "é" as one code point equals "e" followed
    // by a combining accent.
    if (a == b) {
        return true;
    }
    std::string composedA;
    std::string composedB;
    return vorn::UnicodeText::composed(a, composedA) == vorn::UnicodeText::composed(b, composedB);
}

void appendHex(std::string &out, const std::string &bytes)
{
    out += "0x";
    // The qualifier is needed: a bare appendHex would find this function again and recurse without
    // end.
    vorn::appendHex(out, bytes);
}

// The prefix goes before a scalar and before each line of the outermost array or map; nested calls
// get an empty one. With no indent, the array [1, [2, 3]] gives "1) (integer) 1", "2) 1) (integer)
// 2" and "2) (integer) 3" on three lines.
void appendPretty(std::string &out, const RESPValue &value, const std::string &prefix)
{
    std::visit(Overloaded{
                   [&](const RESPValue::SimpleString &s) { out += prefix + s.text; },
                   [&](const RESPValue::Error &e) { out += prefix + "(error) " + e.text; },
                   [&](std::int64_t i) { out += prefix + "(integer) " + std::to_string(i); },
                   [&](double d) { out += prefix + "(double) " + formatRESPDouble(d); },
                   [&](bool b) { out += prefix + "(boolean) " + (b ? "true" : "false"); },
                   [&](const RESPValue::BulkString &b) {
                       out += prefix;
                       if (vorn::utf8::isValid(b.bytes)) {
                           out += '"';
                           out += b.bytes;
                           out += '"';
                       } else {
                           appendHex(out, b.bytes);
                       }
                   },
                   [&](const RESPValue::Array &elements) {
                       if (elements.empty()) {
                           out += prefix + "(empty array)";
                           return;
                       }
                       for (std::size_t i = 0; i < elements.size(); ++i) {
                           // The break goes before every element but the first, so the text never
                           // ends in a newline of its own.
                           if (i > 0) {
                               out += '\n';
                           }
                           out += prefix + std::to_string(i + 1) + ") ";
                           appendPretty(out, elements[i], "");
                       }
                   },
                   [&](const RESPValue::Map &entries) {
                       if (entries.empty()) {
                           out += prefix + "(empty map)";
                           return;
                       }
                       for (std::size_t i = 0; i < entries.size(); ++i) {
                           if (i > 0) {
                               out += '\n';
                           }
                           // A key that is an error, array, map or null has no string value and
                           // shows as "?". Bulk string keys appear unquoted, with invalid UTF-8
                           // repaired, where values would turn to hex.
                           out += prefix + entries[i].key.stringValue().value_or("?") + " => ";
                           appendPretty(out, entries[i].value, "");
                       }
                   },
                   [&](const RESPValue::Null &) { out += prefix + "(nil)"; },
               },
               value.storage());
}

} // namespace

// Errors, arrays, maps and nulls fall to the generic handler and give nothing, so error text must
// be read from the storage.
std::optional<std::string> RESPValue::stringValue() const
{
    return std::visit(
        Overloaded{
            [](const SimpleString &s) -> std::optional<std::string> { return s.text; },
            [](std::int64_t i) -> std::optional<std::string> { return std::to_string(i); },
            [](double d) -> std::optional<std::string> { return formatRESPDouble(d); },
            [](bool b) -> std::optional<std::string> { return b ? "true" : "false"; },
            [](const BulkString &b) -> std::optional<std::string> { return vorn::utf8::repaired(b.bytes); },
            [](const auto &) -> std::optional<std::string> { return std::nullopt; },
        },
        storage_);
}

// Doubles and booleans are not converted: "42" gives 42, while the double 42.0 gives nothing.
std::optional<std::int64_t> RESPValue::intValue() const
{
    if (const auto *i = std::get_if<std::int64_t>(&storage_)) {
        return *i;
    }
    if (const auto *s = std::get_if<SimpleString>(&storage_)) {
        return readRESPNumber(s->text);
    }
    if (const auto *b = std::get_if<BulkString>(&storage_)) {
        // A number is ASCII, so invalid UTF-8 never reads as one.
        return readRESPNumber(b->bytes);
    }
    return std::nullopt;
}

// The pointer refers into this value, so it must not outlive it or be used after the value is
// reassigned.
const RESPValue::Array *RESPValue::arrayValue() const
{
    return std::get_if<Array>(&storage_);
}

std::string RESPValue::prettyFormatted(std::size_t indent) const
{
    std::string out;
    appendPretty(out, *this, std::string(indent * 2, ' '));
    return out;
}

bool RESPValue::operator==(const RESPValue &other) const
{
    // Makes each std::get below safe from throwing, and keeps the integer 1 unequal to the bulk
    // string "1".
    if (storage_.index() != other.storage_.index()) {
        return false;
    }
    // Arrays and maps compare element by element through this operator, so map entries in a
    // different order are unequal.
    return std::visit(
        Overloaded{
            [&](const SimpleString &s) { return sameText(s.text, std::get<SimpleString>(other.storage_).text); },
            [&](const Error &e) { return sameText(e.text, std::get<Error>(other.storage_).text); },
            [&](std::int64_t i) { return i == std::get<std::int64_t>(other.storage_); },
            [&](double d) {
                const double o = std::get<double>(other.storage_);
                return d == o || (std::isnan(d) && std::isnan(o));
            },
            [&](bool b) { return b == std::get<bool>(other.storage_); },
            [&](const BulkString &b) { return b.bytes == std::get<BulkString>(other.storage_).bytes; },
            [&](const Array &a) { return a == std::get<Array>(other.storage_); },
            [&](const Map &m) { return m == std::get<Map>(other.storage_); },
            [&](const Null &) { return true; },
        },
        storage_);
}

} // namespace vorndb
