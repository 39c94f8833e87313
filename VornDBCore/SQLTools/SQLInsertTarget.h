#pragma once

#include <string_view>

namespace vorndb {

// Whether an INSERT or REPLACE writes to the hidden column named as its table, in any position of its
// column list: a full-text table takes such a row as a command ('delete-all', 'rebuild', 'delete'), not
// as data. Reads a few names only, since dumps hold millions of INSERTs.
bool sendsVirtualTableCommand(std::string_view raw);

} // namespace vorndb
