#pragma once

#include "VornDBCore/Models/DatabaseEngine.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace vorndb {

// Which workspace the centre of the studio window shows.
enum class WorkspaceMode { data, sql, structureER, redis };

const std::array<WorkspaceMode, 4> &allWorkspaceModes();
std::string_view rawValue(WorkspaceMode mode);
// Exactly the four raw values, case-sensitive.
std::optional<WorkspaceMode> workspaceModeFromRawValue(std::string_view raw);

// The workspaces a connection offers: the SQL ones (table data, the SQL workbench, structure and ER) or
// Redis's own (the key browser and a command console in the workbench).
enum class WorkspaceSet { sql, redis };

std::string_view rawValue(WorkspaceSet set);
WorkspaceSet workspaceSetFor(DatabaseEngine engine);
// The modes of the set, in the order the window offers them.
const std::vector<WorkspaceMode> &workspaceModes(WorkspaceSet set);
// Whether the set shows the inspector beside its workspaces (the SQL set's row and column details).
bool hasInspector(WorkspaceSet set);

} // namespace vorndb
