#pragma once

#include "VornDB/ViewModel/PendingSafetyConfirmation.h"
#include "VornDB/ViewModel/SQLQueryTab.h"
#include "VornDB/ViewModel/SelectedCellContext.h"
#include "VornDB/ViewModel/StudioPersistence.h"
#include "VornDB/ViewModel/StudioPlatform.h"
#include "VornDB/ViewModel/StudioWorker.h"
#include "VornDB/ViewModel/WorkspaceMode.h"
#include "VornDBCore/AI/VornMindSQLService.h"
#include "VornDBCore/CLIDriver/CLIProcessDatabaseDriver.h"
#include "VornDBCore/DataExport/DataExportFormat.h"
#include "VornDBCore/Discovery/LocalDatabaseDiscoveryService.h"
#include "VornDBCore/ERDiagram/ERDiagramGraph.h"
#include "VornDBCore/Models/DBURLCommand.h"
#include "VornDBCore/Models/DatabaseConnectionProfile.h"
#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/Models/QueryHistoryEntry.h"
#include "VornDBCore/Models/RedisKeyDetail.h"
#include "VornDBCore/Models/RedisKeySummary.h"
#include "VornDBCore/Models/SavedSQLSnippet.h"
#include "VornDBCore/Models/SchemaObject.h"
#include "VornDBCore/Models/TableSchema.h"
#include "VornDBCore/Models/VornDBSettings.h"
#include "VornDBCore/SQLTools/SQLDialect.h"
#include "VornDBCore/SQLTools/StagedChangeSet.h"
#include "VornDBCore/SSHTunnel/ActiveSSHTunnelInfo.h"
#include "VornDBCore/SSHTunnel/SSHTunnelManager.h"
#include "VornDBCore/Session/DatabaseSession.h"
#include "VornDBCore/Session/DatabaseSessionFactory.h"
#include "VornDBCore/Session/ServerEndpoint.h"
#include "VornKit/Foundation/VornAppLogger.h"
#include "VornKit/Suite/VornSuiteCommandEnvelope.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace vorndb {

class ConnectionStore;
class RedisClient;

// The studio's one state object. It lives on the GUI thread; views read its state, write the few
// fields they bind, and call its actions. Database work runs on workers (one serial strand per
// SQLite session) and its outcome is applied back on the GUI thread, dropped when it no longer
// belongs to what is shown (another connection, a disconnect, another table, a closed tab).
//
// Asynchronous actions take an optional `done` callback, called on the GUI thread when the action
// and everything it awaits have finished.
class DBStudioViewModel : public QObject {
    Q_OBJECT

public:
    using Done = std::function<void()>;
    using Endpoint = ServerEndpoint;
    // Opens the SQL session of a profile; the factory's open unless a test gives its own.
    using SessionOpener = std::function<std::shared_ptr<DatabaseSession>(const DatabaseConnectionProfile &,
                                                                         const std::optional<std::string> &password,
                                                                         const DatabaseSessionFactory::OpenOptions &)>;
    // The outcome of a connection test: the success text or the error.
    using TestResult = std::variant<std::string, std::exception_ptr>;

    static constexpr int errorToastMilliseconds = 5000;
    static constexpr int plainToastMilliseconds = 3200;
    static constexpr std::size_t savedHistoryLimit = 250;

    explicit DBStudioViewModel(ConnectionStore &store, QObject *parent = nullptr);
    // With a tunnel manager of the caller's (one that finds another ssh, say).
    DBStudioViewModel(ConnectionStore &store, std::shared_ptr<SSHTunnelManager> tunnelManager,
                      QObject *parent = nullptr);
    ~DBStudioViewModel() override;

    // Saved data.
    ConnectionStore &store() const { return store_; }
    vorn::VornAppLogger &logger() const { return logger_; }
    const std::vector<DatabaseConnectionProfile> &connections() const { return connections_; }
    const VornDBSettings &settings() const { return settings_; }
    vorn::VornLanguage language() const { return language_; }
    const std::vector<QueryHistoryEntry> &history() const { return history_; }
    const std::vector<SavedSQLSnippet> &snippets() const { return snippets_; }

    // Connection state.
    const std::optional<UUID> &activeConnectionID() const { return activeConnectionID_; }
    bool isConnecting() const { return isConnecting_; }
    const std::string &connectionStatusText() const { return connectionStatusText_; }
    WorkspaceMode workspaceMode() const { return workspaceMode_; }
    std::optional<DatabaseConnectionProfile> activeConnection() const;
    bool hasSession(const UUID &profileID) const { return sessions_.contains(profileID); }
    const std::vector<ActiveSSHTunnelInfo> &activeTunnels() const { return activeTunnels_; }
    // The first open tunnel of the active connection, or none.
    std::optional<ActiveSSHTunnelInfo> activeTunnelForCurrentConnection() const;
    SSHTunnelManager &tunnelManager() const { return *tunnelManager_; }
    // With a client driver of the caller's (one that finds other client programs, say).
    void setCLIDriver(std::shared_ptr<const CLIProcessDatabaseDriver> driver);
    void setSessionOpener(SessionOpener opener) { sessionOpener_ = std::move(opener); }
    void refreshActiveTunnels();

    // Schema and table browser.
    const std::vector<SchemaObject> &schemaObjects() const { return schemaObjects_; }
    const std::string &schemaSearchQuery() const { return schemaSearchQuery_; }
    std::vector<SchemaObject> filteredSchemaObjects() const;
    const std::optional<std::string> &selectedTableName() const { return selectedTableName_; }
    const std::optional<TableSchema> &selectedTableSchema() const { return selectedTableSchema_; }
    const std::vector<TableSchema> &allTableSchemas() const { return allTableSchemas_; }
    const ERDiagramGraph &erGraph() const { return erGraph_; }
    const std::optional<QueryResult> &tableDataResult() const { return tableDataResult_; }
    // The request the shown page answers: its table, filter, sort and offset.
    const std::optional<TablePageRequest> &tablePageRequest() const { return tablePageRequest_; }
    // Whether the page shown was read from the selected table (not yet so while another one loads).
    bool pageShowsSelectedTable() const;
    bool isLoadingTableData() const { return isLoadingTableData_; }
    const std::string &tableWhereFilter() const { return tableWhereFilter_; }
    const std::optional<std::string> &tableSortColumn() const { return tableSortColumn_; }
    bool tableSortAscending() const { return tableSortAscending_; }
    std::int64_t tablePageOffset() const { return tablePageOffset_; }
    std::int64_t tablePageSize() const { return tablePageSize_; }
    const StagedChangeSet &stagedChanges() const { return stagedChanges_; }
    const std::optional<SelectedCellContext> &selectedCell() const { return selectedCell_; }

    // Workbench.
    const std::vector<SQLQueryTab> &queryTabs() const { return queryTabs_; }
    const UUID &activeQueryTabID() const { return activeQueryTabID_; }
    std::optional<std::size_t> activeQueryTabIndex() const;
    std::optional<SQLQueryTab> activeQueryTab() const;
    const std::optional<PendingSafetyConfirmation> &pendingSafetyConfirmation() const
    {
        return pendingSafetyConfirmation_;
    }

    // Toast.
    const std::optional<std::string> &toastMessage() const { return toastMessage_; }
    bool toastIsError() const { return toastIsError_; }

    // Fields the views write directly.
    void setSchemaSearchQuery(std::string text);
    void setTableWhereFilter(std::string text);
    void setTablePageSize(std::int64_t size); // also the settings' default page size, saved
    void setWorkspaceMode(WorkspaceMode mode);
    void setActiveQueryTabID(const UUID &id); // ignored for an id no tab has
    void setQueryTabSQL(const UUID &id, std::string sql);
    void setSelectedCell(std::optional<SelectedCellContext> cell);
    void setSettings(const VornDBSettings &settings); // saved
    void discardStagedChanges();
    void cancelPendingSafetyConfirmation();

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
    // The text a commit of the staged edits would run on the active connection now, exactly as it runs;
    // empty when it would run nothing.
    std::string stagedCommitPreviewSQL() const;

    // The desktop services of the window (panels, clipboard, URLs); none until the window sets them.
    void setPlatform(std::shared_ptr<StudioPlatform> platform) { platform_ = std::move(platform); }
    StudioPlatform *platform() const { return platform_.get(); }

    std::function<void(bool)> onHideDockIconChanged;
    std::function<void()> onOpenStudioRequested;

    // Lifecycle, persistence, toasts and live tile.
    void persistAll(); // hands every saved file to the worker
    void showToast(const std::string &message, bool isError);
    void publishLiveActivityTile();
    void setLanguage(vorn::VornLanguage language);
    void setHideDockIcon(bool hide);
    std::string t(std::string_view en, std::string_view tr) const;

    // Connections.
    void connect(const DatabaseConnectionProfile &profile, Done done = {});
    void disconnectCurrent();
    // Closes every session, client and tunnel, writes the saved files still waiting, waits a bounded time
    // for the workers and removes the live tile; the process is ending.
    void prepareForTermination();
    void saveConnection(const DatabaseConnectionProfile &profile, const std::optional<std::string> &password,
                        bool updatePassword);
    void deleteConnection(const DatabaseConnectionProfile &profile);
    void testConnection(const DatabaseConnectionProfile &profile, const std::optional<std::string> &password,
                        std::function<void(TestResult)> done);
    // Host and port by the profile's rules, without a tunnel.
    static Endpoint directEndpoint(const DatabaseConnectionProfile &profile) { return ServerEndpoint::direct(profile); }
    // The direct endpoint, or the loopback end of the profile's tunnel (reused or opened) for a server
    // engine with an enabled tunnel. Blocks while the tunnel starts: call it on a worker.
    static Endpoint resolveEndpoint(SSHTunnelManager &tunnels, const DatabaseConnectionProfile &profile,
                                    const std::optional<UUID> &tunnelID = std::nullopt)
    {
        return ServerEndpoint::resolve(tunnels, profile, tunnelID);
    }

    // Workbench.
    void addQueryTab(const std::optional<std::string> &title, const std::string &sql);
    void closeQueryTab(const UUID &id);
    void requestRunActiveSQL(Done done = {});
    void executeSQL(const std::string &sql, const UUID &tabID, Done done = {});
    // Stops the statement the tab runs, if any: its client run is ended or its engine interrupted, and
    // the tab shows the cancellation as its error.
    void cancelRunningSQL(const UUID &tabID);
    // Whether a statement of the text, read as the dialect's engine reads it, begins with a keyword that
    // changes the objects the sidebar lists; a run of such a text reloads the schema.
    static bool changesSchema(std::string_view sql, SQLDialect dialect);
    void formatActiveSQL();
    void saveActiveSQLAsSnippet(const std::string &title);
    void deleteSnippet(const SavedSQLSnippet &snippet);
    void confirmPendingSafetyAction(Done done = {});

    // Schema and table browsing.
    void refreshSchema(Done done = {});
    // By the name shown (see qualifiedName), or by the schema and name the catalogue lists, which tells
    // apart tables shown alike (public."s.t" and s.t).
    void selectTable(const std::string &name, Done done = {});
    void selectTable(const SchemaObject &object, Done done = {});
    void loadCurrentTablePage(Done done = {});
    void reloadTableFromFirstPage(Done done = {});
    void toggleSort(const std::string &column, Done done = {});
    void goToPreviousPage(Done done = {});
    void goToNextPage(Done done = {});

    // Staged edits.
    std::optional<std::string> primaryKeyColumnName(const QueryResult &result) const;
    void stageCellEdit(const QueryRow &row, int columnIndex, const std::string &newText);
    void toggleDeleteRow(const QueryRow &row);
    void stageNewRow(const std::map<std::string, std::string> &values);
    void requestCommitStagedChanges(Done done = {});
    void executeCommitStagedChanges(Done done = {});

    // Redis.
    // The key browser and console of the active Redis connection. Each action does nothing when the
    // active connection has no Redis client.
    static constexpr std::int64_t redisScanLimit = 250;
    static constexpr std::size_t redisTranscriptLimit = 500; // exchanges kept in the console
    const std::vector<RedisKeySummary> &redisKeys() const { return redisKeys_; }
    const std::string &redisScanPattern() const { return redisScanPattern_; }
    void setRedisScanPattern(std::string pattern);
    std::int64_t redisDBSize() const { return redisDBSize_; }
    const std::optional<std::string> &selectedRedisKey() const { return selectedRedisKey_; }
    const std::optional<RedisKeyDetail> &selectedRedisDetail() const { return selectedRedisDetail_; }
    const std::string &redisRawCommandInput() const { return redisRawCommandInput_; }
    void setRedisRawCommandInput(std::string line);
    const std::string &redisRawCommandOutput() const { return redisRawCommandOutput_; } // newest first
    bool isLoadingRedis() const { return isLoadingRedis_; }
    bool hasRedisClient(const UUID &profileID) const { return redisClients_.contains(profileID); }
    void refreshRedisKeys(Done done = {});
    void inspectRedisKey(const std::string &key, Done done = {});
    void saveRedisString(const std::string &key, const std::string &value, std::optional<std::int64_t> ttlSeconds,
                         Done done = {});
    void deleteRedisKey(const std::string &key, Done done = {});
    void runRawRedisCommand(Done done = {});

    // Files and discovery.
    // The extensions of database and SQL files, as the open panel offers them.
    static const std::vector<std::string> &openableFileExtensions();
    const std::vector<InstalledCLIDriverStatus> &driverStatuses() const { return driverStatuses_; }
    const std::vector<SSHConfigHostSuggestion> &sshHostSuggestions() const { return sshHostSuggestions_; }
    const std::vector<DiscoveredDatabaseCandidate> &discoveredCandidates() const { return discoveredCandidates_; }
    bool isScanningDiscovery() const { return isScanningDiscovery_; }
    bool showDiscoverySheet() const { return showDiscoverySheet_; }
    void setShowDiscoverySheet(bool shown);
    // Detects the installed clients again on a worker and publishes them.
    void recheckInstalledDrivers(Done done = {});
    // The ports a discovery run probes: the well-known local ones unless set otherwise.
    void setDiscoveryPortTable(std::vector<LocalDatabaseDiscoveryService::PortTableRow> table);
    // Without a platform (no window yet) the panels do nothing.
    void presentOpenSQLitePanel(Done done = {});
    void presentCreateNewSQLitePanel(Done done = {});
    // A ".sql" file becomes a query tab; any other file a SQLite (or, for ".duckdb", DuckDB) connection,
    // reusing the saved profile of the same file. The file is never created here.
    void openLocalDatabaseOrSQLFile(const std::filesystem::path &path, Done done = {});
    void runLocalDiscovery(Done done = {});
    void importDiscoveredCandidate(const DiscoveredDatabaseCandidate &candidate, bool connectImmediately,
                                   Done done = {});

    // Outside requests.
    // A file another program or the system hands over: opened only when it is an existing regular file
    // with one of the openable extensions; otherwise refused with an error toast.
    void openFileFromOutside(const std::filesystem::path &path, Done done = {});
    void handleURLCommand(const DBURLCommand &command, Done done = {});
    void handleSuiteCommand(const vorn::VornSuiteCommandEnvelope &envelope, Done done = {});
    // How long termination waits for the workers that still run.
    static constexpr int terminationWaitMilliseconds = 3000;

    // Export, Mermaid and AI.
    // Saves the result through the save panel; nothing without a platform, silent on cancel.
    void exportResult(const QueryResult &result, DataExportFormat format, const std::optional<std::string> &tableName);
    // The suggested export file name for a stem (a table name, say), one file-name component.
    static std::string suggestedExportFileName(const std::string &stem, DataExportFormat format);
    void copyERMermaidForVornCanvas();
    void connectVornMindPreset();
    const VornMindSQLService &aiSQLService() const { return *aiSQLService_; }
    const std::string &aiPromptText() const { return aiPromptText_; }
    void setAIPromptText(std::string text);
    const std::optional<std::string> &aiResponseText() const { return aiResponseText_; }
    void setAIResponseText(std::optional<std::string> text); // the banner's close sets none
    bool isRunningAI() const { return aiRequestsInFlight_ > 0; }
    // The generated SQL goes into the tab that asked, or a new tab when that one was closed.
    void runAIGenerateSQL(Done done = {});
    void runAIExplainSQL(Done done = {});
    void runAIRecommendIndexes(Done done = {});

signals:
    void connectionsChanged();
    void settingsChanged(); // settings, language and page size
    void historyChanged();
    void snippetsChanged();
    void connectionStateChanged(); // active connection, connecting flag and text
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
    void redisChanged(); // Redis keys, selection, detail, transcript and loading flag

    // Files and discovery.
    void discoveryChanged(); // driver rows, SSH hosts, candidates, scanning flag and sheet

    void aiChanged(); // AI answer and running flag

    // Sheets and panes.
    void stagedSQLPreviewSheetChanged();
    void addRowSheetChanged();
    void inspectorPaneChanged();
    void connectionEditorChanged(); // its flag and the profile it edits
    void settingsSheetChanged();

private:
    // A session and the strand its calls queue on; none when its calls may overlap.
    struct SessionHandle {
        std::shared_ptr<DatabaseSession> session;
        std::shared_ptr<SerialStrand> strand;
    };
    // What a request was made for; its outcome applies only while this still holds.
    struct Ticket {
        UUID connectionID{};
        std::uint64_t generation = 0;
    };

    Ticket ticketFor(const DatabaseConnectionProfile &profile) const;
    bool isCurrent(const Ticket &ticket) const;
    const SessionHandle *sessionHandle(const UUID &profileID) const;
    // The active connection's SQL session, or none.
    const SessionHandle *activeSession() const;
    // Runs `work(session)` on the active connection's session and lands its outcome on the GUI thread;
    // without a session the outcome is a notConnected error.
    template <typename Work, typename Land> void runOnSession(const SessionHandle *handle, Work work, Land land);
    std::string describe(const std::exception_ptr &error) const;
    void resetWorkspace();
    void setTabs(std::vector<SQLQueryTab> tabs);
    SQLQueryTab *tab(const UUID &id);

    void finishConnect(const DatabaseConnectionProfile &profile, const Ticket &ticket, Done done);
    void failConnect(const DatabaseConnectionProfile &profile, const std::exception_ptr &error, Done done);
    void recordHistory(const DatabaseConnectionProfile &profile, const std::string &sql, double executionMs,
                       std::int64_t rowCount, const std::optional<std::string> &errorMessage);
    void applySchema(std::vector<SchemaObject> objects, std::vector<TableSchema> tables, Done done);
    void reselectAfterRefresh(Done done);
    void resetTableBrowser(const SchemaObject &object);
    void raiseSafetyConfirmation(PendingSafetyConfirmation pending);
    void commitStaged(std::vector<StagedStatement> statements, StagedChangeSet snapshot, Done done);
    TablePageRequest currentPageRequest() const;
    // Sets the shown page's total: known for its table and filter, read off a first page that is not
    // full, or counted once (in the background) for the filter.
    void countRowsOfPage(Done done);
    // The page shown, when it was read from the selected table; otherwise none, with a toast.
    const QueryResult *pageForStaging();
    void endPageLoad(std::uint64_t serial);
    void endConnect(); // the connecting flag stays up while any connect still runs
    void connectSession(const DatabaseConnectionProfile &profile, const Ticket &ticket, bool mayCreateFile, Done done);
    void closeSession(const UUID &profileID);

    // Redis.
    struct RedisHandle {
        std::shared_ptr<RedisClient> client;
        std::shared_ptr<SerialStrand> strand;
    };
    // The active connection and its Redis client, or none.
    struct ActiveRedis {
        DatabaseConnectionProfile profile;
        RedisHandle handle;
    };
    std::optional<ActiveRedis> activeRedis() const;
    // The active Redis connection when it may be written; a read-only one is refused with a toast.
    std::optional<ActiveRedis> writableRedis();
    void connectRedis(const DatabaseConnectionProfile &profile, const Ticket &ticket, Done done);
    void testRedisConnection(const DatabaseConnectionProfile &profile, const std::optional<std::string> &password,
                             std::function<void(TestResult)> done);
    void closeRedisClient(const UUID &profileID);
    void closeRedisClients();
    void resetRedisWorkspace();
    void addRedisTranscriptEntry(std::string entry);
    // The workbench on a Redis connection: the text is one console line.
    static bool isReadOnlyRedisCommandLine(std::string_view line);
    void executeRedisCommandLine(const DatabaseConnectionProfile &profile, const std::string &line,
                                 std::function<void(WorkerOutcome<QueryResult>)> land);

    ConnectionStore &store_;
    vorn::VornAppLogger &logger_;

    std::vector<DatabaseConnectionProfile> connections_;
    VornDBSettings settings_;
    vorn::VornLanguage language_ = vorn::VornLanguage::en;
    std::vector<QueryHistoryEntry> history_;
    std::vector<SavedSQLSnippet> snippets_;

    std::optional<UUID> activeConnectionID_;
    bool isConnecting_ = false;
    std::string connectionStatusText_;
    WorkspaceMode workspaceMode_ = WorkspaceMode::data;

    std::vector<SchemaObject> schemaObjects_;
    std::string schemaSearchQuery_;
    std::optional<std::string> selectedTableName_;
    std::optional<TableSchema> selectedTableSchema_;
    std::optional<SchemaObject> selectedObject_; // schema and name of the selected table, each whole
    std::vector<TableSchema> allTableSchemas_;
    ERDiagramGraph erGraph_{.canvasWidth = 800, .canvasHeight = 500};
    std::optional<QueryResult> tableDataResult_;
    std::optional<TablePageRequest> tablePageRequest_;
    std::uint64_t pageRequestSerial_ = 0; // only the newest page request lands
    // The rows of a table under a filter, counted once; none when the count failed.
    struct RowCount {
        TablePageRequest request;
        std::optional<std::int64_t> rows;
    };
    std::optional<RowCount> rowCount_;
    std::optional<TablePageRequest> countingFor_; // the newest count in flight
    std::uint64_t countSerial_ = 0;
    bool isLoadingTableData_ = false;
    std::string tableWhereFilter_;
    std::optional<std::string> tableSortColumn_;
    bool tableSortAscending_ = true;
    std::int64_t tablePageOffset_ = 0;
    std::int64_t tablePageSize_ = 100;
    StagedChangeSet stagedChanges_;
    std::optional<SelectedCellContext> selectedCell_;

    std::vector<SQLQueryTab> queryTabs_;
    UUID activeQueryTabID_{};
    std::optional<PendingSafetyConfirmation> pendingSafetyConfirmation_;

    std::optional<std::string> toastMessage_;
    bool toastIsError_ = false;
    QTimer toastTimer_;

    std::shared_ptr<StudioPlatform> platform_;
    std::shared_ptr<SSHTunnelManager> tunnelManager_;
    std::shared_ptr<const DatabaseSessionFactory> sessionFactory_;
    SessionOpener sessionOpener_;
    std::vector<ActiveSSHTunnelInfo> activeTunnels_;
    std::unordered_map<UUID, SessionHandle> sessions_;
    std::unordered_map<UUID, std::shared_ptr<vorn::VornProcessCancellation>> runningStatements_; // by tab
    // Bumped by every connect and disconnect: outcomes of older requests are dropped.
    std::uint64_t generation_ = 0;
    // Bumped by every table selection: pages of an earlier selection are dropped.
    std::uint64_t tableGeneration_ = 0;
    int connectsInFlight_ = 0;

    // Redis.
    std::vector<RedisKeySummary> redisKeys_;
    std::string redisScanPattern_ = "*";
    std::int64_t redisDBSize_ = 0;
    std::optional<std::string> selectedRedisKey_;
    std::optional<RedisKeyDetail> selectedRedisDetail_;
    std::string redisRawCommandInput_;
    std::string redisRawCommandOutput_;
    std::deque<std::string> redisTranscript_; // the entries of the output, newest first
    bool isLoadingRedis_ = false;
    std::unordered_map<UUID, RedisHandle> redisClients_;

    // Files and discovery.
    void connectOpening(const DatabaseConnectionProfile &profile, bool mayCreateFile, Done done);
    void openDatabaseFile(const std::filesystem::path &path, DatabaseEngine engine, Done done);
    static std::filesystem::path standardizedPath(const std::filesystem::path &path);
    LocalDatabaseDiscoveryService discoveryService_;
    std::vector<LocalDatabaseDiscoveryService::PortTableRow> discoveryPortTable_ =
        LocalDatabaseDiscoveryService::localPortTable();
    std::vector<InstalledCLIDriverStatus> driverStatuses_;
    std::vector<SSHConfigHostSuggestion> sshHostSuggestions_;
    std::vector<DiscoveredDatabaseCandidate> discoveredCandidates_;
    bool isScanningDiscovery_ = false;
    bool showDiscoverySheet_ = false;

    // Outside requests.
    void runRequestedQuery(const DBURLCommand::RunQuery &query, Done done);
    void connectFromURL(const DBURLCommand::Connect &command, Done done);

    // Export, Mermaid and AI.
    enum class AIAdvice { explain, recommendIndexes };
    static std::shared_ptr<const VornMindSQLService> makeAISQLService();
    std::optional<std::string> resolvedAIAPIKey() const;
    std::string localizedAIError(const std::exception_ptr &error) const;
    void runAIAdvice(AIAdvice advice, Done done);
    void endAIRequest();

    std::shared_ptr<const VornMindSQLService> aiSQLService_ = makeAISQLService();
    std::string aiPromptText_;
    std::optional<std::string> aiResponseText_;
    int aiRequestsInFlight_ = 0; // the running flag stays up while any request still runs

    // Sheets and panes.
    bool showStagedSQLPreviewSheet_ = false;
    bool showAddRowSheet_ = false;
    bool showInspectorPane_ = true;
    bool showConnectionEditorSheet_ = false;
    std::optional<DatabaseConnectionProfile> editingConnection_;
    bool showSettingsSheet_ = false;
    std::uint64_t driverCheckGeneration_ = 0; // a re-check's outcome applies only if no later one started

    // Saved files are written on a worker; each call hands over the current value of one of them.
public:
    const StudioPersistence &persistence() const { return *persistence_; }

private:
    void persistConnections();
    void persistSettings();
    void persistHistory(); // the newest savedHistoryLimit entries; all stay in memory
    void persistSnippets();
    void showSaveFailure(StudioPersistence::SavedFile file, const std::string &reason);
    std::unique_ptr<StudioPersistence> persistence_; // last, so its end still finds every other member
};

template <typename Work, typename Land>
void DBStudioViewModel::runOnSession(const SessionHandle *handle, Work work, Land land)
{
    using Value = decltype(work(std::declval<DatabaseSession &>()));
    if (handle == nullptr) {
        WorkerOutcome<Value> outcome;
        outcome.error = std::make_exception_ptr(DatabaseDriverError::notConnected());
        land(std::move(outcome));
        return;
    }
    runOnWorker(
        this, handle->strand, [session = handle->session, work = std::move(work)]() mutable { return work(*session); },
        [this, land = std::move(land)](WorkerOutcome<Value> outcome) mutable {
            refreshActiveTunnels(); // a call may have reopened a tunnel
            land(std::move(outcome));
        });
}

} // namespace vorndb
