/*
 * Writes names and cell values as SQL text for one engine, keeping no state between calls. A value
 * is dispatched on its stored kind: texts ask the engine's own rules first, blobs take their
 * markers from the engine's description. Names go through the shared quoting for the engine's
 * dialect.
 */
#include "VornDBCore/SQLTools/StagedChangeEngine.h"

#include "VornDBCore/Models/DBCellView.h"
#include "VornDBCore/Models/DatabaseEngineDescription.h"
#include "VornDBCore/SQLTools/EngineSQL.h"
#include "VornDBCore/SQLTools/SQLIdentifierQuoting.h"
#include "VornKit/Text/Hex.h"
#include "VornKit/Text/UnicodeText.h"

#include <cmath>
#include <variant>

namespace vorndb {

namespace {

std::string textLiteral(std::string_view text, DatabaseEngine engine)
{
    // The engine's rules come first because plain quoting can't carry every text: for SQLite, the
    // bytes 61 00 62 become CAST(X'610062' AS TEXT). Without rules or an exact form, the quoted
    // literal below is used.
    if (const EngineSQL *rules = EngineSQL::forEngine(engine)) {
        if (auto exact = rules->exactTextLiteral(text)) {
            return std::move(*exact);
        }
    }
    std::string literal;
    literal.reserve(text.size() + 2);
    literal.push_back('\'');
    for (char byte : text) {
        // A quote inside the text is written twice so that it doesn't end the literal: O'Brien
        // becomes 'O''Brien'.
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
    return std::string(description.blobLiteralOpen) + vorn::hexText(bytes) + std::string(description.blobLiteralClose);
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
        // With no dot left, npos as the length takes the rest of the name. Each part is quoted by
        // itself, so main.users yields two quoted names with a bare dot between them.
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
    // No trimming or splitting here, so a table called a.b stays one name, where quoteIdentifier
    // would make two.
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
            // Infinities and NaN become NULL, so a condition that must match an infinite value
            // can't be built from this literal.
            return std::isfinite(number) ? shortestDoubleText(number) : "NULL";
        }
        std::string operator()(std::string_view text) const { return textLiteral(text, engine); }
        std::string operator()(DBCellView::Bytes bytes) const { return blobLiteral(bytes, engine); }
        // Unquoted, so the engine reads it as the exact number it is, not as text it converts.
        std::string operator()(DBCellView::Decimal number) const { return std::string(number.digits); }
    };
    // The view is a temporary that lasts until this statement ends; each branch returns a string
    // of its own, so the result doesn't point into it.
    return std::visit(Visitor{engine}, DBCellView(value).storage());
}

} // namespace vorndb
