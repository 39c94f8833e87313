#include "VornDBCore/SQLTools/EngineSQL.h"
#include "VornKit/Text/ASCIICase.h"
#include "VornKit/Text/Hex.h"
#include "VornKit/Text/Utf8.h"

#include <cmath>

namespace vorndb {
namespace {

class SQLiteSQL final : public EngineSQL {
public:
    SQLDialect dialect() const override { return SQLDialect::sqlite; }

    // The declared types SQLite gives blob affinity, save the empty one, whose columns hold anything.
    bool holdsBytes(std::string_view dataType) const override
    {
        return vorn::ascii::uppercased(dataType).find("BLOB") != std::string::npos;
    }

    // A quoted SQLite string ends at a NUL, and bytes that are not UTF-8 would show as their repaired twin.
    std::optional<std::string> exactTextLiteral(std::string_view text) const override
    {
        if (text.find('\0') == std::string_view::npos && vorn::utf8::isValid(text)) {
            return std::nullopt;
        }
        return "CAST(X'" + vorn::hexText(text) + "' AS TEXT)";
    }

    std::optional<std::string> seenCondition(const SeenValue &seen) const override
    {
        if (seen.digest) {
            return std::nullopt; // the statement that runs binds the value itself
        }
        if (const auto real = seen.part.value.realValue(); real && std::isinf(*real)) {
            return seen.quotedColumn + (*real > 0 ? " IS 9e999" : " IS -9e999"); // its literal would be NULL
        }
        // Bytes, not the column's collation (NOCASE, RTRIM or one of the application's own).
        return seen.nullSafeEquality + " COLLATE BINARY";
    }
    // What runs checks the storage class of a number too: a typeless column's REAL 1.0 is its INTEGER 1.
    std::string boundSeenCondition(const std::string &quotedColumn, std::string_view,
                                   const DBCellValue &value) const override
    {
        const std::string_view storage = value.kind() == DBCellValue::Kind::integer ? "integer"
                                         : value.kind() == DBCellValue::Kind::real  ? "real"
                                                                                    : "";
        if (storage.empty()) {
            return quotedColumn + " IS ? COLLATE BINARY";
        }
        return "(" + quotedColumn + " IS ? AND typeof(" + quotedColumn + ") = '" + std::string(storage) + "')";
    }
    // Held by the engine: a read-only open, so no function can write.
};

} // namespace

const EngineSQL &sqliteSQL()
{
    static const SQLiteSQL rules;
    return rules;
}

} // namespace vorndb
