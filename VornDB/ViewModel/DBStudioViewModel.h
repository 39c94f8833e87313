#pragma once

#include "VornDB/ViewModel/StudioAI.h"
#include "VornDB/ViewModel/StudioConnections.h"
#include "VornDB/ViewModel/StudioContext.h"
#include "VornDB/ViewModel/StudioDiscovery.h"
#include "VornDB/ViewModel/StudioRedis.h"
#include "VornDB/ViewModel/StudioStagedEdits.h"
#include "VornDB/ViewModel/StudioTableBrowser.h"
#include "VornDB/ViewModel/StudioWorkbench.h"
#include "VornDBCore/DataExport/DataExportFormat.h"
#include "VornDBCore/Models/DBURLCommand.h"
#include "VornDBCore/Session/ServerEndpoint.h"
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
// (connections, table browser, staged edits, workbench, Redis, discovery and files, AI) that share one
// context; views may bind a part directly, and each part announces its own changes in signals fine
// enough that a keystroke in the editor repaints no grid. Everything lives on the GUI thread; database
// work runs on workers and its outcome is applied back on the GUI thread, dropped when it no longer
// belongs to what is shown (another connection, a disconnect, another table, a closed tab).
//
// Asynchronous actions take an optional `done` callback, called on the GUI thread when the action
// and everything it awaits have finished.
class DBStudioViewModel : public QObject {
    Q_OBJECT

public:
    using Done = std::function<void()>;
    using Endpoint = ServerEndpoint;
    using SessionOpener = StudioContext::SessionOpener;
    using TestResult = StudioConnections::TestResult;

    static constexpr int errorToastMilliseconds = StudioContext::errorToastMilliseconds;
    static constexpr int plainToastMilliseconds = StudioContext::plainToastMilliseconds;
    static constexpr std::size_t savedHistoryLimit = StudioWorkbench::savedHistoryLimit;
    static constexpr int terminationWaitMilliseconds = StudioConnections::terminationWaitMilliseconds;
    static constexpr std::int64_t redisScanLimit = StudioRedis::redisScanLimit;
    static constexpr std::size_t redisTranscriptLimit = StudioRedis::redisTranscriptLimit;

    explicit DBStudioViewModel(ConnectionStore &store, QObject *parent = nullptr);
    // With a tunnel manager of the caller's (one that finds another ssh, say).
    DBStudioViewModel(ConnectionStore &store, std::shared_ptr<SSHTunnelManager> tunnelManager,
                      QObject *parent = nullptr);
    ~DBStudioViewModel() override;

    // The parts.
    StudioContext &context() const { return *context_; }
    StudioConnections &connectionsPart() const { return *connections_; }
    StudioTableBrowser &browser() const { return *browser_; }
    StudioStagedEdits &stagedEdits() const { return *stagedEdits_; }
    StudioWorkbench &workbench() const { return *workbench_; }
    StudioRedis &redis() const { return *redis_; }
    StudioDiscovery &discovery() const { return *discovery_; }
    StudioAI &ai() const { return *ai_; }

    // Saved data.
    ConnectionStore &store() const { return context_->store(); }
    vorn::VornAppLogger &logger() const { return context_->logger(); }
    const StudioPersistence &persistence() const { return context_->persistence(); }
    const std::vector<DatabaseConnectionProfile> &connections() const { return connections_->connections(); }
    const VornDBSettings &settings() const { return context_->settings(); }
    vorn::VornLanguage language() const { return context_->language(); }
    const std::vector<QueryHistoryEntry> &history() const { return workbench_->history(); }
    const std::vector<SavedSQLSnippet> &snippets() const { return workbench_->snippets(); }
    void setSettings(const VornDBSettings &settings) { context_->setSettings(settings); } // saved
    void setLanguage(vorn::VornLanguage language) { context_->setLanguage(language); }
    void setHideDockIcon(bool hide);
    // Starting at login is the desktop's autostart entry, written and read on a worker. `done` gets the
    // state read back afterwards; a refused change shows an error toast.
    void setLaunchAtLogin(bool enabled, std::function<void(bool enabled)> done = {});
    void readLaunchAtLogin(std::function<void(bool enabled)> done);
    std::string t(std::string_view en, std::string_view tr) const { return context_->t(en, tr); }
    void persistAll(); // hands every saved file to the worker

    // Connections.
    const std::optional<UUID> &activeConnectionID() const { return context_->activeConnectionID(); }
    bool isConnecting() const { return connections_->isConnecting(); }
    const std::string &connectionStatusText() const { return connections_->connectionStatusText(); }
    std::optional<DatabaseConnectionProfile> activeConnection() const { return context_->activeConnection(); }
    bool hasSession(const UUID &profileID) const { return context_->hasSession(profileID); }
    bool hasRedisClient(const UUID &profileID) const { return context_->hasRedisClient(profileID); }
    const std::vector<ActiveSSHTunnelInfo> &activeTunnels() const { return context_->activeTunnels(); }
    // The first open tunnel of the active connection, or none.
    std::optional<ActiveSSHTunnelInfo> activeTunnelForCurrentConnection() const
    {
        return connections_->activeTunnelForCurrentConnection();
    }
    SSHTunnelManager &tunnelManager() const { return context_->tunnelManager(); }
    // With a client driver of the caller's (one that finds other client programs, say).
    void setCLIDriver(std::shared_ptr<const CLIProcessDatabaseDriver> driver)
    {
        context_->setCLIDriver(std::move(driver));
    }
    void setSessionOpener(SessionOpener opener) { context_->setSessionOpener(std::move(opener)); }
    void refreshActiveTunnels() { context_->refreshActiveTunnels(); }
    void connect(const DatabaseConnectionProfile &profile, Done done = {})
    {
        connections_->connect(profile, std::move(done));
    }
    void disconnectCurrent() { connections_->disconnectCurrent(); }
    // Closes every session, client and tunnel, writes the saved files still waiting, waits a bounded time
    // for the workers and removes the live tile; the process is ending.
    void prepareForTermination() { connections_->prepareForTermination(); }
    void saveConnection(const DatabaseConnectionProfile &profile, const std::optional<std::string> &password,
                        bool updatePassword, Done done = {})
    {
        connections_->saveConnection(profile, password, updatePassword, std::move(done));
    }
    void deleteConnection(const DatabaseConnectionProfile &profile) { connections_->deleteConnection(profile); }
    void testConnection(const DatabaseConnectionProfile &profile, const std::optional<std::string> &password,
                        std::function<void(TestResult)> done)
    {
        connections_->testConnection(profile, password, std::move(done));
    }
    // Host and port by the profile's rules, without a tunnel.
    static Endpoint directEndpoint(const DatabaseConnectionProfile &profile) { return ServerEndpoint::direct(profile); }
    // The direct endpoint, or the loopback end of the profile's tunnel (reused or opened) for a server
    // engine with an enabled tunnel. Blocks while the tunnel starts: call it on a worker.
    static Endpoint resolveEndpoint(SSHTunnelManager &tunnels, const DatabaseConnectionProfile &profile,
                                    const std::optional<UUID> &tunnelID = std::nullopt)
    {
        return ServerEndpoint::resolve(tunnels, profile, tunnelID);
    }
    void publishLiveActivityTile() { connections_->publishLiveActivityTile(); }

    // Window state.
    WorkspaceMode workspaceMode() const { return context_->workspaceMode(); }
    void setWorkspaceMode(WorkspaceMode mode) { context_->setWorkspaceMode(mode); }
    const std::optional<std::string> &toastMessage() const { return context_->toastMessage(); }
    bool toastIsError() const { return context_->toastIsError(); }
    void showToast(const std::string &message, bool isError) { context_->showToast(message, isError); }
    // The desktop services of the window (panels, clipboard, URLs); none until the window sets them.
    void setPlatform(std::shared_ptr<StudioPlatform> platform) { context_->setPlatform(std::move(platform)); }
    StudioPlatform *platform() const { return context_->platform(); }
    std::function<void(bool)> onHideDockIconChanged;
    std::function<void()> onOpenStudioRequested;

    // Schema and table browser.
    const std::vector<SchemaObject> &schemaObjects() const { return browser_->schemaObjects(); }
    const std::string &schemaSearchQuery() const { return browser_->schemaSearchQuery(); }
    void setSchemaSearchQuery(std::string text) { browser_->setSchemaSearchQuery(std::move(text)); }
    std::vector<SchemaObject> filteredSchemaObjects() const { return browser_->filteredSchemaObjects(); }
    const std::optional<std::string> &selectedTableName() const { return browser_->selectedTableName(); }
    const std::optional<TableSchema> &selectedTableSchema() const { return browser_->selectedTableSchema(); }
    const std::vector<TableSchema> &allTableSchemas() const { return browser_->allTableSchemas(); }
    const ERDiagramGraph &erGraph() const { return browser_->erGraph(); }
    const std::optional<QueryResult> &tableDataResult() const { return browser_->tableDataResult(); }
    const std::optional<TablePageRequest> &tablePageRequest() const { return browser_->tablePageRequest(); }
    bool pageShowsSelectedTable() const { return browser_->pageShowsSelectedTable(); }
    bool isLoadingTableData() const { return browser_->isLoadingTableData(); }
    const std::string &tableWhereFilter() const { return browser_->tableWhereFilter(); }
    void setTableWhereFilter(std::string text) { browser_->setTableWhereFilter(std::move(text)); }
    const std::optional<std::string> &tableSortColumn() const { return browser_->tableSortColumn(); }
    bool tableSortAscending() const { return browser_->tableSortAscending(); }
    std::int64_t tablePageOffset() const { return browser_->tablePageOffset(); }
    std::int64_t tablePageSize() const { return browser_->tablePageSize(); }
    void setTablePageSize(std::int64_t size) { browser_->setTablePageSize(size); } // also the settings' default
    void refreshSchema(Done done = {}) { browser_->refreshSchema(std::move(done)); }
    void selectTable(const std::string &name, Done done = {}) { browser_->selectTable(name, std::move(done)); }
    void selectTable(const SchemaObject &object, Done done = {}) { browser_->selectTable(object, std::move(done)); }
    void loadCurrentTablePage(Done done = {}) { browser_->loadCurrentTablePage(std::move(done)); }
    void reloadTableFromFirstPage(Done done = {}) { browser_->reloadTableFromFirstPage(std::move(done)); }
    void toggleSort(const std::string &column, Done done = {}) { browser_->toggleSort(column, std::move(done)); }
    void goToPreviousPage(Done done = {}) { browser_->goToPreviousPage(std::move(done)); }
    void goToNextPage(Done done = {}) { browser_->goToNextPage(std::move(done)); }

    // Staged edits.
    const StagedChangeSet &stagedChanges() const { return stagedEdits_->stagedChanges(); }
    const std::optional<SelectedCellContext> &selectedCell() const { return stagedEdits_->selectedCell(); }
    void setSelectedCell(std::optional<SelectedCellContext> cell) { stagedEdits_->setSelectedCell(std::move(cell)); }
    std::optional<std::string> primaryKeyColumnName(const QueryResult &result) const
    {
        return stagedEdits_->primaryKeyColumnName(result);
    }
    void stageCellEdit(const QueryRow &row, int columnIndex, const std::string &newText)
    {
        stagedEdits_->stageCellEdit(row, columnIndex, newText);
    }
    void toggleDeleteRow(const QueryRow &row) { stagedEdits_->toggleDeleteRow(row); }
    void stageNewRow(const std::map<std::string, std::string> &values) { stagedEdits_->stageNewRow(values); }
    void discardStagedChanges() { stagedEdits_->discardStagedChanges(); }
    void requestCommitStagedChanges(Done done = {}) { stagedEdits_->requestCommitStagedChanges(std::move(done)); }
    void executeCommitStagedChanges(Done done = {}) { stagedEdits_->executeCommitStagedChanges(std::move(done)); }
    std::string stagedCommitPreviewSQL() const { return stagedEdits_->stagedCommitPreviewSQL(); }

    // Workbench.
    const std::vector<SQLQueryTab> &queryTabs() const { return workbench_->queryTabs(); }
    const UUID &activeQueryTabID() const { return workbench_->activeQueryTabID(); }
    void setActiveQueryTabID(const UUID &id) { workbench_->setActiveQueryTabID(id); }
    std::optional<std::size_t> activeQueryTabIndex() const { return workbench_->activeQueryTabIndex(); }
    std::optional<SQLQueryTab> activeQueryTab() const { return workbench_->activeQueryTab(); }
    void setQueryTabSQL(const UUID &id, std::string sql) { workbench_->setQueryTabSQL(id, std::move(sql)); }
    const std::optional<PendingSafetyConfirmation> &pendingSafetyConfirmation() const
    {
        return workbench_->pendingSafetyConfirmation();
    }
    void addQueryTab(const std::optional<std::string> &title, const std::string &sql)
    {
        workbench_->addQueryTab(title, sql);
    }
    void closeQueryTab(const UUID &id) { workbench_->closeQueryTab(id); }
    void requestRunActiveSQL(Done done = {}) { workbench_->requestRunActiveSQL(std::move(done)); }
    void executeSQL(const std::string &sql, const UUID &tabID, Done done = {})
    {
        workbench_->executeSQL(sql, tabID, std::move(done));
    }
    void cancelRunningSQL(const UUID &tabID) { workbench_->cancelRunningSQL(tabID); }
    static bool changesSchema(std::string_view sql, SQLDialect dialect)
    {
        return StudioWorkbench::changesSchema(sql, dialect);
    }
    void formatActiveSQL() { workbench_->formatActiveSQL(); }
    void saveActiveSQLAsSnippet(const std::string &title) { workbench_->saveActiveSQLAsSnippet(title); }
    void deleteSnippet(const SavedSQLSnippet &snippet) { workbench_->deleteSnippet(snippet); }
    void confirmPendingSafetyAction(Done done = {}) { workbench_->confirmPendingSafetyAction(std::move(done)); }
    void cancelPendingSafetyConfirmation() { workbench_->cancelPendingSafetyConfirmation(); }

    // Redis.
    const std::vector<RedisKeySummary> &redisKeys() const { return redis_->redisKeys(); }
    const std::string &redisScanPattern() const { return redis_->redisScanPattern(); }
    void setRedisScanPattern(std::string pattern) { redis_->setRedisScanPattern(std::move(pattern)); }
    std::int64_t redisDBSize() const { return redis_->redisDBSize(); }
    const std::optional<std::string> &selectedRedisKey() const { return redis_->selectedRedisKey(); }
    const std::optional<RedisKeyDetail> &selectedRedisDetail() const { return redis_->selectedRedisDetail(); }
    const std::string &redisRawCommandInput() const { return redis_->redisRawCommandInput(); }
    void setRedisRawCommandInput(std::string line) { redis_->setRedisRawCommandInput(std::move(line)); }
    const std::string &redisRawCommandOutput() const { return redis_->redisRawCommandOutput(); }
    bool isLoadingRedis() const { return redis_->isLoadingRedis(); }
    void refreshRedisKeys(Done done = {}) { redis_->refreshRedisKeys(std::move(done)); }
    void inspectRedisKey(const std::string &key, Done done = {}) { redis_->inspectRedisKey(key, std::move(done)); }
    void saveRedisString(const std::string &key, const std::string &value, std::optional<std::int64_t> ttlSeconds,
                         Done done = {})
    {
        redis_->saveRedisString(key, value, ttlSeconds, std::move(done));
    }
    void deleteRedisKey(const std::string &key, Done done = {}) { redis_->deleteRedisKey(key, std::move(done)); }
    void runRawRedisCommand(Done done = {}) { redis_->runRawRedisCommand(std::move(done)); }

    // Files and discovery.
    static const std::vector<std::string> &openableFileExtensions()
    {
        return StudioDiscovery::openableFileExtensions();
    }
    const std::vector<InstalledCLIDriverStatus> &driverStatuses() const { return discovery_->driverStatuses(); }
    const std::vector<SSHConfigHostSuggestion> &sshHostSuggestions() const { return discovery_->sshHostSuggestions(); }
    const std::vector<DiscoveredDatabaseCandidate> &discoveredCandidates() const
    {
        return discovery_->discoveredCandidates();
    }
    bool isScanningDiscovery() const { return discovery_->isScanningDiscovery(); }
    bool showDiscoverySheet() const { return discovery_->showDiscoverySheet(); }
    void setShowDiscoverySheet(bool shown) { discovery_->setShowDiscoverySheet(shown); }
    void recheckInstalledDrivers(Done done = {}) { discovery_->recheckInstalledDrivers(std::move(done)); }
    void setDiscoveryPortTable(std::vector<LocalDatabaseDiscoveryService::PortTableRow> table)
    {
        discovery_->setDiscoveryPortTable(std::move(table));
    }
    void presentOpenSQLitePanel(Done done = {}) { discovery_->presentOpenSQLitePanel(std::move(done)); }
    void presentCreateNewSQLitePanel(Done done = {}) { discovery_->presentCreateNewSQLitePanel(std::move(done)); }
    void openLocalDatabaseOrSQLFile(const std::filesystem::path &path, Done done = {})
    {
        discovery_->openLocalDatabaseOrSQLFile(path, std::move(done));
    }
    void runLocalDiscovery(Done done = {}) { discovery_->runLocalDiscovery(std::move(done)); }
    void importDiscoveredCandidate(const DiscoveredDatabaseCandidate &candidate, bool connectImmediately,
                                   Done done = {})
    {
        discovery_->importDiscoveredCandidate(candidate, connectImmediately, std::move(done));
    }

    // AI.
    const VornMindSQLService &aiSQLService() const { return ai_->aiSQLService(); }
    const std::string &aiPromptText() const { return ai_->aiPromptText(); }
    void setAIPromptText(std::string text) { ai_->setAIPromptText(std::move(text)); }
    const std::optional<std::string> &aiResponseText() const { return ai_->aiResponseText(); }
    void setAIResponseText(std::optional<std::string> text) { ai_->setAIResponseText(std::move(text)); }
    bool isRunningAI() const { return ai_->isRunningAI(); }
    void runAIGenerateSQL(Done done = {}) { ai_->runAIGenerateSQL(std::move(done)); }
    void runAIExplainSQL(Done done = {}) { ai_->runAIExplainSQL(std::move(done)); }
    void runAIRecommendIndexes(Done done = {}) { ai_->runAIRecommendIndexes(std::move(done)); }
    void checkSavedAIAPIKey(std::function<void(bool)> done) { ai_->checkSavedAIAPIKey(std::move(done)); }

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

    // Export and Mermaid.
    // Saves the result through the save panel, written on a worker; nothing without a platform, silent on
    // cancel.
    void exportResult(const QueryResult &result, DataExportFormat format, const std::optional<std::string> &tableName,
                      Done done = {});
    // The suggested export file name for a stem (a table name, say), one file-name component.
    static std::string suggestedExportFileName(const std::string &stem, DataExportFormat format);
    void copyERMermaidForVornCanvas();
    void connectVornMindPreset();

    // Sheets and panes, each set by the view that presents it and announced by a signal of its own.
    bool showStagedSQLPreviewSheet() const { return showStagedSQLPreviewSheet_; }
    bool showAddRowSheet() const { return showAddRowSheet_; }
    bool showInspectorPane() const { return showInspectorPane_; }
    bool showConnectionEditorSheet() const { return showConnectionEditorSheet_; }
    // The profile open in the connection editor; none for a new one.
    const std::optional<DatabaseConnectionProfile> &editingConnection() const { return editingConnection_; }
    bool showSettingsSheet() const { return showSettingsSheet_; }
    void setShowStagedSQLPreviewSheet(bool shown);
    void setShowAddRowSheet(bool shown);
    void setShowInspectorPane(bool shown);
    void setShowConnectionEditorSheet(bool shown);
    void setEditingConnection(std::optional<DatabaseConnectionProfile> profile);
    void setShowSettingsSheet(bool shown);

signals:
    // Each part's signals, announced here too for views that bind the whole.
    void connectionsChanged();
    void settingsChanged(); // settings, language and page size
    void historyChanged();
    void snippetsChanged();
    void connectionStateChanged(); // active connection, connecting flag and text, open tunnels
    void workspaceModeChanged();
    // The text fields views bind: each keystroke announces its own field only, so nothing else repaints.
    void schemaSearchQueryChanged();
    void tableWhereFilterChanged();
    void queryTabSQLChanged(const UUID &tabID);
    void redisInputChanged(); // the scan pattern and the console line
    void aiPromptTextChanged();

    void schemaChanged();       // objects, described tables and ER graph
    void tableBrowserChanged(); // selection, page, loading flag, sort and paging
    void stagedChangesChanged();
    void selectedCellChanged();
    void queryTabsChanged(); // tabs, the active tab, results and running flags
    void pendingSafetyConfirmationChanged();
    void toastChanged();
    void redisChanged();     // Redis keys, selection, detail, transcript and loading flag
    void discoveryChanged(); // driver rows, SSH hosts, candidates, scanning flag and sheet
    void aiChanged();        // AI answer and running flag

    // Sheets and panes.
    void stagedSQLPreviewSheetChanged();
    void addRowSheetChanged();
    void inspectorPaneChanged();
    void connectionEditorChanged(); // its flag and the profile it edits
    void settingsSheetChanged();
    void pendingLinkConnectionChanged();

private:
    void relaySignals();
    void runRequestedQuery(const DBURLCommand::RunQuery &query, URLCommandOrigin origin, Done done);
    void connectFromURL(const DBURLCommand::Connect &command, URLCommandOrigin origin, Done done);

    StudioContext *context_;
    StudioConnections *connections_;
    StudioTableBrowser *browser_;
    StudioStagedEdits *stagedEdits_;
    StudioWorkbench *workbench_;
    StudioRedis *redis_;
    StudioDiscovery *discovery_;
    StudioAI *ai_;

    bool showStagedSQLPreviewSheet_ = false;
    bool showAddRowSheet_ = false;
    bool showInspectorPane_ = true;
    bool showConnectionEditorSheet_ = false;
    std::optional<DatabaseConnectionProfile> editingConnection_;
    bool showSettingsSheet_ = false;
    std::optional<DatabaseConnectionProfile> pendingLinkConnection_;
};

} // namespace vorndb
