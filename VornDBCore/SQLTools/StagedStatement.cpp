#include "VornDBCore/SQLTools/StagedStatement.h"

#include "VornDBCore/Models/SchemaObject.h"
#include "VornDBCore/SQLTools/StagedChangeEngine.h"
#include "VornKit/Localization/VornText.h"

namespace vorndb {

namespace {

// Equal, or both NULL: a seen NULL must still be NULL.
std::string_view nullSafeEquals(DatabaseEngine engine)
{
    switch (engine) {
    case DatabaseEngine::mysql: return " <=> ";
    case DatabaseEngine::sqlite: return " IS ";
    case DatabaseEngine::postgresql:
    case DatabaseEngine::duckdb:
    case DatabaseEngine::redis: break;
    }
    return " IS NOT DISTINCT FROM ";
}

// The condition with each value as `valueText` writes it.
template <class ValueText>
std::string conditionText(const StagedRowTarget &target, DatabaseEngine engine, ValueText valueText)
{
    std::string text = StagedChangeEngine::quoteName(target.keyColumn, engine) + " = " + valueText(target.keyValue);
    for (const StagedKeyPart &part : target.moreKeys) {
        text += " AND " + StagedChangeEngine::quoteName(part.column, engine) + " = " + valueText(part.value);
    }
    for (const StagedKeyPart &part : target.seen) {
        text += " AND " + StagedChangeEngine::quoteName(part.column, engine) + std::string(nullSafeEquals(engine)) +
                valueText(part.value);
    }
    return text;
}

} // namespace

std::string StagedRowTarget::condition(DatabaseEngine engine) const
{
    return conditionText(*this, engine,
                         [engine](const DBCellValue &value) { return StagedChangeEngine::sqlLiteral(value, engine); });
}

std::string StagedRowTarget::boundCondition(DatabaseEngine engine, std::vector<DBCellValue> &parameters) const
{
    return conditionText(*this, engine, [&parameters](const DBCellValue &value) {
        parameters.push_back(value);
        return std::string("?");
    });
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
        return DatabaseDriverError::queryFailed(vorn::vornText(
            "The row changed or was removed since it was read: " + row + " where " + where +
                ". Nothing was committed; refresh to see it as it is now.",
            "Satır okunduktan sonra değişti ya da silindi: " + row + " içinde " + where +
                ". Hiçbir şey uygulanmadı; güncel hâlini görmek için yenileyin."));
    }
    return DatabaseDriverError::queryFailed(
        vorn::vornText("Row not found: " + row + " where " + where + ". Nothing was committed.",
                       "Satır bulunamadı: " + row + " içinde " + where + ". Hiçbir şey uygulanmadı."));
}

} // namespace vorndb
