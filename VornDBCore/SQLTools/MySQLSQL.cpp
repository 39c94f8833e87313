#include "VornDBCore/SQLTools/EngineSQL.h"
#include "VornDBCore/SQLTools/MySQLReadingFunctions.h"
#include "VornDBCore/SQLTools/SQLFunctionCalls.h"
#include "VornDBCore/SQLTools/SQLLexing.h"
#include "VornDBCore/SQLTools/SQLScanner.h"
#include "VornKit/Text/ASCIICase.h"
#include "VornKit/Text/Hex.h"
#include "VornKit/Text/UnicodeText.h"
#include "VornKit/Text/Utf8.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>

namespace vorndb {
namespace {

// Bytes a string literal cannot carry the same way under every sql_mode, or that a preview cannot show:
// the backslash (an escape unless NO_BACKSLASH_ESCAPES), NUL and the other control bytes.
bool needsHexText(std::string_view text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || byte == 0x7F || (byte < 0x20 && c != '\t' && c != '\n' && c != '\r')) {
            return true;
        }
    }
    return !vorn::utf8::isValid(text);
}

// The name of a column's type as the catalogue's DATA_TYPE gives it ("enum" of "enum('print','2')").
std::string typeName(std::string_view dataType)
{
    const std::string type = vorn::ascii::lowercased(vorn::UnicodeText::trimmed(dataType));
    return type.substr(0, type.find_first_of("( "));
}

// The exact double a FLOAT cell widens to, as a double literal; none for a cell that holds no number.
std::optional<std::string> widenedFloatLiteral(const DBCellValue &value)
{
    std::string digits;
    if (const auto real = value.realValue()) {
        digits = shortestDoubleText(*real);
    } else if (const auto text = value.textValue()) {
        digits = std::string(*text);
    } else {
        return std::nullopt;
    }
    float single = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), single);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    std::string literal = shortestDoubleText(static_cast<double>(single));
    // An exponent makes it a double; a plain numeral would be a DECIMAL.
    if (literal.find_first_of("eE") == std::string::npos) {
        literal += "e0";
    }
    return literal;
}

// A column of characters, by the first word of its type (the rest may name ENUM members).
bool isCharacterColumn(std::string_view dataType)
{
    static constexpr std::string_view characterTypes[] = {"char",       "varchar",  "tinytext", "text",
                                                          "mediumtext", "longtext", "enum",     "set"};
    const std::string type = vorn::ascii::lowercased(dataType);
    const std::string_view name = std::string_view(type).substr(0, type.find_first_of("( "));
    return std::find(std::begin(characterTypes), std::end(characterTypes), name) != std::end(characterTypes);
}

// The column's text as UTF-8 bytes: compared so, neither the collation's case and accent blindness nor its
// padding with blanks makes two texts equal.
std::string utf8Bytes(const std::string &quotedColumn)
{
    return "CAST(CONVERT(" + quotedColumn + " USING utf8mb4) AS BINARY)";
}

// A quoted text that reads alike under every sql_mode.
std::string modeProofLiteral(std::string_view text)
{
    if (needsHexText(text) || text.empty()) {
        return "_utf8mb4 X'" + vorn::hexText(text) + "'";
    }
    std::string literal = "'";
    for (const char c : text) {
        literal += c == '\'' ? "''" : std::string(1, c);
    }
    return literal + "'";
}

// The zero TIMESTAMP, which names no instant.
bool isZeroTime(std::string_view text)
{
    return text.starts_with("0000-00-00") && std::all_of(text.begin(), text.end(), [](char c) {
               return c == '0' || c == '-' || c == ':' || c == ' ' || c == '.';
           });
}

// A TIMESTAMP value as the page shows it (in UTC) read as its instant, in seconds since the epoch with six
// decimals: the same number under every session time zone.
std::string instantOf(std::string_view shown)
{
    return "TIMESTAMPDIFF(MICROSECOND, TIMESTAMP'1970-01-01 00:00:00', " + modeProofLiteral(shown) + ") * 0.000001";
}

// A TIMESTAMP column equal to the instant the page showed; the column's own instant is read without the
// session's zone.
std::string sameInstant(const std::string &quotedColumn, std::string_view shown)
{
    return "UNIX_TIMESTAMP(" + quotedColumn + ") = " + (isZeroTime(shown) ? std::string("0") : instantOf(shown));
}

bool isHexDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

bool isCharsetName(std::string_view name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(),
                                        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// The stored-bytes part of `column` in `seen`: its character set and hex; none without one.
std::optional<std::pair<std::string, std::string>> storedBytesOf(std::string_view column,
                                                                 const std::vector<StagedKeyPart> &seen)
{
    for (const StagedKeyPart &part : seen) {
        const auto text = part.value.textValue();
        if (part.column == column && part.dataType.starts_with(storedBytesType) && text && isHexDigits(*text) &&
            text->size() % 2 == 0) {
            std::string charset = part.dataType.substr(storedBytesType.size());
            charset = charset.substr(0, charset.find(' '));
            if (isCharsetName(charset)) {
                return std::pair{charset, std::string(*text)};
            }
        }
    }
    return std::nullopt;
}

// A name token as the server compares it: a quoted one without its quotes, doubled quotes undone.
std::string identifier(const SQLScanner::Segment &token, std::string_view text)
{
    const std::string_view written = token.in(text);
    if (token.kind != SQLScanner::SegmentKind::quotedIdentifier || written.size() < 2) {
        return std::string(written);
    }
    std::string name;
    const char quote = written.front();
    for (std::size_t i = 1; i + 1 < written.size(); ++i) {
        name.push_back(written[i]);
        if (written[i] == quote && written[i + 1] == quote) {
            ++i;
        }
    }
    return name;
}

// The code tokens of the text under one reading: comments and blanks dropped, executable comments' bodies kept.
std::vector<SQLScanner::Segment> codeTokens(std::string_view text, const SQLLexicalRules &rules)
{
    std::vector<SQLScanner::Segment> tokens;
    SQLScanner scanner(text, rules);
    while (auto segment = scanner.next()) {
        using Kind = SQLScanner::SegmentKind;
        if (segment->kind != Kind::blank && segment->kind != Kind::lineComment && segment->kind != Kind::blockComment &&
            segment->kind != Kind::executableMarker) {
            tokens.push_back(*segment);
        }
    }
    return tokens;
}

// The relations a text names, read from its tokens: every name and every `a.b`, or (for a definition in the
// server's canonical form) only those that stand after FROM, JOIN or the "(" of a join nest.
void collectRelations(std::string_view text, const SQLLexicalRules &rules, bool tablePlacesOnly,
                      std::set<EngineSQL::NamedRelation> &found)
{
    using Kind = SQLScanner::SegmentKind;
    const auto tokens = codeTokens(text, rules);
    const auto isName = [&](std::size_t i) {
        return i < tokens.size() && (tokens[i].kind == Kind::word || tokens[i].kind == Kind::quotedIdentifier);
    };
    const auto isSymbol = [&](std::size_t i, std::string_view symbol) {
        return i < tokens.size() && tokens[i].kind == Kind::symbol && tokens[i].in(text) == symbol;
    };
    const auto isKeyword = [&](std::size_t i, std::string_view keyword) {
        return i < tokens.size() && tokens[i].kind == Kind::word &&
               SQLLexing::equalsKeyword(tokens[i].in(text), keyword);
    };
    // Whether a table may start at token i: after FROM, JOIN, STRAIGHT_JOIN, or a "(" opened there.
    const auto tablePlace = [&](std::size_t i) {
        std::size_t before = i;
        while (before > 0 && isSymbol(before - 1, "(")) {
            --before;
        }
        return before > 0 && (isKeyword(before - 1, "FROM") || isKeyword(before - 1, "JOIN") ||
                              isKeyword(before - 1, "STRAIGHT_JOIN"));
    };
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (!isName(i) || (i > 0 && isSymbol(i - 1, "."))) {
            continue; // a name after "." was read with the one before it
        }
        const bool pair = isSymbol(i + 1, ".") && isName(i + 2);
        if (tablePlacesOnly && !tablePlace(i)) {
            continue;
        }
        if (pair) {
            found.insert({identifier(tokens[i], text), identifier(tokens[i + 2], text)});
            if (!tablePlacesOnly && isSymbol(i + 3, ".") && isName(i + 4)) {
                found.insert({identifier(tokens[i + 2], text), identifier(tokens[i + 4], text)});
            }
        }
        if (!pair || !tablePlacesOnly) {
            found.insert({std::nullopt, identifier(tokens[i], text)});
        }
    }
}

std::string utf8Text(std::string_view text)
{
    return "CONVERT(X'" + vorn::hexText(text) + "' USING utf8mb4)";
}

class MySQLSQL final : public EngineSQL {
public:
    SQLDialect dialect() const override { return SQLDialect::mysql; }

    std::optional<std::string> exactTextLiteral(std::string_view text) const override
    {
        // An empty text as hex too: EMPTY_STRING_IS_NULL reads '' as NULL.
        if (!needsHexText(text) && !text.empty()) {
            return std::nullopt;
        }
        return "_utf8mb4 X'" + vorn::hexText(text) + "'";
    }

    // A key of another character set by its stored bytes, a TIMESTAMP key by its instant.
    std::optional<std::string> keyCondition(const std::string &quotedColumn, const StagedKeyPart &key,
                                            const std::vector<StagedKeyPart> &seen) const override
    {
        if (key.value.isNull()) {
            return std::nullopt;
        }
        if (const auto stored = storedBytesOf(key.column, seen)) {
            return quotedColumn + " = _" + stored->first + " X'" + stored->second + "'";
        }
        const auto text = key.value.textValue();
        for (const StagedKeyPart &part : seen) {
            if (part.column != key.column) {
                continue;
            }
            // An ENUM or SET compared with a number compares its number: the error value is 0.
            const auto number = part.value.textValue();
            if (part.dataType == memberNumberType && number && !number->empty() &&
                std::all_of(number->begin(), number->end(), [](char c) { return c >= '0' && c <= '9'; })) {
                return quotedColumn + " = " + std::string(*number);
            }
            if (typeName(part.dataType) == "timestamp" && text) {
                return sameInstant(quotedColumn, *text);
            }
        }
        return std::nullopt;
    }

    // A TIMESTAMP as the instant the page showed: written through the session's own zone, and refused where
    // that zone gives the instant no one local time (an hour a clock repeats), which would store the other.
    std::optional<std::string> writtenValue(const DBCellValue &value, std::string_view dataType) const override
    {
        const auto text = value.textValue();
        if (typeName(dataType) != "timestamp" || !text || isZeroTime(*text)) {
            return std::nullopt;
        }
        const std::string instant = "(" + instantOf(*text) + ")";
        return "IF(" + instant + " IS NULL, " + modeProofLiteral(*text) + ", IF(UNIX_TIMESTAMP(FROM_UNIXTIME(" +
               instant + ")) = " + instant + ", FROM_UNIXTIME(" + instant +
               "), 'vorndb: this instant falls in an hour the session time zone repeats and cannot be written "
               "exactly'))";
    }

    // A hexadecimal literal is a string, which a BIT column compares as the number the string reads as
    // (mostly 0); a bit literal compares as bits with a BIT column and as bytes with a binary string.
    std::optional<std::string> comparedLiteral(const DBCellValue &value) const override
    {
        const auto bytes = value.blobValue();
        if (!bytes) {
            return std::nullopt;
        }
        std::string literal = "b'";
        literal.reserve(bytes->size() * 8 + 3);
        for (const auto byte : *bytes) {
            for (int bit = 7; bit >= 0; --bit) {
                literal.push_back(((static_cast<unsigned>(byte) >> bit) & 1U) != 0 ? '1' : '0');
            }
        }
        return literal + "'";
    }

    std::string inputTypeHint(std::string_view dataType) const override { return typeName(dataType); }

    bool holdsBytes(std::string_view dataType) const override
    {
        static constexpr std::string_view byteTypes[] = {"binary", "varbinary",  "tinyblob",
                                                         "blob",   "mediumblob", "longblob"};
        return std::ranges::find(byteTypes, typeName(dataType)) != std::end(byteTypes);
    }

    // A FLOAT is compared with a double literal, which no key lookup can be trusted to match one way.
    bool namesKeyExactly(std::string_view dataType) const override { return typeName(dataType) != "float"; }

    std::optional<std::string> seenCondition(const SeenValue &seen) const override
    {
        const std::string_view type = seen.part.dataType;
        const auto text = seen.part.value.textValue();
        if (type.starts_with(storedBytesType) && text) {
            // A CHAR column reads padded under PAD_CHAR_TO_FULL_LENGTH; it never holds trailing blanks.
            const std::string read =
                type.ends_with(" of char") ? "TRIM(TRAILING ' ' FROM " + seen.quotedColumn + ")" : seen.quotedColumn;
            if (seen.digest) {
                return "SHA2(HEX(" + read + "), 256) = '" + *seen.digest + "'";
            }
            if (!isHexDigits(*text) || text->size() % 2 != 0) {
                return std::nullopt;
            }
            return "CAST(" + read + " AS BINARY) = X'" + std::string(*text) + "'";
        }
        if (type == memberNumberType && text) {
            if (text->empty() ||
                !std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; })) {
                return std::nullopt;
            }
            return seen.quotedColumn + " + 0 = " + std::string(*text);
        }
        if (typeName(type) == "timestamp" && text && !seen.digest) {
            return sameInstant(seen.quotedColumn, *text);
        }
        const bool characters = isCharacterColumn(seen.part.dataType);
        if (seen.digest) {
            if (seen.part.value.kind() == DBCellValue::Kind::blob) {
                return "SHA2(" + seen.quotedColumn + ", 256) = '" + *seen.digest + "'";
            }
            // A text read from any other type (a JSON of a server that has its own) as the text it reads as.
            return "SHA2(" + utf8Bytes(seen.quotedColumn) + ", 256) = '" + *seen.digest + "'";
        }
        if (characters && seen.part.value.kind() == DBCellValue::Kind::text) {
            const std::string read =
                typeName(type) == "char" ? "TRIM(TRAILING ' ' FROM " + seen.quotedColumn + ")" : seen.quotedColumn;
            return utf8Bytes(read) + " = CAST(" + seen.literal + " AS BINARY)";
        }
        // A FLOAT cell holds the shortest digits of its float (the page reads it exactly): compared with the
        // double it widens to, which the server compares exactly.
        if (seen.floatColumn && typeName(seen.part.dataType) == "float") {
            if (const auto literal = widenedFloatLiteral(seen.part.value)) {
                return seen.quotedColumn + " = " + *literal;
            }
        }
        // A DOUBLE is shown in its shortest digits, so it is matched by that text read as a number.
        if (seen.floatColumn) {
            if (const auto number = quotedNumber(seen.part.value)) {
                return "CAST(CAST(" + seen.quotedColumn + " AS CHAR) AS DOUBLE) = CAST(" + *number + " AS DOUBLE)";
            }
        }
        return seen.nullSafeEquality;
    }

    std::optional<std::string> refusedReadOnlyFunction(std::string_view sql) const override
    {
        for (const SQLFunctionCall &call : calledFunctions(sql, SQLDialect::mysql)) {
            // `db.f(` is always a stored function; a name after "." without "(" is a column.
            if (call.afterDot) {
                continue;
            }
            if (call.qualified || call.quoted || !isMySQLReadingFunction(call.name)) {
                return call.name;
            }
        }
        return std::nullopt;
    }

    // A stored function of the current database is called instead of a built-in of the same name when a
    // blank or comment stands before "(" (COUNT, SUM, NOW, TRIM...), and for some names (JSON_TABLE,
    // AGAINST) even without; IGNORE_SPACE turns that off per session. Rather than read the spacing and
    // the session's sql_mode, every name the allow-list passes is refused when such a function exists.
    // The names travel as hex, so no byte of theirs is read as SQL.
    std::optional<std::string> volatileFunctionsQuery(std::string_view sql) const override
    {
        std::string names;
        for (const SQLFunctionCall &call : calledFunctions(sql, SQLDialect::mysql)) {
            if (call.afterDot || call.name.empty()) {
                continue;
            }
            names += names.empty() ? "" : ", ";
            names += "CONVERT(X'" + vorn::hexText(call.name) + "' USING utf8mb4)";
        }
        if (names.empty()) {
            return std::nullopt;
        }
        return "SELECT ROUTINE_NAME FROM information_schema.ROUTINES WHERE ROUTINE_TYPE = 'FUNCTION' AND "
               "ROUTINE_SCHEMA = DATABASE() AND ROUTINE_NAME IN (" +
               names + ") LIMIT 1;";
    }

    std::vector<NamedRelation> namedRelations(std::string_view sql, bool asKeptByServer) const override
    {
        std::set<NamedRelation> found;
        for (const SQLLexicalRules &rules : SQLLexing::readingsFor(sql, SQLDialect::mysql)) {
            collectRelations(sql, rules, asKeptByServer, found);
        }
        return {found.begin(), found.end()};
    }

    // Asked of the server's own catalogue, names as hex so no byte of theirs is read as SQL; a name without a
    // schema is the current database's, as the server resolves it.
    std::optional<std::string> relationsQuery(const std::vector<NamedRelation> &relations) const override
    {
        std::string pairs;
        for (const NamedRelation &relation : relations) {
            pairs += pairs.empty() ? "" : ", ";
            pairs += "(" + (relation.schema ? utf8Text(*relation.schema) : std::string("DATABASE()")) + ", " +
                     utf8Text(relation.name) + ")";
        }
        if (pairs.empty()) {
            return std::nullopt;
        }
        return "SELECT t.TABLE_SCHEMA, t.TABLE_NAME, t.TABLE_TYPE = 'VIEW', COALESCE(v.VIEW_DEFINITION, '') FROM "
               "information_schema.TABLES t LEFT JOIN information_schema.VIEWS v ON v.TABLE_SCHEMA = t.TABLE_SCHEMA "
               "AND v.TABLE_NAME = t.TABLE_NAME WHERE (t.TABLE_SCHEMA, t.TABLE_NAME) IN (" +
               pairs + ");";
    }
};

} // namespace

const EngineSQL &mySQLSQL()
{
    static const MySQLSQL rules;
    return rules;
}

} // namespace vorndb
