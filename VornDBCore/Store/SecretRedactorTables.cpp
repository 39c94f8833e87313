#include "VornDBCore/Store/SecretRedactor.h"

#include "VornDBCore/SQLTools/SQLLexing.h"
#include "VornDBCore/SQLTools/SQLScanner.h"
#include "VornDBCore/Store/SecretRedactorParts.h"

#include <algorithm>

namespace vorndb {
namespace {

using secrets::is;
using Kind = SQLScanner::SegmentKind;

// Words that may stand between INSERT or REPLACE and the table: INSERT IGNORE INTO, INSERT OR REPLACE INTO,
// REPLACE LOW_PRIORITY INTO.
bool modifiesInsert(std::string_view word)
{
    static constexpr std::string_view words[] = {"INTO",          "IGNORE", "LOW_PRIORITY", "DELAYED",
                                                 "HIGH_PRIORITY", "OR",     "REPLACE",      "ROLLBACK",
                                                 "ABORT",         "FAIL",   "TABLE",        "OVERWRITE"};
    return std::any_of(std::begin(words), std::end(words), [&](std::string_view upper) { return is(word, upper); });
}

// A name as the engine takes it: quotes gone, a doubled quote one.
std::string unquotedName(std::string_view text, Kind kind)
{
    if (kind != Kind::quotedIdentifier || text.size() < 2) {
        return std::string(text);
    }
    const char close = text.back();
    std::string name;
    const std::string_view inner = text.substr(1, text.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        name += inner[i];
        if (inner[i] == close && i + 1 < inner.size() && inner[i + 1] == close) {
            ++i;
        }
    }
    return name;
}

// Follows one reading for the targets of INSERT, REPLACE and COPY ... FROM. A target followed by "(" and
// a name names its columns; followed by VALUES, SELECT, a parenthesised query, DEFAULT VALUES, TABLE or
// FROM it fills them in the table's order.
class Targets {
public:
    void feed(std::string_view sql, const SQLScanner::Segment &segment, std::vector<std::string> &tables)
    {
        const std::string_view text = segment.in(sql);
        const bool word = segment.kind == Kind::word;
        const bool name = word || segment.kind == Kind::quotedIdentifier;
        if (segment.kind == Kind::terminator) {
            *this = Targets();
            return;
        }
        switch (step_) {
        case Step::none:
            if (word && (is(text, "INSERT") || is(text, "COPY") || (is(text, "REPLACE") && first_))) {
                step_ = Step::beforeTable;
                copy_ = is(text, "COPY");
            }
            break;
        case Step::beforeTable:
            if (word && modifiesInsert(text) && !copy_) {
                break;
            }
            if (name) {
                table_ = unquotedName(text, segment.kind);
                step_ = Step::afterTable;
            } else {
                step_ = Step::none;
            }
            break;
        case Step::afterTable:
            if (segment.kind == Kind::symbol && text == ".") {
                step_ = Step::afterDot;
            } else if (segment.kind == Kind::symbol && text == "(") {
                step_ = Step::afterParenthesis;
            } else if (word && is(text, "AS")) {
                step_ = Step::alias;
            } else {
                if (word &&
                    (copy_ ? is(text, "FROM")
                           : (is(text, "VALUES") || is(text, "VALUE") || is(text, "SELECT") || is(text, "TABLE") ||
                              is(text, "DEFAULT") || is(text, "WITH") || is(text, "OVERRIDING") || is(text, "FROM")))) {
                    tables.push_back(table_);
                }
                step_ = Step::none;
            }
            break;
        case Step::afterDot:
            table_ += "." + unquotedName(text, segment.kind);
            step_ = name ? Step::afterTable : Step::none;
            break;
        case Step::alias: step_ = Step::afterTable; break;
        case Step::afterParenthesis:
            if (word && (is(text, "SELECT") || is(text, "WITH") || is(text, "VALUES") || is(text, "TABLE"))) {
                tables.push_back(table_);
            }
            step_ = Step::none;
            break;
        }
        first_ = false;
    }

private:
    enum class Step { none, beforeTable, afterTable, afterDot, alias, afterParenthesis };
    Step step_ = Step::none;
    bool copy_ = false;
    bool first_ = true;
    std::string table_;
};

} // namespace

std::vector<std::string> SecretRedactor::tablesFilledWithoutColumnNames(std::string_view sql, SQLDialect dialect)
{
    std::vector<std::string> tables;
    for (const SQLLexicalRules &rules : SQLLexing::readingsFor(sql, dialect)) {
        Targets targets;
        SQLScanner scanner(sql, rules);
        while (const auto segment = scanner.next()) {
            switch (segment->kind) {
            case Kind::blank:
            case Kind::lineComment:
            case Kind::blockComment:
            case Kind::executableMarker: continue;
            default: targets.feed(sql, *segment, tables);
            }
        }
    }
    std::sort(tables.begin(), tables.end());
    tables.erase(std::unique(tables.begin(), tables.end()), tables.end());
    return tables;
}

} // namespace vorndb
