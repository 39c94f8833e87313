#pragma once

#include <string_view>

namespace vorndb {

// Whether `name` (lower case) written before "(" in MySQL/MariaDB text is a built-in function known to
// change nothing, or a word of the grammar that opens a parenthesis without calling anything (IN, EXISTS,
// a type's length in CAST). Anything else is a stored function or a built-in that writes, sleeps, locks or
// reads the server's files: not known to change nothing.
bool isMySQLReadingFunction(std::string_view name);

} // namespace vorndb
