#pragma once

#include "VornDBCore/SQLTools/SQLDialect.h"

#include <string>
#include <string_view>
#include <vector>

namespace vorndb {

// A name the text may call as a function: written before "(" (its schema apart), or after "." where
// PostgreSQL's `(x).f` calls f(x). A plain name is folded as the engine folds it (ASCII lower case; MySQL
// compares function names without case); a quoted one is kept as written, doubled quotes undone.
struct SQLFunctionCall {
    std::string name;
    bool quoted = false;
    // Written as `schema.name(`: on MySQL/MariaDB always a stored function.
    bool qualified = false;
    // Written as `x.name` without "(": a column or PostgreSQL's functional notation.
    bool afterDot = false;

    bool operator==(const SQLFunctionCall &) const = default;
};

// Every such name under every reading of the dialect, each once, in order of first appearance.
std::vector<SQLFunctionCall> calledFunctions(std::string_view sql, SQLDialect dialect);

} // namespace vorndb
