/*
 * Writes the WHERE condition that finds a staged row again, and the error for a statement that did
 * not change exactly one row. The three condition methods share conditionText, which joins the key
 * comparisons with those of the seen values. Literal text goes through seenCondition and the
 * engine's rules; bound text uses placeholders and appends the values to the caller's vector in
 * the same order. A row whose compared values have changed no longer matches, and mismatch turns
 * the resulting count into a message.
 */
#include "VornDBCore/SQLTools/StagedStatement.h"

#include "VornDBCore/Models/DatabaseEngineDescription.h"
#include "VornDBCore/Models/SchemaObject.h"
#include "VornDBCore/SQLTools/EngineSQL.h"
#include "VornDBCore/SQLTools/StagedChangeEngine.h"
#include "VornKit/Foundation/VornChecksum.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/Text/ASCIICase.h"

#include <algorithm>

namespace vorndb {

namespace {

// Equal, or both NULL: a seen NULL must still be NULL.
std::string_view nullSafeEquals(DatabaseEngine engine)
{
    return describe(engine).nullSafeEquals;
}

// A floating-point column, by the type name the engine's catalog gives it.
bool isFloatColumn(std::string_view dataType, DatabaseEngine engine)
{
    // The name is lowercased but the description's lists are not, so their entries must be in
    // lower case to match.
    const std::string type = vorn::ascii::lowercased(dataType);
    const DatabaseEngineDescription &description = describe(engine);
    return std::ranges::find(description.floatTypeNames, type) != description.floatTypeNames.end() ||
           std::ranges::any_of(description.floatTypePrefixes,
                               [&](std::string_view prefix) { return type.starts_with(prefix); });
}

// A value's literal where it is compared with a column.
std::string comparedLiteral(const DBCellValue &value, DatabaseEngine engine)
{
    // The engine's rules may decline a value by returning nothing; the general literal is then
    // used.
    if (const EngineSQL *rules = EngineSQL::forEngine(engine)) {
        if (auto literal = rules->comparedLiteral(value)) {
            return std::move(*literal);
        }
    }
    return StagedChangeEngine::sqlLiteral(value, engine);
}

// The seen value compared the way the engine can for the column's type, and as the user saw it; none for a
// value no form compares as shown, which the check leaves out.
std::optional<std::string> seenCondition(const StagedKeyPart &part, DatabaseEngine engine, bool asRun)
{
    const std::string column = StagedChangeEngine::quoteName(part.column, engine);
    // A seen NULL is settled before the size test and the engine's rules, so the code below
    // handles values that are not NULL.
    if (part.value.isNull()) {
        return column + " IS NULL";
    }
    // A large cell is not sent back whole: the engine digests what it holds.
    constexpr std::size_t largestLiteral = 64 * 1024;
    const auto text = part.value.textValue();
    const auto bytes = part.value.blobValue();
    // The limit is exclusive: 65536 bytes are still written as a literal, 65537 are compared by
    // digest.
    if ((text && text->size() > largestLiteral) || (bytes && bytes->size() > largestLiteral)) {
        const EngineSQL *rules = EngineSQL::forEngine(engine);
        const std::string none;
        // The hash covers the text or blob bytes as held here, so an unchanged cell matches only
        // if the engine digests the same bytes.
        const std::string digest = vorn::VornChecksum::sha256Of(
            text ? *text : std::string_view(reinterpret_cast<const char *>(bytes->data()), bytes->size()));
        // Without engine rules there is no digest comparison to write, and the large value drops
        // out of the condition.
        return rules == nullptr ? std::nullopt
                                : rules->seenCondition({.part = part,
                                                        .quotedColumn = column,
                                                        .literal = none,
                                                        .floatColumn = false,
                                                        .nullSafeEquality = {},
                                                        .digest = digest,
                                                        .asRun = asRun});
    }
    std::string literal = comparedLiteral(part.value, engine);
    std::string equality = column + std::string(nullSafeEquals(engine)) + literal;
    const EngineSQL *rules = EngineSQL::forEngine(engine);
    // Without engine rules the null-safe equality is the whole check. Otherwise it is handed over
    // with the literal and the float flag, and the rules choose the form or return none.
    if (rules == nullptr) {
        return equality;
    }
    return rules->seenCondition({.part = part,
                                 .quotedColumn = column,
                                 .literal = literal,
                                 .floatColumn = isFloatColumn(part.dataType, engine),
                                 .nullSafeEquality = std::move(equality),
                                 .asRun = asRun});
}

// The condition with each key value as `valueText` writes it. Bound values (`parameters` given) are the
// engine's own, so a seen one is compared as it is; literals go through the forms above.
template <class ValueText>
std::string conditionText(const StagedRowTarget &target, DatabaseEngine engine, ValueText valueText,
                          const std::vector<DBCellValue> *parameters, bool asRun = false)
{
    const EngineSQL *keyRules = EngineSQL::forEngine(engine);
    const std::string equals(keyRules != nullptr ? keyRules->keyEquality(asRun) : " = ");
    const auto keyText = [&](const std::string &name, const DBCellValue &value) {
        const std::string column = StagedChangeEngine::quoteName(name, engine);
        // Bound text skips the rules' own key condition, because valueText has to run to store the
        // value that belongs to the placeholder.
        if (keyRules != nullptr && parameters == nullptr) {
            if (auto compared = keyRules->keyCondition(column, StagedKeyPart{name, value}, target.seen)) {
                return std::move(*compared);
            }
        }
        return column + equals + valueText(value);
    };
    // The order is first key column, further key columns, then seen values. Bound parameters are
    // stored during the same walk, so moving a step moves text and values together.
    std::string text = keyText(target.keyColumn, target.keyValue);
    for (const StagedKeyPart &part : target.moreKeys) {
        text += " AND " + keyText(part.column, part.value);
    }
    for (const StagedKeyPart &part : target.seen) {
        if (parameters != nullptr) {
            const std::string column = StagedChangeEngine::quoteName(part.column, engine);
            const EngineSQL *rules = EngineSQL::forEngine(engine);
            text += " AND " + (rules != nullptr ? rules->boundSeenCondition(column, nullSafeEquals(engine), part.value)
                                                : column + std::string(nullSafeEquals(engine)) + "?");
            // Called for its side effect of storing the value; the returned placeholder is dropped
            // because the condition just added is expected to hold one already. This covers a seen
            // NULL too, which is bound and compared null-safely.
            valueText(part.value);
        } else if (const auto compared = seenCondition(part, engine, asRun)) {
            // A value with no usable form adds no term, and the key and the other seen values
            // still narrow the match.
            text += " AND " + *compared;
        }
    }
    return text;
}

} // namespace

std::string StagedRowTarget::condition(DatabaseEngine engine) const
{
    return conditionText(
        *this, engine, [engine](const DBCellValue &value) { return comparedLiteral(value, engine); }, nullptr);
}

// Takes the same walk as condition but passes asRun to the key equality and the seen rules, so an
// engine can run a different text from the one shown.
std::string StagedRowTarget::runCondition(DatabaseEngine engine) const
{
    return conditionText(
        *this, engine, [engine](const DBCellValue &value) { return comparedLiteral(value, engine); }, nullptr, true);
}

// Appends without clearing, so values stored for a SET list stay in front. Setting name to b where
// id 5 and name a were loaded and id is the key gives b, 5, 5, a: the new value, the key, then
// both seen values.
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

// Meant for a count other than one, since 1 would fall through to the texts for a changed or
// absent row. Each message says that nothing was committed, so the caller must make sure of that.
DatabaseDriverError StagedRowTarget::mismatch(std::int64_t changedRows, DatabaseEngine engine) const
{
    const std::string row = qualifiedName(schema, tableName);
    // Column names stay unquoted here because this text is for reading in the message, not for
    // running.
    std::string where = keyColumn + " = " + StagedChangeEngine::sqlLiteral(keyValue, engine);
    for (const StagedKeyPart &part : moreKeys) {
        where += " AND " + part.column + " = " + StagedChangeEngine::sqlLiteral(part.value, engine);
    }
    if (changedRows > 1) {
        return DatabaseDriverError::queryFailed(
            vorn::vornText("More than one row matched: " + row + " where " + where + ". Nothing was committed.",
                           "Birden çok satır eşleşti: " + row + " içinde " + where + ". Hiçbir şey uygulanmadı."));
    }
    // This comes after the test for several rows, so keptByServer must not be above 1 or it would
    // be reported as more than one match.
    if (changedRows == keptByServer) {
        return DatabaseDriverError::queryFailed(
            vorn::vornText("The server kept the row as it was (a trigger or a row-level policy): " + row + " where " +
                               where + ". Nothing was committed.",
                           "Sunucu satırı olduğu gibi bıraktı (bir tetikleyici ya da satır düzeyi ilke): " + row +
                               " içinde " + where + ". Hiçbir şey uygulanmadı."));
    }
    // With seen values in the condition, no match can mean an altered row or a removed one, so the
    // message names both. Without them only the key was compared, and the row is reported as not
    // found.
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
