#include "VornDBCore/SQLTools/EngineSQL.h"
#include "VornDBCore/SQLTools/SQLFunctionCalls.h"
#include "VornKit/Text/Utf8.h"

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
        return "pg_catalog.convert_from(pg_catalog.decode('" + hexadecimal(text) + "', 'hex'), 'SQL_ASCII')";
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
        // Text as the client showed it: json, xml and the geometric types have no equality at all, and a
        // char(n)'s text form drops the padding it showed. Compared as bytes, whatever the column's
        // collation (a nondeterministic one) or type (citext) calls equal.
        if (seen.part.value.kind() == DBCellValue::Kind::text) {
            return "(" + seen.quotedColumn + " IS NOT NULL AND format('%s', " + seen.quotedColumn +
                   ") COLLATE \"C\" = " + seen.literal + ")";
        }
        return seen.nullSafeEquality;
    }

    // The functions of these names that the catalogue does not mark immutable or stable, an aggregate by
    // the worst of its support functions. The names travel as hex, so no byte of theirs is read as SQL. A
    // few volatile built-ins of pg_catalog only read what may change under them (random numbers, the
    // clock, sizes on disk, the recovery state).
    std::optional<std::string> volatileFunctionsQuery(std::string_view sql) const override
    {
        const std::vector<SQLFunctionCall> calls = calledFunctions(sql, SQLDialect::postgresql);
        if (calls.empty()) {
            return std::nullopt;
        }
        std::string names;
        for (const SQLFunctionCall &call : calls) {
            names += names.empty() ? "" : ", ";
            names += "pg_catalog.convert_from(pg_catalog.decode('" + hexadecimal(call.name) + "', 'hex'), 'UTF8')";
        }
        return "SELECT p.proname FROM pg_catalog.pg_proc p "
               "LEFT JOIN pg_catalog.pg_aggregate a ON a.aggfnoid OPERATOR(pg_catalog.=) p.oid "
               "WHERE p.proname OPERATOR(pg_catalog.=) ANY (ARRAY[" +
               names +
               "]::pg_catalog.name[]) "
               "AND NOT (p.pronamespace OPERATOR(pg_catalog.=) 'pg_catalog'::pg_catalog.regnamespace AND p.proname "
               "OPERATOR(pg_catalog.=) ANY (ARRAY['random', 'random_normal', 'clock_timestamp', 'timeofday', "
               "'gen_random_uuid', 'pg_relation_size', 'pg_total_relation_size', 'pg_table_size', "
               "'pg_indexes_size', 'pg_database_size', 'pg_tablespace_size', 'pg_is_in_recovery', "
               "'pg_last_xact_replay_timestamp']::pg_catalog.name[])) "
               "AND (p.provolatile OPERATOR(pg_catalog.<>) ALL (ARRAY['i', 's']::pg_catalog.\"char\"[]) "
               "OR EXISTS (SELECT 1 FROM pg_catalog.pg_proc s WHERE s.provolatile OPERATOR(pg_catalog.=) 'v' "
               "AND s.oid OPERATOR(pg_catalog.=) ANY (ARRAY[a.aggtransfn, a.aggfinalfn, a.aggcombinefn, "
               "a.aggserialfn, a.aggdeserialfn, a.aggmtransfn, a.aggminvtransfn, "
               "a.aggmfinalfn]::pg_catalog.oid[]))) "
               "LIMIT 1;";
    }
};

} // namespace

const EngineSQL &postgreSQLSQL()
{
    static const PostgreSQLSQL rules;
    return rules;
}

} // namespace vorndb
