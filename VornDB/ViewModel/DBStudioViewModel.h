#pragma once

#include "VornDB/ViewModel/StudioAI.h"
#include "VornDB/ViewModel/StudioConnections.h"
#include "VornDB/ViewModel/StudioContext.h"
#include "VornDB/ViewModel/StudioDiscovery.h"
#include "VornDB/ViewModel/StudioLeaveQuestion.h"
#include "VornDB/ViewModel/StudioRedis.h"
#include "VornDB/ViewModel/StudioSafetyGuard.h"
#include "VornDB/ViewModel/StudioStagedEdits.h"
#include "VornDB/ViewModel/StudioTableBrowser.h"
#include "VornDB/ViewModel/StudioWorkbench.h"
#include "VornDBCore/DataExport/DataExportFormat.h"
#include "VornDBCore/Models/DBURLCommand.h"
#include "VornDBCore/SSHTunnel/ServerEndpoint.h"
#include "VornKit/Suite/VornSuiteCommandEnvelope.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorndb {

class ConnectionStore;

// The studio's one state object, the one a window holds. Its state and actions live in feature parts
// (Safety Guard, connections, table browser, staged edits, workbench, Redis, discovery and files, AI) that share one
// context; a view binds the part it works with, reads it and connects to that part's own signals, fine
// enough that a keystroke in the editor repaints no grid. This object keeps the wiring of the parts, the
// window's shared state (settings, language, toast, workspace, sheets) and the flows that span parts:
// links and suite commands, exports, and the workspaces a connection offers. Everything lives on the GUI
// thread; database work runs on workers and its outcome is applied back on the GUI thread, dropped when it
// no longer belongs to what is shown (another connection, a disconnect, another table, a closed tab).
//
// Asynchronous actions take an optional `done` callback, called on the GUI thread when the action
// and everything it awaits have finished.
class DBStudioViewModel : public QObject {
    Q_OBJECT

public:
    using Done = std::function<void()>;

    explicit DBStudioViewModel(ConnectionStore &store, QObject *parent = nullptr);
    // With a tunnel manager of the caller's (one that finds another ssh, say).
    DBStudioViewModel(ConnectionStore &store, std::shared_ptr<SSHTunnelManager> tunnelManager,
                      QObject *parent = nullptr);
    // The program's own: the saved settings are read on a worker (see SettingsRead).
    DBStudioViewModel(ConnectionStore &store, SettingsRead read, QObject *parent = nullptr);
    DBStudioViewModel(ConnectionStore &store, std::shared_ptr<SSHTunnelManager> tunnelManager, SettingsRead read,
                      QObject *parent = nullptr);
    ~DBStudioViewModel() override;

    // The parts.
    StudioContext &context() const { return *context_; }
    StudioSafetyGuard &guard() const { return *guard_; }
    StudioConnections &connections() const { return *connections_; }
    StudioTableBrowser &browser() const { return *browser_; }
    StudioStagedEdits &stagedEdits() const { return *stagedEdits_; }
    StudioLeaveQuestion &leaveQuestion() const { return *leaveQuestion_; }
    StudioWorkbench &workbench() const { return *workbench_; }
    StudioRedis &redis() const { return *redis_; }
    StudioDiscovery &discovery() const { return *discovery_; }
    StudioAI &ai() const { return *ai_; }

    // The window-wide flows on the saved settings.
    void setHideDockIcon(bool hide);
    // Starting at login is the desktop's autostart entry, written and read on a worker. `done` gets the
    // state read back afterwards; a refused change shows an error toast.
    void setLaunchAtLogin(bool enabled, std::function<void(bool enabled)> done = {});
    void readLaunchAtLogin(std::function<void(bool enabled)> done);
    void persistAll(); // hands every saved file to the worker

    // Window state.
    // The set of workspaces the active connection offers (none without one; its modes in workspaceModes),
    // announced by workspaceSetChanged.
    std::optional<WorkspaceSet> workspaceSet() const;
    // Reads again what the active connection shows: its Redis keys, or else its schema.
    void refreshActiveWorkspace(Done done = {});
    std::function<void(bool)> onHideDockIconChanged;
    std::function<void()> onOpenStudioRequested;

    // Outside requests.
    // A file another program or the system hands over: opened only when it is an existing regular file
    // with one of the openable extensions; otherwise refused with an error toast.
    void openFileFromOutside(const std::filesystem::path &path, Done done = {});
    // A link followed on the desktop waits for the user: its query tab is not run, and a new server profile
    // it would save and connect waits in pendingLinkConnection. A suite program's command keeps its path:
    // its query runs through the safety guard and its profile connects at once.
    enum class URLCommandOrigin { link, suite };
    void handleURLCommand(const DBURLCommand &command, URLCommandOrigin origin, Done done = {});
    // The profile a link would save and connect, shown until the user connects or cancels.
    const std::optional<DatabaseConnectionProfile> &pendingLinkConnection() const { return pendingLinkConnection_; }
    void confirmPendingLinkConnection(Done done = {});
    void cancelPendingLinkConnection();
    void handleSuiteCommand(const vorn::VornSuiteCommandEnvelope &envelope, Done done = {});

    // Before the program ends: running statements are stopped, then sessions, clients and tunnels closed
    // within a bounded wait.
    void prepareForTermination();

    // Export and Mermaid.
    // Saves the result through the save panel, written on a worker in pieces with progress; nothing without
    // a platform, silent on cancel. The result is shared, never copied: a million rows stay one million.
    void exportResult(std::shared_ptr<const QueryResult> result, DataExportFormat format,
                      const std::optional<std::string> &tableName, Done done = {});
    // The suggested export file name for a stem (a table name, say), one file-name component.
    static std::string suggestedExportFileName(const std::string &stem, DataExportFormat format);
    void copyERMermaidForVornCanvas();
    void connectVornMindPreset();

    // Sheets and panes, each set by the view that presents it and announced by a signal of its own.
    bool showInspectorPane() const { return showInspectorPane_; }
    bool showConnectionEditorSheet() const { return showConnectionEditorSheet_; }
    // The profile open in the connection editor; none for a new one.
    const std::optional<DatabaseConnectionProfile> &editingConnection() const { return editingConnection_; }
    bool showSettingsSheet() const { return showSettingsSheet_; }
    // The editor was raised because the keyring lost the profile's password: its password field takes focus.
    bool editorAsksForPassword() const { return editorAsksForPassword_; }
    void setShowInspectorPane(bool shown);
    void setShowConnectionEditorSheet(bool shown);
    void setEditingConnection(std::optional<DatabaseConnectionProfile> profile);
    void setShowSettingsSheet(bool shown);
    // Opens the profile's editor with its password field focused.
    void askForStoredPassword(const DatabaseConnectionProfile &profile);

signals:
    void workspaceSetChanged();

    // Sheets and panes.
    void inspectorPaneChanged();
    void connectionEditorChanged(); // its flag and the profile it edits
    void settingsSheetChanged();
    void pendingLinkConnectionChanged();

private:
    void relaySignals();
    void announceWorkspaceSet();
    void runRequestedQuery(const DBURLCommand::RunQuery &query, URLCommandOrigin origin, Done done,
                           const std::string &title = "Deep Link Query");
    void connectFromURL(const DBURLCommand::Connect &command, URLCommandOrigin origin, Done done);

    StudioContext *context_;
    StudioSafetyGuard *guard_ = nullptr;
    StudioRedis *redis_ = nullptr;
    StudioTableBrowser *browser_ = nullptr;
    StudioStagedEdits *stagedEdits_ = nullptr;
    StudioLeaveQuestion *leaveQuestion_ = nullptr;
    StudioWorkbench *workbench_ = nullptr;
    StudioAI *ai_ = nullptr;
    StudioConnections *connections_ = nullptr;
    StudioDiscovery *discovery_ = nullptr;

    bool showInspectorPane_ = true;
    bool showConnectionEditorSheet_ = false;
    std::optional<DatabaseConnectionProfile> editingConnection_;
    bool editorAsksForPassword_ = false;
    bool showSettingsSheet_ = false;
    std::optional<DatabaseConnectionProfile> pendingLinkConnection_;
    std::optional<WorkspaceSet> announcedWorkspaceSet_;
};

} // namespace vorndb
