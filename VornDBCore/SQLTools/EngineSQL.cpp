/*
 * Maps each database engine to its shared rules object and writes cell values as quoted numerals
 * for comparison. Redis has no rules, so it gets null and the unknown dialect.
 */
#include "VornDBCore/SQLTools/EngineSQL.h"

#include <cmath>

namespace vorndb {

const EngineSQL *EngineSQL::forEngine(DatabaseEngine engine)
{
    switch (engine) {
    case DatabaseEngine::sqlite: return &sqliteSQL();
    case DatabaseEngine::postgresql: return &postgreSQLSQL();
    case DatabaseEngine::mysql: return &mySQLSQL();
    case DatabaseEngine::duckdb: return &duckDBSQL();
    case DatabaseEngine::redis: break;
    }
    return nullptr;
}

SQLDialect sqlDialectFor(DatabaseEngine engine)
{
    const EngineSQL *rules = EngineSQL::forEngine(engine);
    return rules != nullptr ? rules->dialect() : SQLDialect::unknown;
}

// Quoted so that the engine reads the text into the column's own type.
std::optional<std::string> EngineSQL::quotedNumber(const DBCellValue &value)
{
    if (const auto real = value.realValue()) {
        // Handled before shortestDoubleText(), as these values have no digits.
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
    // Text is accepted only when it is wholly a numeral or one of these three names, so a cell
    // holding "abc" gives none and no other text gets between the quotes.
    if (digits &&
        (DBCellValue::isExactNumeral(*digits) || *digits == "NaN" || *digits == "Infinity" || *digits == "-Infinity")) {
        return "'" + std::string(*digits) + "'";
    }
    return std::nullopt;
}

} // namespace vorndb
