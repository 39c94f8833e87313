#include "VornDBCore/Models/DBCellView.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace vorndb {
namespace {

constexpr std::size_t kBlobPreviewBytes = 16;
constexpr std::string_view kEllipsis = "\xE2\x80\xA6"; // U+2026

void appendDecimal(std::string &out, std::uint64_t number)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, end);
}

void appendDecimal(std::string &out, std::int64_t number)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, end);
}

void appendRealDisplay(std::string &out, double value)
{
    if (std::round(value) == value && std::fabs(value) < 1e15) {
        // A whole number below 1e15 is exact as an integer: its digits, then one decimal (as "{:.1f}" writes
        // it, the sign of -0.0 kept).
        if (std::signbit(value)) {
            out += '-';
        }
        appendDecimal(out, static_cast<std::uint64_t>(std::fabs(value)));
        out += ".0";
        return;
    }
    appendShortestDoubleText(out, value);
}

void appendBlobDisplay(std::string &out, DBCellView::Bytes bytes)
{
    static constexpr std::string_view digits = "0123456789abcdef";
    const std::size_t shown = std::min(bytes.size(), kBlobPreviewBytes);
    char hex[2 + 2 * kBlobPreviewBytes] = {'0', 'x'};
    for (std::size_t i = 0; i < shown; ++i) {
        hex[2 + 2 * i] = digits[bytes[i] >> 4];
        hex[3 + 2 * i] = digits[bytes[i] & 0x0F];
    }
    out.append(hex, 2 + 2 * shown);
    if (bytes.size() > kBlobPreviewBytes) {
        out += kEllipsis;
        out += " (";
        appendDecimal(out, static_cast<std::uint64_t>(bytes.size()));
        out += " B)";
    }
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
    }
}

DBCellValue DBCellView::value() const
{
    switch (kind()) {
    case Kind::null: break;
    case Kind::integer: return DBCellValue::integer(std::get<1>(storage_));
    case Kind::real: return DBCellValue::real(std::get<2>(storage_));
    case Kind::text: return DBCellValue::text(std::string(std::get<3>(storage_)));
    case Kind::blob: {
        const Bytes bytes = std::get<4>(storage_);
        return DBCellValue::blob(DBCellValue::Bytes(bytes.begin(), bytes.end()));
    }
    }
    return DBCellValue::null();
}

void DBCellView::appendDisplayString(std::string &out) const
{
    switch (kind()) {
    case Kind::null: out += "NULL"; return;
    case Kind::integer: appendDecimal(out, std::get<1>(storage_)); return;
    case Kind::real: appendRealDisplay(out, std::get<2>(storage_)); return;
    case Kind::text: out += std::get<3>(storage_); return;
    case Kind::blob: appendBlobDisplay(out, std::get<4>(storage_)); return;
    }
}

} // namespace vorndb
