#include "VornDBCore/SQLTools/EngineSQL.h"
#include "VornKit/Text/ASCIICase.h"

#include <algorithm>

namespace vorndb {
namespace {

// A list, array, struct, map or union: read in the engine's own text, which is compared as text.
bool isNestedColumn(std::string_view dataType)
{
    const std::string type = vorn::ascii::lowercased(dataType);
    return type.find('[') != std::string::npos || type.starts_with("struct") || type.starts_with("map") ||
           type.starts_with("union");
}

// A VARCHAR column, under any of its names; other types' texts (decimals, times) are compared as values.
bool isVarcharColumn(std::string_view dataType)
{
    const std::string type = vorn::ascii::lowercased(dataType);
    return type.starts_with("varchar") || type == "text" || type == "string" || type == "char" || type == "bpchar";
}

// A type whose equality calls equal values that print apart, by the engine's own name for it: an
// INTERVAL of 1 day and one of 24 hours, of 1 month and of 30 days; floats -0.0 and 0.0, NaN and -NaN.
std::optional<std::string_view> looseEqualityType(std::string_view dataType)
{
    const std::string type = vorn::ascii::lowercased(dataType);
    if (type == "interval") {
        return "INTERVAL";
    }
    if (type == "float" || type == "real" || type == "float4") {
        return "FLOAT";
    }
    if (type == "double" || type == "float8") {
        return "DOUBLE";
    }
    return std::nullopt;
}

class DuckDBSQL final : public EngineSQL {
public:
    SQLDialect dialect() const override { return SQLDialect::duckdb; }

    bool holdsBytes(std::string_view dataType) const override
    {
        const std::string type = vorn::ascii::lowercased(dataType);
        return type == "blob" || type == "bytea" || type == "binary" || type == "varbinary";
    }

    // Text typed for a column goes out quoted and the engine casts it to the column's type, unless the
    // catalogue names a number type, whose digits stay exact: an ENUM's members are never read as numbers.
    std::string inputTypeHint(std::string_view dataType) const override
    {
        static constexpr std::string_view numberTypes[] = {
            "tinyint",  "smallint", "integer",  "int",  "bigint", "hugeint", "utinyint", "usmallint",
            "uinteger", "ubigint",  "uhugeint", "int1", "int2",   "int4",    "int8",     "decimal",
            "numeric",  "float",    "double",   "real", "float4", "float8",  "boolean",  "bool"};
        const std::string type = vorn::ascii::lowercased(dataType);
        const std::string_view name = std::string_view(type).substr(0, type.find('('));
        return std::ranges::find(numberTypes, name) != std::end(numberTypes) ? type : "text";
    }

    std::optional<std::string> seenCondition(const SeenValue &seen) const override
    {
        const bool nested = isNestedColumn(seen.part.dataType);
        if (seen.digest) {
            const std::string text = nested ? "CAST(" + seen.quotedColumn + " AS VARCHAR)" : seen.quotedColumn;
            return "sha256(" + text + ") = '" + *seen.digest + "'";
        }
        // Bytes, not the column's collation (NOCASE, NOACCENT, NFC). A nested cell read as anything but its
        // text (a page read as the client prints it) is compared so too, and then refuses rather than miss.
        if ((seen.part.value.kind() == DBCellValue::Kind::text && isVarcharColumn(seen.part.dataType)) || nested) {
            return "(" + seen.quotedColumn + " IS NOT NULL AND encode(CAST(" + seen.quotedColumn +
                   " AS VARCHAR)) = encode(" + (nested ? "CAST(" + seen.literal + " AS VARCHAR)" : seen.literal) + "))";
        }
        // As the engine prints the column and the value read into the column's type, which tells apart what
        // the type's equality does not. A single-precision value never equals the double its text reads as.
        if (const auto type = looseEqualityType(seen.part.dataType)) {
            const auto number = quotedNumber(seen.part.value);
            return "(" + seen.quotedColumn + " IS NOT NULL AND encode(CAST(" + seen.quotedColumn +
                   " AS VARCHAR)) = encode(CAST(CAST(" + (number ? *number : seen.literal) + " AS " +
                   std::string(*type) + ") AS VARCHAR)))";
        }
        return seen.nullSafeEquality;
    }
    // Held by the engine: the session runs without external access.
};

} // namespace

const EngineSQL &duckDBSQL()
{
    static const DuckDBSQL rules;
    return rules;
}

} // namespace vorndb
