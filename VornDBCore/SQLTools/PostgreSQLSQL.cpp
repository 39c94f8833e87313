#include "VornDBCore/SQLTools/EngineSQL.h"

namespace vorndb {
namespace {

class PostgreSQLSQL final : public EngineSQL {
public:
    SQLDialect dialect() const override { return SQLDialect::postgresql; }

    std::optional<std::string> seenCondition(const SeenValue &seen) const override
    {
        // An untyped quoted numeral takes the column's own type, so a real column meets its own rounding.
        if (const auto number = seen.floatColumn ? quotedNumber(seen.part.value) : std::nullopt) {
            return seen.quotedColumn + " IS NOT DISTINCT FROM " + *number;
        }
        // Text as the client showed it: json, xml and the geometric types have no equality at all, and a
        // char(n)'s text form drops the padding it showed.
        if (seen.part.value.kind() == DBCellValue::Kind::text) {
            return "(" + seen.quotedColumn + " IS NOT NULL AND format('%s', " + seen.quotedColumn +
                   ") = " + seen.literal + ")";
        }
        return seen.nullSafeEquality;
    }
};

} // namespace

const EngineSQL &postgreSQLSQL()
{
    static const PostgreSQLSQL rules;
    return rules;
}

} // namespace vorndb
