#pragma once

#include "VornDBCore/Models/DBCellValue.h"
#include "VornDBCore/Models/DatabaseEngine.h"
#include "VornDBCore/SQLTools/SQLDialect.h"
#include "VornDBCore/SQLTools/StagedKeyPart.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorndb {

// Where one SQL engine's text is written or judged by rules rather than by the facts of its description:
// texts only a byte-exact literal keeps, how a staged row's seen value is compared, and which functions
// a read-only session may call. One instance per SQL engine, without state, reached through forEngine().
class EngineSQL {
public:
    virtual ~EngineSQL() = default;

    // The rules of `engine`, or null for an engine that is not SQL (Redis).
    static const EngineSQL *forEngine(DatabaseEngine engine);

    virtual SQLDialect dialect() const = 0;

    // The text as a literal of its exact bytes where a quoted string would not keep them; none where the
    // quoted form does.
    virtual std::optional<std::string> exactTextLiteral(std::string_view) const { return std::nullopt; }

    // A value's literal where a statement compares it with a column rather than stores it, where that
    // differs from its literal; none where it does not.
    virtual std::optional<std::string> comparedLiteral(const DBCellValue &) const { return std::nullopt; }

    // The type name that picks how text typed for a column of the declared type reads
    // (DBCellValue::fromUserInput): the type itself, never words inside its text such as an ENUM's members.
    virtual std::string inputTypeHint(std::string_view dataType) const { return std::string(dataType); }

    // Whether a column of the declared type holds bytes: its values, even NULL ones, are edited as
    // hexadecimal digits and written as bytes.
    virtual bool holdsBytes(std::string_view dataType) const = 0;

    // Whether a key column of the declared type names its rows exactly in some literal; a table keyed by
    // one that does not is edited by SQL only.
    virtual bool namesKeyExactly(std::string_view) const { return true; }

    // A column a staged row must still hold as the user saw it (not NULL), and the forms already written
    // for it.
    struct SeenValue {
        const StagedKeyPart &part;
        const std::string &quotedColumn;
        const std::string &literal; // the value's literal
        bool floatColumn = false;
        std::string nullSafeEquality; // the column equal to the literal, NULL-safe: the form where no other is needed
        // For a text or blob too large to send back whole: the SHA-256 of its bytes, in lower-case hex (and
        // `literal` and `nullSafeEquality` are then empty).
        std::optional<std::string> digest{};
        // The form a staged commit runs rather than the one its script shows, where the engine has one.
        bool asRun = false;
    };
    // The condition that compares it byte for byte (never by the column's collation) as the engine can for
    // the column's type and as the user saw it; none for a value no form compares as shown, which the check
    // leaves out.
    virtual std::optional<std::string> seenCondition(const SeenValue &seen) const
    {
        return seen.digest ? std::nullopt : std::optional(seen.nullSafeEquality);
    }
    // The operator, with its blanks, that compares a key column with its value (`asRun` as above).
    virtual std::string_view keyEquality(bool /*asRun*/) const { return " = "; }
    // A statement a staged commit runs before its first check, defining what seenCondition() calls; empty
    // where it calls nothing of its own.
    virtual std::string_view stagedCheckOpening() const { return {}; }
    // The same for an engine that binds the value: the column compared with a "?" bound to `value`.
    virtual std::string boundSeenCondition(const std::string &quotedColumn, std::string_view nullSafeEquals,
                                           const DBCellValue & /*value*/) const
    {
        return quotedColumn + std::string(nullSafeEquals) + "?";
    }

    // A key column compared with the value the row was read with, where its type or the row's stored form
    // (a part of `seen` for the same column) names it otherwise than "column = literal"; none where that
    // form does.
    virtual std::optional<std::string> keyCondition(const std::string & /*quotedColumn*/, const StagedKeyPart & /*key*/,
                                                    const std::vector<StagedKeyPart> & /*seen*/) const
    {
        return std::nullopt;
    }
    // The value written into a column of the declared type, where the plain literal would not read as the
    // value shown under every session setting; none where it does.
    virtual std::optional<std::string> writtenValue(const DBCellValue &, std::string_view /*dataType*/) const
    {
        return std::nullopt;
    }

    // For a read-only session: the first function the statement calls that the text alone shows may
    // change something; none when every call may run.
    virtual std::optional<std::string> refusedReadOnlyFunction(std::string_view) const { return std::nullopt; }
    // For a read-only session: a statement whose one cell names the first function the statement calls
    // that the server's own catalogue does not know to change nothing; none when the engine asks no such
    // question (or the statement calls nothing).
    virtual std::optional<std::string> volatileFunctionsQuery(std::string_view) const { return std::nullopt; }

    // A table or view a text may name: its schema where written, and its name as the server compares it.
    struct NamedRelation {
        std::optional<std::string> schema;
        std::string name;
        auto operator<=>(const NamedRelation &) const = default;
    };
    // For a read-only session on an engine whose views call what their definitions call: the relations the
    // text may name. With `asKeptByServer`, the text is a view's definition in the server's own canonical
    // form, and only what stands where a table is read is given, every one the server would resolve.
    virtual std::vector<NamedRelation> namedRelations(std::string_view, bool /*asKeptByServer*/) const { return {}; }
    // A statement whose rows are, for each of `relations` the user can see: schema, name, whether it is a view,
    // and a view's definition as the server keeps it (empty where the user may not see it). None where the
    // engine asks no such question.
    virtual std::optional<std::string> relationsQuery(const std::vector<NamedRelation> &) const { return std::nullopt; }

protected:
    // The number a float cell showed, as a quoted numeral the engine reads into the column's own type;
    // none when the cell holds something else.
    static std::optional<std::string> quotedNumber(const DBCellValue &value);
};

// Each defined in the engine's own file.
const EngineSQL &sqliteSQL();
const EngineSQL &postgreSQLSQL();
const EngineSQL &mySQLSQL();
const EngineSQL &duckDBSQL();

} // namespace vorndb
