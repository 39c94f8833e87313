#include "VornDBCore/SQLTools/StagedChangeEngine.h"

#include "VornDBCore/Models/DBCellView.h"
#include "VornDBCore/Models/DatabaseEngineDescription.h"
#include "VornDBCore/SQLTools/SQLIdentifierQuoting.h"
#include "VornKit/Text/UnicodeText.h"
#include "VornKit/Text/Utf8.h"

#include <cmath>
#include <variant>

namespace vorndb {

namespace {

std::string hexadecimal(DBCellView::Bytes bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 0x0F]);
    }
    return hex;
}

// Bytes a MySQL string literal cannot carry the same way under every sql_mode, or that a preview cannot
// show: the backslash (an escape unless NO_BACKSLASH_ESCAPES), NUL and the other control bytes.
bool needsMySQLHexText(std::string_view text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || byte == 0x7F || (byte < 0x20 && c != '\t' && c != '\n' && c != '\r')) {
            return true;
        }
    }
    return !vorn::utf8::isValid(text);
}

std::string textLiteral(std::string_view text, DatabaseEngine engine)
{
    // A quoted SQLite string ends at a NUL, and bytes that are not UTF-8 would show as their repaired twin:
    // such text is written as its exact bytes.
    if (engine == DatabaseEngine::sqlite && (text.find('\0') != std::string_view::npos || !vorn::utf8::isValid(text))) {
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
        return "CAST(X'" + hexadecimal({bytes, text.size()}) + "' AS TEXT)";
    }
    if (engine == DatabaseEngine::mysql && needsMySQLHexText(text)) {
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
        return "_utf8mb4 X'" + hexadecimal({bytes, text.size()}) + "'";
    }
    std::string literal;
    literal.reserve(text.size() + 2);
    literal.push_back('\'');
    for (char byte : text) {
        if (byte == '\'') {
            literal.push_back(byte);
        }
        literal.push_back(byte);
    }
    literal.push_back('\'');
    return literal;
}

std::string blobLiteral(DBCellView::Bytes bytes, DatabaseEngine engine)
{
    const DatabaseEngineDescription &description = describe(engine);
    return std::string(description.blobLiteralOpen) + hexadecimal(bytes) + std::string(description.blobLiteralClose);
}

} // namespace

std::string StagedChangeEngine::quoteIdentifier(std::string_view name, DatabaseEngine engine)
{
    const SQLDialect dialect = sqlDialectFor(engine);
    const std::string_view trimmed = vorn::UnicodeText::trimmed(name);
    std::string quoted;
    quoted.reserve(trimmed.size() + 4);
    std::size_t partBegin = 0;
    while (true) {
        const std::size_t dot = trimmed.find('.', partBegin);
        quoted += quotedName(trimmed.substr(partBegin, dot == std::string_view::npos ? dot : dot - partBegin), dialect);
        if (dot == std::string_view::npos) {
            return quoted;
        }
        quoted.push_back('.');
        partBegin = dot + 1;
    }
}

std::string StagedChangeEngine::quoteName(std::string_view name, DatabaseEngine engine)
{
    return quotedName(name, sqlDialectFor(engine));
}

std::string StagedChangeEngine::quoteQualifiedName(const std::optional<std::string> &schema, std::string_view name,
                                                   DatabaseEngine engine)
{
    return quotedQualifiedName(schema, name, sqlDialectFor(engine));
}

std::string StagedChangeEngine::sqlLiteral(const DBCellValue &value, DatabaseEngine engine)
{
    struct Visitor {
        DatabaseEngine engine;
        std::string operator()(std::monostate) const { return "NULL"; }
        std::string operator()(std::int64_t number) const { return std::to_string(number); }
        std::string operator()(double number) const
        {
            return std::isfinite(number) ? shortestDoubleText(number) : "NULL";
        }
        std::string operator()(std::string_view text) const { return textLiteral(text, engine); }
        std::string operator()(DBCellView::Bytes bytes) const { return blobLiteral(bytes, engine); }
        // Unquoted, so the engine reads it as the exact number it is, not as text it converts.
        std::string operator()(DBCellView::Decimal number) const { return std::string(number.digits); }
    };
    return std::visit(Visitor{engine}, DBCellView(value).storage());
}

} // namespace vorndb
