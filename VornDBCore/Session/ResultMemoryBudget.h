#pragma once

#include "VornDBCore/Models/QueryRows.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace vorndb {

// What a session keeps of one result before it stops reading it: 1 GiB, and at most a quarter of the
// machine's memory, so a statement that returns more rows than fit ends neither the program nor the machine.
std::size_t resultMemoryBudget();
// Another budget for the whole process (a small one, to see the stop without a huge table); none gives
// back the machine's.
void setResultMemoryBudget(std::optional<std::size_t> bytes);
// The warning of a result whose reading stopped at the budget; its rows are those read until then.
inline constexpr std::string_view resultMemoryBudgetWarning = "stopped at the result memory budget";
// The memory a read row holds, as the budget counts it.
std::size_t heldBytes(QueryRowRef row);

} // namespace vorndb
