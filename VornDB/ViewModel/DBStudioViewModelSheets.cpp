// Sheets and panes the views present, and what the staged-SQL preview shows.
#include "VornDB/ViewModel/DBStudioViewModel.h"

#include "VornDBCore/CLIDriver/CLIStagedCommitScript.h"
#include "VornDBCore/SQLTools/StagedChangeEngine.h"

#include <algorithm>

namespace vorndb {

namespace {

// Sets the field and announces it, unless it already holds the value.
template <typename Value, typename Signal>
void update(DBStudioViewModel *model, Value &field, Value value, Signal signal)
{
    if (field != value) {
        field = std::move(value);
        emit(model->*signal)();
    }
}

} // namespace

void DBStudioViewModel::setShowStagedSQLPreviewSheet(bool shown)
{
    update(this, showStagedSQLPreviewSheet_, shown, &DBStudioViewModel::stagedSQLPreviewSheetChanged);
}

void DBStudioViewModel::setShowAddRowSheet(bool shown)
{
    update(this, showAddRowSheet_, shown, &DBStudioViewModel::addRowSheetChanged);
}

void DBStudioViewModel::setShowInspectorPane(bool shown)
{
    update(this, showInspectorPane_, shown, &DBStudioViewModel::inspectorPaneChanged);
}

void DBStudioViewModel::setShowConnectionEditorSheet(bool shown)
{
    update(this, showConnectionEditorSheet_, shown, &DBStudioViewModel::connectionEditorChanged);
}

void DBStudioViewModel::setEditingConnection(std::optional<DatabaseConnectionProfile> profile)
{
    update(this, editingConnection_, std::move(profile), &DBStudioViewModel::connectionEditorChanged);
}

void DBStudioViewModel::setShowSettingsSheet(bool shown)
{
    update(this, showSettingsSheet_, shown, &DBStudioViewModel::settingsSheetChanged);
}

std::string DBStudioViewModel::stagedCommitNonce(const std::vector<StagedStatement> &statements) const
{
    const auto heldByAStatement = [&] {
        return std::any_of(statements.begin(), statements.end(), [&](const StagedStatement &statement) {
            return statement.sql.find(stagedCommitNonce_) != std::string::npos;
        });
    };
    while (stagedCommitNonce_.empty() || heldByAStatement()) {
        stagedCommitNonce_ = CLIStagedCommitScript::randomNonce();
    }
    return stagedCommitNonce_;
}

std::string DBStudioViewModel::stagedCommitPreviewSQL() const
{
    const auto profile = activeConnection();
    if (!profile || stagedChanges_.isEmpty()) {
        return {};
    }
    // Built from the same statements, by the same code and with the same marks as the commit's run.
    const auto statements = StagedChangeEngine::generateStagedStatements(stagedChanges_, profile->engine);
    if (statements.empty()) {
        return {};
    }
    if (usesCLIDriver(profile->engine)) {
        return CLIStagedCommitScript(statements, profile->engine, stagedCommitNonce(statements)).text();
    }
    if (profile->engine == DatabaseEngine::sqlite) {
        return SQLiteSession::stagedCommitScript(statements);
    }
    return {}; // Redis has no table edits to send
}

} // namespace vorndb
