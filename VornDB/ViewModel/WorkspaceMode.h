#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vorndb {

// Which workspace the centre of the studio window shows.
enum class WorkspaceMode { data, sql, structureER, redis };

const std::array<WorkspaceMode, 4> &allWorkspaceModes();
std::string_view rawValue(WorkspaceMode mode);
// Exactly the four raw values, case-sensitive.
std::optional<WorkspaceMode> workspaceModeFromRawValue(std::string_view raw);

} // namespace vorndb
