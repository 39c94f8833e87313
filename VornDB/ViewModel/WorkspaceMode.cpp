/*
 * Converts workspace modes to text and back, and leads from a database engine to its workspace
 * set, which in turn decides the modes listed and whether there is an inspector.
 */
#include "VornDB/ViewModel/WorkspaceMode.h"

namespace vorndb {

const std::array<WorkspaceMode, 4> &allWorkspaceModes()
{
    static constexpr std::array<WorkspaceMode, 4> modes{WorkspaceMode::data, WorkspaceMode::sql,
                                                        WorkspaceMode::structureER, WorkspaceMode::redis};
    return modes;
}

std::string_view rawValue(WorkspaceMode mode)
{
    switch (mode) {
    case WorkspaceMode::data: return "data";
    case WorkspaceMode::sql: return "sql";
    case WorkspaceMode::structureER: return "structureER";
    case WorkspaceMode::redis: return "redis";
    }
    return "data";
}

std::optional<WorkspaceMode> workspaceModeFromRawValue(std::string_view raw)
{
    // Searching through rawValue keeps both directions in step, but a mode left out of
    // allWorkspaceModes would never be found. The match is exact: "sql" gives a mode, "SQL" gives
    // none.
    for (WorkspaceMode mode : allWorkspaceModes()) {
        if (rawValue(mode) == raw) {
            return mode;
        }
    }
    return std::nullopt;
}

std::string_view rawValue(WorkspaceSet set)
{
    return set == WorkspaceSet::redis ? "redis" : "sql";
}

WorkspaceSet workspaceSetFor(DatabaseEngine engine)
{
    return engine == DatabaseEngine::redis ? WorkspaceSet::redis : WorkspaceSet::sql;
}

const std::vector<WorkspaceMode> &workspaceModes(WorkspaceSet set)
{
    // Static, so the returned reference stays valid after the call. WorkspaceMode::sql is in both
    // lists, so it alone does not tell the sets apart.
    static const std::vector<WorkspaceMode> sql{WorkspaceMode::data, WorkspaceMode::sql, WorkspaceMode::structureER};
    static const std::vector<WorkspaceMode> redis{WorkspaceMode::redis, WorkspaceMode::sql};
    return set == WorkspaceSet::redis ? redis : sql;
}

bool hasInspector(WorkspaceSet set)
{
    return set == WorkspaceSet::sql;
}

} // namespace vorndb
