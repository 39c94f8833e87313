#include "VornDBCore/Models/DBCellView.h"

#include "VornKit/Text/Hex.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vorndb {
namespace {

constexpr std::size_t kBlobPreviewBytes = 16;
constexpr std::string_view kEllipsis = "\xE2\x80\xA6"; // U+2026

// Each byte's two hex digits, side by side.
constexpr auto kHexPairs = [] {
    std::array<char, 512> pairs{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        pairs[2 * byte] = vorn::hexDigit(byte >> 4);
        pairs[2 * byte + 1] = vorn::hexDigit(byte);
    }
    return pairs;
}();

char *writeDecimal(char *out, std::uint64_t number)
{
    return std::to_chars(out, out + 20, number).ptr;
}

char *writeRealDisplay(char *out, double value)
{
    // Whole when converting to an integer and back keeps it; NaN fails the first test.
    if (std::fabs(value) < 1e15 && static_cast<double>(static_cast<std::int64_t>(value)) == value) {
        // A whole number below 1e15 is exact as an integer: its digits, then one decimal (as "{:.1f}" writes
        // it, the sign of -0.0 kept).
        if (std::signbit(value)) {
            *out++ = '-';
        }
        out = writeDecimal(out, static_cast<std::uint64_t>(std::fabs(value)));
        out[0] = '.';
        out[1] = '0';
        return out + 2;
    }
    return writeShortestDoubleText(out, value);
}

// "0x" and 16 bytes of hex, then for a longer blob "… (N B)": 62 bytes at most.
char *writeBlobDisplay(char *out, DBCellView::Bytes bytes)
{
    const std::size_t shown = std::min(bytes.size(), kBlobPreviewBytes);
    *out++ = '0';
    *out++ = 'x';
    for (std::size_t i = 0; i < shown; ++i) {
        std::memcpy(out, &kHexPairs[2 * std::size_t{bytes[i]}], 2);
        out += 2;
    }
    if (bytes.size() > kBlobPreviewBytes) {
        std::memcpy(out, kEllipsis.data(), kEllipsis.size());
        out += kEllipsis.size();
        *out++ = ' ';
        *out++ = '(';
        out = writeDecimal(out, static_cast<std::uint64_t>(bytes.size()));
        std::memcpy(out, " B)", 3);
        out += 3;
    }
    return out;
}

} // namespace

DBCellView::DBCellView(const DBCellValue &cell)
{
    switch (cell.kind()) {
    case Kind::null: break;
    case Kind::integer: storage_.emplace<1>(*cell.integerValue()); break;
    case Kind::real: storage_.emplace<2>(*cell.realValue()); break;
    case Kind::text: storage_.emplace<3>(*cell.textValue()); break;
    case Kind::blob: storage_.emplace<4>(*cell.blobValue()); break;
    case Kind::decimal: storage_.emplace<5>(Decimal{*cell.decimalValue()}); break;
    }
}

DBCellValue DBCellView::value() const
{
    switch (kind()) {
    case Kind::null: break;
    case Kind::integer: return DBCellValue::integer(std::get<1>(storage_));
    case Kind::real: return DBCellValue::real(std::get<2>(storage_));
    case Kind::text: return DBCellValue::text(std::get<3>(storage_));
    case Kind::blob: return DBCellValue::blob(std::get<4>(storage_));
    case Kind::decimal: return DBCellValue::decimal(std::get<5>(storage_).digits);
    }
    return DBCellValue::null();
}

void DBCellView::appendDisplayString(std::string &out) const
{
    if (kind() == Kind::text) {
        out += std::get<3>(storage_);
        return;
    }
    if (kind() == Kind::decimal) {
        out += std::get<5>(storage_).digits;
        return;
    }
    char text[maxShortDisplaySize];
    out.append(text, writeShortDisplayString(text));
}

char *DBCellView::writeShortDisplayString(char *out) const
{
    switch (kind()) {
    case Kind::null: std::memcpy(out, "NULL", 4); return out + 4;
    case Kind::integer: return std::to_chars(out, out + 20, std::get<1>(storage_)).ptr;
    case Kind::real: return writeRealDisplay(out, std::get<2>(storage_));
    case Kind::text:
    case Kind::decimal: break; // any length: appendDisplayString writes them
    case Kind::blob: return writeBlobDisplay(out, std::get<4>(storage_));
    }
    return out;
}

} // namespace vorndb
