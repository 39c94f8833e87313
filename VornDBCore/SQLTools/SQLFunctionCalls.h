#pragma once

#include "VornDBCore/SQLTools/SQLDialect.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vorndb {

// A name the text may call as a function: written before "(" (its schema apart), or after "." where
// PostgreSQL's `(x).f` calls f(x). A plain name is folded as the engine folds it (ASCII lower case; MySQL
// compares function names without case); a quoted one is kept as written, doubled quotes undone.
//
// A name before "(" that the grammar makes a table, a column list's owner or a type is no call: the
// table of INTO t (...), a common table expression's or view's name before its column list and AS, an
// alias after AS, a type after "::", a sampling method after TABLESAMPLE.
struct SQLFunctionCall {
    std::string name;
    bool quoted = false;
    // Written as `schema.name(`: on MySQL/MariaDB always a stored function.
    bool qualified = false;
    // Written as `x.name` without "(": a column or PostgreSQL's functional notation.
    bool afterDot = false;
    // The schema of a qualified call, folded like the name.
    std::string qualifier;
    // A blank or comment stands between the name and its "(": MariaDB then calls a stored function of a
    // built-in's name, unless IGNORE_SPACE is set.
    bool spaced = false;

    bool operator==(const SQLFunctionCall &) const = default;
};

// Every such name under every reading of the dialect, each once, in order of first appearance.
std::vector<SQLFunctionCall> calledFunctions(std::string_view sql, SQLDialect dialect);

// The one reader of calls under the read-only gate and the safety rating. Visits the calls written
// name(...) in one statement read by `rules`, in order, until `visit` returns false; `blanked` is the
// statement's in-place blanked twin (SQLLexing::blankedInPlace). Names after "." without "(" are not
// visited. Returns false when the visitor stopped it.
bool forEachWrittenCall(std::string_view raw, std::string_view blanked, const SQLLexicalRules &rules,
                        const std::function<bool(const SQLFunctionCall &)> &visit);

// The same with the names after "." too (PostgreSQL's `(x).f` calls f(x)), read segment by segment.
bool forEachCalledName(std::string_view raw, std::string_view blanked, const SQLLexicalRules &rules,
                       const std::function<bool(const SQLFunctionCall &)> &visit);

} // namespace vorndb
