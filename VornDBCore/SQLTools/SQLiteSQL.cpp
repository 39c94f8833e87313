#include "VornDBCore/SQLTools/EngineSQL.h"
#include "VornKit/Text/Utf8.h"

#include <cmath>

namespace vorndb {
namespace {

class SQLiteSQL final : public EngineSQL {
public:
    SQLDialect dialect() const override { return SQLDialect::sqlite; }

    // A quoted SQLite string ends at a NUL, and bytes that are not UTF-8 would show as their repaired twin.
    std::optional<std::string> exactTextLiteral(std::string_view text) const override
    {
        if (text.find('\0') == std::string_view::npos && vorn::utf8::isValid(text)) {
            return std::nullopt;
        }
        return "CAST(X'" + hexadecimal(text) + "' AS TEXT)";
    }

    std::optional<std::string> seenCondition(const SeenValue &seen) const override
    {
        if (const auto real = seen.part.value.realValue(); real && std::isinf(*real)) {
            return seen.quotedColumn + (*real > 0 ? " IS 9e999" : " IS -9e999"); // its literal would be NULL
        }
        return seen.nullSafeEquality;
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
