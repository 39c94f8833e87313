#include "VornDBCore/SQLTools/EngineSQL.h"
#include "VornKit/Text/ASCIICase.h"
#include "VornKit/Text/Hex.h"
#include "VornKit/Text/Utf8.h"

#include <algorithm>

namespace vorndb {
namespace {

class PostgreSQLSQL final : public EngineSQL {
public:
    SQLDialect dialect() const override { return SQLDialect::postgresql; }

    // Bytes that are not UTF-8 come only from a SQL_ASCII database, which keeps them as they are: named by
    // them, never by the repaired text they show as, which may be another row's value.
    std::optional<std::string> exactTextLiteral(std::string_view text) const override
    {
        if (vorn::utf8::isValid(text)) {
            return std::nullopt;
        }
        return "pg_catalog.convert_from(pg_catalog.decode('" + vorn::hexText(text) + "', 'hex'), 'SQL_ASCII')";
    }

    // Text typed for a column goes out quoted, and the server reads it as the column's type, unless the
    // catalogue names a number type, whose digits stay exact: a boolean or a range typed as digits is
    // no integer.
    std::string inputTypeHint(std::string_view dataType) const override
    {
        static constexpr std::string_view numberTypes[] = {"smallint", "integer", "bigint",  "int2", "int4",
                                                           "int8",     "numeric", "decimal", "real", "double precision",
                                                           "float4",   "float8"};
        const std::string type = vorn::ascii::lowercased(dataType);
        const std::string_view name = std::string_view(type).substr(0, type.find('('));
        return std::ranges::find(numberTypes, name) != std::end(numberTypes) ? type : "text";
    }

    std::optional<std::string> seenCondition(const SeenValue &seen) const override
    {
        if (seen.digest) {
            const std::string digest = "pg_catalog.decode('" + *seen.digest + "', 'hex')";
            if (seen.part.value.kind() == DBCellValue::Kind::blob) {
                return "pg_catalog.sha256(" + seen.quotedColumn + ") = " + digest;
            }
            return "pg_catalog.sha256(pg_catalog.convert_to(pg_catalog.format('%s', " + seen.quotedColumn +
                   "), 'UTF8')) = " + digest;
        }
        // An untyped quoted numeral takes the column's own type, so a real column meets its own rounding.
        if (const auto number = seen.floatColumn ? quotedNumber(seen.part.value) : std::nullopt) {
            return seen.quotedColumn + " IS NOT DISTINCT FROM " + *number;
        }
        // A function of another schema on the search path, of other argument types, would be called
        // instead of an unqualified one whatever the path's order: named by its schema.
        // Text as the client showed it: json, xml and the geometric types have no equality at all, and a
        // char(n)'s text form drops the padding it showed. Compared as bytes, whatever the column's
        // collation (a nondeterministic one) or type (citext) calls equal.
        if (seen.part.value.kind() == DBCellValue::Kind::text) {
            return "(" + seen.quotedColumn + " IS NOT NULL AND pg_catalog.format('%s', " + seen.quotedColumn +
                   ") COLLATE \"C\" = " + seen.literal + ")";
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
