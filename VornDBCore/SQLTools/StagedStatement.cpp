#include "VornDBCore/SQLTools/StagedStatement.h"

#include "VornDBCore/Models/SchemaObject.h"
#include "VornDBCore/SQLTools/StagedChangeEngine.h"
#include "VornKit/Localization/VornText.h"

namespace vorndb {

std::string StagedRowTarget::condition(DatabaseEngine engine) const
{
    std::string text = StagedChangeEngine::quoteName(keyColumn, engine) + " = " +
                       StagedChangeEngine::sqlLiteral(keyValue, engine);
    for (const StagedKeyPart &part : moreKeys) {
        text += " AND " + StagedChangeEngine::quoteName(part.column, engine) + " = " +
                StagedChangeEngine::sqlLiteral(part.value, engine);
    }
    return text;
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
    return DatabaseDriverError::queryFailed(
        vorn::vornText("Row not found: " + row + " where " + where + ". Nothing was committed.",
                       "Satır bulunamadı: " + row + " içinde " + where + ". Hiçbir şey uygulanmadı."));
}

} // namespace vorndb
