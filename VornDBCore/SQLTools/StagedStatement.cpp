#include "VornDBCore/SQLTools/StagedStatement.h"

#include "VornDBCore/Models/SchemaObject.h"
#include "VornDBCore/SQLTools/StagedChangeEngine.h"
#include "VornKit/Localization/VornText.h"

namespace vorndb {

DatabaseDriverError StagedRowTarget::mismatch(std::int64_t changedRows, DatabaseEngine engine) const
{
    const std::string row = qualifiedName(schema, tableName);
    const std::string where = keyColumn + " = " + StagedChangeEngine::sqlLiteral(keyValue, engine);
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
