#include "VornDBCore/SQLTools/StagedStatement.h"

#include "VornDBCore/Models/DatabaseEngineDescription.h"
#include "VornDBCore/Models/SchemaObject.h"
#include "VornDBCore/SQLTools/StagedChangeEngine.h"
#include "VornKit/Localization/VornText.h"

#include <algorithm>
#include <cmath>

namespace vorndb {

namespace {

// Equal, or both NULL: a seen NULL must still be NULL.
std::string_view nullSafeEquals(DatabaseEngine engine)
{
    return describe(engine).nullSafeEquals;
}

std::string lowered(std::string_view text)
{
    std::string result(text);
    for (char &c : result) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return result;
}

// A floating-point column, by the type name the engine's catalog gives it.
bool isFloatColumn(std::string_view dataType, DatabaseEngine engine)
{
    const std::string type = lowered(dataType);
    const DatabaseEngineDescription &description = describe(engine);
    return std::ranges::find(description.floatTypeNames, type) != description.floatTypeNames.end() ||
           std::ranges::any_of(description.floatTypePrefixes,
                               [&](std::string_view prefix) { return type.starts_with(prefix); });
}

// The number a float cell showed, as a quoted numeral the engine reads into the column's own type; none
// when the cell holds something else.
std::optional<std::string> quotedNumber(const DBCellValue &value)
{
    if (const auto real = value.realValue()) {
        if (std::isnan(*real)) {
            return "'NaN'";
        }
        if (std::isinf(*real)) {
            return *real > 0 ? "'Infinity'" : "'-Infinity'";
        }
        return "'" + shortestDoubleText(*real) + "'";
    }
    std::optional<std::string_view> digits = value.textValue();
    if (!digits) {
        digits = value.decimalValue();
    }
    if (const auto number = value.integerValue()) {
        return "'" + std::to_string(*number) + "'";
    }
    if (digits &&
        (DBCellValue::isExactNumeral(*digits) || *digits == "NaN" || *digits == "Infinity" || *digits == "-Infinity")) {
        return "'" + std::string(*digits) + "'";
    }
    return std::nullopt;
}

// A DuckDB list, array, struct, map or union: its client shows it as JSON, which no literal of the type reads.
bool isNestedDuckDBColumn(std::string_view dataType)
{
    const std::string type = lowered(dataType);
    return type.find('[') != std::string::npos || type.starts_with("struct") || type.starts_with("map") ||
           type.starts_with("union");
}

// The seen value compared the way the engine can for the column's type, and as the user saw it; none for a
// value no form compares as shown, which the check leaves out.
std::optional<std::string> seenCondition(const StagedKeyPart &part, DatabaseEngine engine)
{
    const std::string column = StagedChangeEngine::quoteName(part.column, engine);
    if (part.value.isNull()) {
        return column + " IS NULL";
    }
    const bool floating = isFloatColumn(part.dataType, engine);
    const std::string literal = StagedChangeEngine::sqlLiteral(part.value, engine);
    switch (engine) {
    case DatabaseEngine::postgresql:
        // An untyped quoted numeral takes the column's own type, so a real column meets its own rounding.
        if (const auto number = floating ? quotedNumber(part.value) : std::nullopt) {
            return column + " IS NOT DISTINCT FROM " + *number;
        }
        // Text as the client showed it: json, xml and the geometric types have no equality at all, and a
        // char(n)'s text form drops the padding it showed.
        if (part.value.kind() == DBCellValue::Kind::text) {
            return "(" + column + " IS NOT NULL AND format('%s', " + column + ") = " + literal + ")";
        }
        break;
    case DatabaseEngine::mysql:
        // The client shows a FLOAT to six digits, so it is matched by that text read as a number.
        if (floating) {
            if (const auto number = quotedNumber(part.value)) {
                return "CAST(CAST(" + column + " AS CHAR) AS DOUBLE) = CAST(" + *number + " AS DOUBLE)";
            }
        }
        break;
    case DatabaseEngine::duckdb:
        if (isNestedDuckDBColumn(part.dataType)) {
            return std::nullopt;
        }
        // A single-precision value never equals the double its text reads as.
        if (floating) {
            if (const auto number = quotedNumber(part.value)) {
                return column + " IS NOT DISTINCT FROM CAST(" + *number + " AS FLOAT)";
            }
        }
        break;
    case DatabaseEngine::sqlite:
        if (const auto real = part.value.realValue(); real && std::isinf(*real)) {
            return column + (*real > 0 ? " IS 9e999" : " IS -9e999"); // its literal would be NULL
        }
        break;
    case DatabaseEngine::redis: break;
    }
    return column + std::string(nullSafeEquals(engine)) + literal;
}

// The condition with each key value as `valueText` writes it. Bound values (`parameters` given) are the
// engine's own, so a seen one is compared as it is; literals go through the forms above.
template <class ValueText>
std::string conditionText(const StagedRowTarget &target, DatabaseEngine engine, ValueText valueText,
                          const std::vector<DBCellValue> *parameters)
{
    std::string text = StagedChangeEngine::quoteName(target.keyColumn, engine) + " = " + valueText(target.keyValue);
    for (const StagedKeyPart &part : target.moreKeys) {
        text += " AND " + StagedChangeEngine::quoteName(part.column, engine) + " = " + valueText(part.value);
    }
    for (const StagedKeyPart &part : target.seen) {
        if (parameters != nullptr) {
            text += " AND " + StagedChangeEngine::quoteName(part.column, engine) + std::string(nullSafeEquals(engine)) +
                    valueText(part.value);
        } else if (const auto compared = seenCondition(part, engine)) {
            text += " AND " + *compared;
        }
    }
    return text;
}

} // namespace

std::string StagedRowTarget::condition(DatabaseEngine engine) const
{
    return conditionText(
        *this, engine, [engine](const DBCellValue &value) { return StagedChangeEngine::sqlLiteral(value, engine); },
        nullptr);
}

std::string StagedRowTarget::boundCondition(DatabaseEngine engine, std::vector<DBCellValue> &parameters) const
{
    return conditionText(
        *this, engine,
        [&parameters](const DBCellValue &value) {
            parameters.push_back(value);
            return std::string("?");
        },
        &parameters);
}

DatabaseDriverError StagedRowTarget::mismatch(std::int64_t changedRows, DatabaseEngine engine) const
{
    const std::string row = qualifiedName(schema, tableName);
    std::string where = keyColumn + " = " + StagedChangeEngine::sqlLiteral(keyValue, engine);
    for (const StagedKeyPart &part : moreKeys) {
        where += " AND " + part.column + " = " + StagedChangeEngine::sqlLiteral(part.value, engine);
    }
    if (changedRows > 1) {
        return DatabaseDriverError::queryFailed(
            vorn::vornText("More than one row matched: " + row + " where " + where + ". Nothing was committed.",
                           "Birden çok satır eşleşti: " + row + " içinde " + where + ". Hiçbir şey uygulanmadı."));
    }
    if (!seen.empty()) {
        return DatabaseDriverError::queryFailed(
            vorn::vornText("The row changed or was removed since it was read: " + row + " where " + where +
                               ". Nothing was committed; refresh to see it as it is now.",
                           "Satır okunduktan sonra değişti ya da silindi: " + row + " içinde " + where +
                               ". Hiçbir şey uygulanmadı; güncel hâlini görmek için yenileyin."));
    }
    return DatabaseDriverError::queryFailed(
        vorn::vornText("Row not found: " + row + " where " + where + ". Nothing was committed.",
                       "Satır bulunamadı: " + row + " içinde " + where + ". Hiçbir şey uygulanmadı."));
}

} // namespace vorndb
