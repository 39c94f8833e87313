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

    bool holdsBytes(std::string_view dataType) const override { return vorn::ascii::lowercased(dataType) == "bytea"; }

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

    // As run, each operator is named by its schema: one of another schema first on the search path, of
    // the same name and types, would be called instead of the catalogue's. No setting of the session is
    // pinned for it, so triggers and defaults see the path the server gives them.
    std::string_view keyEquality(bool asRun) const override { return asRun ? " OPERATOR(pg_catalog.=) " : " = "; }
    // The text a seen value is compared in as run: what the page read, under the forms it was read in. The
    // function pins them while it runs, and the server sets them back when it returns, before any
    // trigger, default or generated column of the row computes a value under them.
    std::string_view stagedCheckOpening() const override
    {
        return "CREATE FUNCTION pg_temp.vorndb_seen_text(anyelement) RETURNS text LANGUAGE sql STABLE "
               "SET \"DateStyle\" TO 'ISO' SET \"IntervalStyle\" TO 'postgres' SET extra_float_digits TO 3 "
               "SET bytea_output TO 'hex' AS 'SELECT pg_catalog.format(''%s'', $1)';";
    }
    std::optional<std::string> seenCondition(const SeenValue &seen) const override
    {
        const std::string shown = seen.asRun ? "pg_temp.vorndb_seen_text(" + seen.quotedColumn + ")"
                                             : "pg_catalog.format('%s', " + seen.quotedColumn + ")";
        const std::string equals = seen.asRun ? " OPERATOR(pg_catalog.=) " : " = ";
        if (seen.digest) {
            const std::string digest = "pg_catalog.decode('" + *seen.digest + "', 'hex')";
            if (seen.part.value.kind() == DBCellValue::Kind::blob) {
                return "pg_catalog.sha256(" + seen.quotedColumn + ")" + equals + digest;
            }
            return "pg_catalog.sha256(pg_catalog.convert_to(" + shown + ", 'UTF8'))" + equals + digest;
        }
        // Text as the client showed it: json, xml and the geometric types have no equality at all, and a
        // char(n)'s text form drops the padding it showed. Compared as bytes, whatever the column's
        // collation (a nondeterministic one) or type (citext) calls equal, and whatever the type's own
        // equality calls equal: intervals of 1 day and of 24 hours, numerics 1.0 and 1.00, floats -0 and 0.
        if (seen.part.value.kind() == DBCellValue::Kind::text) {
            return "(" + seen.quotedColumn + " IS NOT NULL AND " + shown + " COLLATE " +
                   (seen.asRun ? "pg_catalog.\"C\"" : "\"C\"") + equals + seen.literal + ")";
        }
        // A number typed in the editor: an untyped quoted numeral takes the column's own type, so a real
        // column meets its own rounding.
        const auto number = seen.floatColumn ? quotedNumber(seen.part.value) : std::nullopt;
        if (!seen.asRun) {
            return number ? seen.quotedColumn + " IS NOT DISTINCT FROM " + *number : seen.nullSafeEquality;
        }
        return seen.quotedColumn + equals + (number ? *number : seen.literal);
    }
};

} // namespace

const EngineSQL &postgreSQLSQL()
{
    static const PostgreSQLSQL rules;
    return rules;
}

} // namespace vorndb
