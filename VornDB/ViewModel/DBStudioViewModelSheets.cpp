// Sheets and panes the views present.
#include "VornDB/ViewModel/DBStudioViewModel.h"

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

void DBStudioViewModel::setShowInspectorPane(bool shown)
{
    update(this, showInspectorPane_, shown, &DBStudioViewModel::inspectorPaneChanged);
}

void DBStudioViewModel::setShowConnectionEditorSheet(bool shown)
{
    if (!shown) {
        editorAsksForPassword_ = false;
    }
    update(this, showConnectionEditorSheet_, shown, &DBStudioViewModel::connectionEditorChanged);
}

void DBStudioViewModel::setEditingConnection(std::optional<DatabaseConnectionProfile> profile)
{
    update(this, editingConnection_, std::move(profile), &DBStudioViewModel::connectionEditorChanged);
}

void DBStudioViewModel::askForStoredPassword(const DatabaseConnectionProfile &profile)
{
    if (showConnectionEditorSheet_) {
        return; // the user is already editing a connection; the toast says what is missing
    }
    editorAsksForPassword_ = true;
    setEditingConnection(profile);
    setShowConnectionEditorSheet(true);
}

void DBStudioViewModel::setShowSettingsSheet(bool shown)
{
    update(this, showSettingsSheet_, shown, &DBStudioViewModel::settingsSheetChanged);
}

} // namespace vorndb
