#pragma once

// The studio's parts include each other in this one order, each only those before it:
//   StudioContext <- StudioSafetyGuard <- StudioRedis <- StudioTableBrowser <- StudioStagedEdits
//   <- StudioLeaveQuestion <- StudioWorkbench <- StudioAI <- StudioConnections <- StudioDiscovery <- DBStudioViewModel
//   <- ConnectionEditorForm
// A part reaches another only through the small set of calls (its Neighbours) the view model hands it at
// construction, never through this context; a call against the order is one of those. A CTest reads the
// includes and fails on a cycle.

#include "VornDB/ViewModel/FailureDescription.h"
#include "VornDB/ViewModel/StudioPersistence.h"
#include "VornDB/ViewModel/StudioPlatform.h"
#include "VornDB/ViewModel/StudioWorker.h"
#include "VornDB/ViewModel/WorkspaceMode.h"
#include "VornDBCore/Models/DatabaseConnectionProfile.h"
#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/Models/QueryHistoryEntry.h"
#include "VornDBCore/Models/SavedSQLSnippet.h"
#include "VornDBCore/Models/VornDBSettings.h"
#include "VornDBCore/SSHTunnel/ActiveSSHTunnelInfo.h"
#include "VornDBCore/SSHTunnel/SSHTunnelManager.h"
#include "VornDBCore/Session/DatabaseSession.h"
#include "VornDBCore/SessionFactory/DatabaseSessionFactory.h"
#include "VornKit/Foundation/VornAppLogger.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorndb {

class ConnectionStore;
class RedisClient;

// Where the saved settings, connections, history, snippets and the program's defaults are first read: at
// once on the constructing thread, or on a worker, the studio showing the defaults and empty lists until
// they land.
enum class SettingsRead { now, onWorker };

// What every feature of the studio shares: the saved data, the log, toasts, the language, the open
// sessions and clients, and which connection is active. It lives on the GUI thread, as the features do.
//
// A request remembers the ticket it was made for; its outcome applies only while the ticket is current,
// so nothing an earlier connection still delivers reaches what is shown now.
class StudioContext : public QObject {
    Q_OBJECT

public:
    using Done = std::function<void()>;
    // Opens the SQL session of a profile; the factory's open unless a test gives its own.
    using SessionOpener = std::function<std::shared_ptr<DatabaseSession>(const DatabaseConnectionProfile &,
                                                                         const std::optional<std::string> &password,
                                                                         const DatabaseSessionFactory::OpenOptions &)>;

    static constexpr int errorToastMilliseconds = 5000;
    static constexpr int plainToastMilliseconds = 3200;

    // A session and the strand its calls queue on; none when its calls may overlap.
    struct SessionHandle {
        std::shared_ptr<DatabaseSession> session;
        std::shared_ptr<SerialStrand> strand;
    };
    struct RedisHandle {
        std::shared_ptr<RedisClient> client;
        std::shared_ptr<SerialStrand> strand;
    };
    // The active connection and its Redis client.
    struct ActiveRedis {
        DatabaseConnectionProfile profile;
        RedisHandle handle;
    };
    struct Ticket {
        UUID connectionID{};
        std::uint64_t generation = 0;
    };

    StudioContext(ConnectionStore &store, std::shared_ptr<SSHTunnelManager> tunnelManager, SettingsRead read,
                  QObject *parent);
    ~StudioContext() override;

    ConnectionStore &store() const { return store_; }
    vorn::VornAppLogger &logger() const { return logger_; }
    StudioPersistence &persistence() const { return *persistence_; }

    // Settings and language.
    const VornDBSettings &settings() const { return settings_; }
    void setSettings(const VornDBSettings &settings); // saved
    vorn::VornLanguage language() const { return language_; }
    void setLanguage(vorn::VornLanguage language); // saved
    // Whether the saved settings and connections have landed; `then` runs once they have (at once when
    // they have).
    bool settingsLoaded() const { return !shownBeforeLoad_; }
    void whenSettingsLoaded(std::function<void()> then);
    // The saved query history and snippets, read with the settings and handed once to `take` when they
    // have landed: the workbench keeps them.
    struct SavedLists {
        std::vector<QueryHistoryEntry> history;
        std::vector<SavedSQLSnippet> snippets;
    };
    void takeSavedLists(std::function<void(SavedLists)> take);
    std::string t(std::string_view en, std::string_view tr) const;
    // The failure's one sentence in the interface language; the raw words behind it are in describeFailure.
    std::string describe(const std::exception_ptr &error) const;
    FailureDescription describeFailure(const std::exception_ptr &error) const;

    // The window's workspace: data, structure, Redis and the others.
    WorkspaceMode workspaceMode() const { return workspaceMode_; }
    void setWorkspaceMode(WorkspaceMode mode);

    // Toast.
    const std::optional<std::string> &toastMessage() const { return toastMessage_; }
    bool toastIsError() const { return toastIsError_; }
    // The words of whatever failed, behind the toast's sentence; empty when there are none.
    const std::string &toastDetail() const { return toastDetail_; }
    void showToast(const std::string &message, bool isError, std::string detail = {});
    // Keeps the toast up while the user reads what it opened; released, it goes after its usual time.
    void holdToast(bool held);
    void showFailure(const std::exception_ptr &error);
    void showFailure(const FailureDescription &failure);

    // The desktop services of the window (panels, clipboard, URLs); none until the window sets them.
    void setPlatform(std::shared_ptr<StudioPlatform> platform) { platform_ = std::move(platform); }
    StudioPlatform *platform() const { return platform_.get(); }
    // Where a save panel for an export opens: the folder of the last file saved, else the home folder.
    // Kept across restarts, as the folder an open panel last chose a file in. Each looks at the folder on
    // disk: never on the GUI thread, where a slow mount would stall the window.
    std::filesystem::path exportFolder() const;
    void rememberExportFolder(const std::filesystem::path &savedFile);
    std::filesystem::path openFolder() const;
    void rememberOpenFolder(const std::filesystem::path &chosenFile);
    // The platform's panels, opened in the folder of their kind once a worker has looked at it; nothing
    // opens without a platform.
    enum class PanelFolder : std::uint8_t { open, exportTo };
    void openPanel(PanelFolder folder, StudioPlatform::OpenPanel panel, StudioPlatform::Chosen chosen);
    void savePanel(PanelFolder folder, StudioPlatform::SavePanel panel, StudioPlatform::Chosen chosen);

    // The saved connections and the active one.
    std::vector<DatabaseConnectionProfile> &profiles() { return profiles_; }
    const std::vector<DatabaseConnectionProfile> &profiles() const { return profiles_; }
    const std::optional<UUID> &activeConnectionID() const { return activeConnectionID_; }
    std::optional<DatabaseConnectionProfile> activeConnection() const;
    void setActiveConnectionID(std::optional<UUID> id) { activeConnectionID_ = std::move(id); }
    Ticket ticketFor(const DatabaseConnectionProfile &profile) const { return Ticket{profile.id, generation_}; }
    // A ticket for the active connection, or none.
    std::optional<Ticket> activeTicket() const;
    bool isCurrent(const Ticket &ticket) const;
    bool isLatest(const Ticket &ticket) const { return ticket.generation == generation_; }
    // Every request made before is outdated from now on: a connect or disconnect began.
    void outdateRequests() { ++generation_; }

    // Sessions, Redis clients and tunnels.
    SSHTunnelManager &tunnelManager() const { return *tunnelManager_; }
    const std::shared_ptr<SSHTunnelManager> &sharedTunnelManager() const { return tunnelManager_; }
    const std::vector<ActiveSSHTunnelInfo> &activeTunnels() const { return activeTunnels_; }
    void refreshActiveTunnels(); // announces a change with tunnelsChanged
    const std::shared_ptr<const DatabaseSessionFactory> &sessionFactory() const { return sessionFactory_; }
    void setCLIDriver(std::shared_ptr<const CLIProcessDatabaseDriver> driver);
    const SessionOpener &sessionOpener() const { return sessionOpener_; }
    void setSessionOpener(SessionOpener opener) { sessionOpener_ = std::move(opener); }

    bool hasSession(const UUID &profileID) const { return sessions_.contains(profileID); }
    // The active connection's SQL session, or none.
    const SessionHandle *activeSession() const;
    void addSession(const UUID &profileID, SessionHandle handle);
    void closeSession(const UUID &profileID); // after whatever is still queued for it
    void closeSessions();

    bool hasRedisClient(const UUID &profileID) const { return redisClients_.contains(profileID); }
    std::optional<ActiveRedis> activeRedis() const;
    void addRedisClient(const UUID &profileID, RedisHandle handle);
    void closeRedisClient(const UUID &profileID); // its socket closes at once
    void closeRedisClients();

    // Runs `work(session)` on the session and lands its outcome on the GUI thread; without a session the
    // outcome is a notConnected error.
    template <typename Work, typename Land> void runOnSession(const SessionHandle *handle, Work work, Land land);

    // Keyring writes run here, one after another in the order asked, so a delete never overtakes a later save.
    const std::shared_ptr<SerialStrand> &keyringWrites() const { return keyringWrites_; }

    // Saved files are written on a worker; each call hands over the current value of one of them.
    void persistConnections();
    void persistSettings();

signals:
    void settingsChanged(); // settings and language
    void workspaceModeChanged();
    void toastChanged();
    void tunnelsChanged();

private:
    template <typename Panel, typename Open>
    void openInFolder(PanelFolder folder, Panel panel, StudioPlatform::Chosen chosen, Open open);
    struct SavedFiles;
    void showSaveFailure(StudioPersistence::SavedFile file, const std::string &reason);
    void landSaved(SavedFiles saved);

    ConnectionStore &store_;
    vorn::VornAppLogger &logger_;
    VornDBSettings settings_;
    // The defaults shown while the saved settings are read: what differs from them then is a change the
    // user made meanwhile, kept over what was saved.
    std::optional<VornDBSettings> shownBeforeLoad_;
    std::vector<std::function<void()>> whenSettingsLoaded_;
    SavedLists savedLists_; // until the workbench takes them
    vorn::VornLanguage language_ = vorn::VornLanguage::en;
    WorkspaceMode workspaceMode_ = WorkspaceMode::data;

    std::optional<std::string> toastMessage_;
    bool toastIsError_ = false;
    std::string toastDetail_;
    QTimer toastTimer_;
    std::shared_ptr<StudioPlatform> platform_;

    std::vector<DatabaseConnectionProfile> profiles_;
    std::optional<UUID> activeConnectionID_;
    std::uint64_t generation_ = 0;

    std::shared_ptr<SSHTunnelManager> tunnelManager_;
    std::shared_ptr<const DatabaseSessionFactory> sessionFactory_;
    SessionOpener sessionOpener_;
    std::vector<ActiveSSHTunnelInfo> activeTunnels_;
    std::unordered_map<UUID, SessionHandle> sessions_;
    std::unordered_map<UUID, RedisHandle> redisClients_;
    std::shared_ptr<SerialStrand> keyringWrites_ = std::make_shared<SerialStrand>();

    std::unique_ptr<StudioPersistence> persistence_; // last, so its end still finds every other member
};

template <typename Work, typename Land>
void StudioContext::runOnSession(const SessionHandle *handle, Work work, Land land)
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
