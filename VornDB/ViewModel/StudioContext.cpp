/*
 * Holds the state the studio's parts share: settings, connection profiles, open SQL sessions and
 * Redis clients, the toast and the remembered folders. Start-up either reads the saved files at
 * once or shows defaults while a worker reads them; landSaved then merges both and runs the
 * callbacks queued meanwhile. Until that merge, changes stay in memory, because the persist
 * methods return early while shownBeforeLoad_ is set. Sessions and clients are kept by profile id,
 * and the active connection id selects the one in use. Tickets let a late result be checked
 * against the connection and generation it was asked for.
 */
#include "VornDB/ViewModel/StudioContext.h"

#include "VornDBCore/ClientPrograms/CLIProcessDatabaseDriver.h"
#include "VornDBCore/RedisRESPDriver/RedisClient.h"
#include "VornDBCore/Store/ConnectionStore.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/Platform/IOProbe.h"
#include "VornKit/Platform/UserDefaults.h"

#include <QDir>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

namespace vorndb {

// What a worker read at start-up: the studio's record, the interface language the defaults hold, and the
// saved lists.
struct StudioContext::SavedFiles {
    VornDBSettings settings;
    // When true, landSaved puts `current` in place of the language stored in the settings.
    bool followsSystem = true;
    vorn::VornLanguage current = vorn::VornLanguage::en;
    std::vector<DatabaseConnectionProfile> profiles;
    SavedLists lists;
};

// The session factory is built from the member tunnelManager_, not the parameter, which has been
// moved from by then; the member therefore has to be declared before sessionFactory_.
StudioContext::StudioContext(ConnectionStore &store, std::shared_ptr<SSHTunnelManager> tunnelManager, SettingsRead read,
                             QObject *parent)
    : QObject(parent), store_(store), logger_(vorn::VornAppLogger::shared("VornDB")),
      tunnelManager_(std::move(tunnelManager)), sessionFactory_(std::make_shared<DatabaseSessionFactory>(
                                                    std::make_shared<CLIProcessDatabaseDriver>(), tunnelManager_))
{
    if (read == SettingsRead::onWorker) {
        // Nothing is read here: the defaults answer as over an empty file until the worker has read it.
        vorn::UserDefaults::standard().deferLoad();
        settings_ = VornDBSettings::defaults();
        // This copy has two uses: it is the baseline landSaved compares against to find what the
        // user changed, and its presence marks the saved files as not yet landed.
        shownBeforeLoad_ = settings_;
    } else {
        VornDBSettings loaded = store_.loadSettings();
        // While the interface follows the system, the language in the settings file may be out of
        // date, so the current one replaces it.
        if (vorn::VornLanguage::isFollowingSystem()) {
            loaded.language = vorn::VornLanguage::current();
        }
        settings_ = loaded;
        profiles_ = store_.loadConnections();
        savedLists_ = {store_.loadHistory(), store_.loadSnippets()};
    }
    language_ = settings_.language;
    persistence_ = std::make_unique<StudioPersistence>(
        store_, logger_, this, [this](auto file, const std::string &reason) { showSaveFailure(file, reason); });

    toastTimer_.setSingleShot(true);
    toastTimer_.setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5 % early
    QObject::connect(&toastTimer_, &QTimer::timeout, this, [this] {
        toastMessage_.reset();
        emit toastChanged();
    });

    if (read == SettingsRead::onWorker) {
        // Started last, since landSaved may write through persistence_. The worker gets the
        // store's address, so the store has to outlive the read.
        runOnWorker(
            this, nullptr,
            [store = &store_] {
                // The defaults must be loaded before the language is asked for. The braces below
                // evaluate left to right, so the reads happen in the order written.
                vorn::UserDefaults::standard().load();
                return SavedFiles{store->loadSettings(),
                                  vorn::VornLanguage::isFollowingSystem(),
                                  vorn::VornLanguage::current(),
                                  store->loadConnections(),
                                  {store->loadHistory(), store->loadSnippets()}};
            },
            [this](WorkerOutcome<SavedFiles> outcome) {
                // The store reads any failure as the defaults; a throw here is only a bad allocation.
                landSaved(outcome.succeeded() ? std::move(*outcome.value)
                                              : SavedFiles{*shownBeforeLoad_, true, settings_.language, {}, {}});
            });
    }
}

// Merges what the worker read into what has been on screen since start-up. Order matters: the
// merge needs shownBeforeLoad_, the persist calls need it gone, and the waiting callbacks need the
// final state.
void StudioContext::landSaved(SavedFiles saved)
{
    if (saved.followsSystem) {
        saved.settings.language = saved.current;
    }
    // Field by field: what the user changed while the file was read wins, the rest is what was saved.
    const nlohmann::json shown = *shownBeforeLoad_;
    const nlohmann::json now = settings_;
    nlohmann::json merged = saved.settings;
    bool changedMeanwhile = false;
    // A three-way merge. With shown {a:1, b:2}, now {a:1, b:5} and saved {a:7, b:8}, only b
    // differs from what was shown, so the result is {a:7, b:5}. A field changed and then set back
    // to its first value counts as unchanged, and the saved value wins.
    for (const auto &[key, value] : now.items()) {
        if (!shown.contains(key) || shown.at(key) != value) {
            merged[key] = value;
            changedMeanwhile = true;
        }
    }
    // Connections added meanwhile stand first, as an addition does; the saved ones follow.
    const bool connectionsChangedMeanwhile = !profiles_.empty();
    // On an equal id the profile in memory wins: [C, A2] in memory and [A, B] saved, with A2 an
    // edited A, give [C, A2, B]. The flag above is taken before this loop because afterwards the
    // list also holds the saved profiles.
    for (auto &profile : saved.profiles) {
        if (std::none_of(profiles_.begin(), profiles_.end(), [&](const auto &kept) { return kept.id == profile.id; })) {
            profiles_.push_back(std::move(profile));
        }
    }
    savedLists_ = std::move(saved.lists);
    // Has to come before the persist calls below, which do nothing while this is set.
    shownBeforeLoad_.reset();
    settings_ = merged.get<VornDBSettings>();
    language_ = settings_.language;
    if (changedMeanwhile) {
        persistSettings();
    }
    if (connectionsChangedMeanwhile) {
        persistConnections();
    }
    emit settingsChanged();
    // The queue is moved out first, so a callback that touches whenSettingsLoaded_ cannot disturb
    // this loop.
    for (auto &then : std::exchange(whenSettingsLoaded_, {})) {
        then();
    }
}

// Runs `then` at once when the settings are already there, before this call returns; otherwise
// landSaved runs it, in the order queued. Callers must cope with both.
void StudioContext::whenSettingsLoaded(std::function<void()> then)
{
    if (settingsLoaded()) {
        then();
    } else {
        whenSettingsLoaded_.push_back(std::move(then));
    }
}

// Hands the history and snippets over by moving them out, so a second taker gets empty lists.
void StudioContext::takeSavedLists(std::function<void(SavedLists)> take)
{
    whenSettingsLoaded([this, take = std::move(take)] { take(std::exchange(savedLists_, {})); });
}

StudioContext::~StudioContext() = default;

// Before the saved settings have landed this changes memory alone; landSaved then finds the
// changed fields and has them written.
void StudioContext::setSettings(const VornDBSettings &settings)
{
    settings_ = settings;
    persistSettings();
    emit settingsChanged();
}

// Keeps three places in step: the language t() and describeFailure use, the settings field that is
// saved, and the current language of the shared library.
void StudioContext::setLanguage(vorn::VornLanguage language)
{
    language_ = language;
    settings_.language = language;
    vorn::VornLanguage::setCurrent(language);
    persistSettings();
    emit settingsChanged();
}

std::string StudioContext::t(std::string_view en, std::string_view tr) const
{
    return vorn::vornText(en, tr, std::nullopt, language_);
}

std::string StudioContext::describe(const std::exception_ptr &error) const
{
    return describeFailure(error).summary;
}

FailureDescription StudioContext::describeFailure(const std::exception_ptr &error) const
{
    return FailureDescription::of(error, language_);
}

void StudioContext::setWorkspaceMode(WorkspaceMode mode)
{
    workspaceMode_ = mode;
    emit workspaceModeChanged();
}

// There is one toast at a time: a new message replaces the text, the error flag and the detail of
// the last one.
void StudioContext::showToast(const std::string &message, bool isError, std::string detail)
{
    toastMessage_ = message;
    toastIsError_ = isError;
    toastDetail_ = std::move(detail);
    // Restarting the one timer is the cancel of the previous toast's clear.
    toastTimer_.start(isError ? errorToastMilliseconds : plainToastMilliseconds);
    emit toastChanged();
}

void StudioContext::holdToast(bool held)
{
    // Without a message there is nothing to clear, so the timer must not be started.
    if (!toastMessage_) {
        return;
    }
    if (held) {
        toastTimer_.stop();
    } else {
        // Releasing gives the toast its full time again, not what was left when it was held.
        toastTimer_.start(toastIsError_ ? errorToastMilliseconds : plainToastMilliseconds);
    }
}

void StudioContext::showFailure(const std::exception_ptr &error)
{
    showFailure(describeFailure(error));
}

void StudioContext::showFailure(const FailureDescription &failure)
{
    showToast(failure.summary, true, failure.detail);
}

std::optional<DatabaseConnectionProfile> StudioContext::activeConnection() const
{
    if (!activeConnectionID_) {
        return std::nullopt;
    }
    const auto found = std::find_if(profiles_.begin(), profiles_.end(),
                                    [&](const auto &profile) { return profile.id == *activeConnectionID_; });
    return found == profiles_.end() ? std::nullopt : std::optional(*found);
}

// Empty also when the active id no longer matches a listed profile, since activeConnection looks
// the id up in profiles_.
std::optional<StudioContext::Ticket> StudioContext::activeTicket() const
{
    const auto profile = activeConnection();
    return profile ? std::optional(ticketFor(*profile)) : std::nullopt;
}

// The id alone is not enough: once generation_ has moved on, a ticket taken earlier for the same
// profile no longer matches, and its result can be dropped.
bool StudioContext::isCurrent(const Ticket &ticket) const
{
    return activeConnectionID_ == ticket.connectionID && generation_ == ticket.generation;
}

void StudioContext::refreshActiveTunnels()
{
    auto tunnels = tunnelManager_->activeTunnels();
    // The signal is sent on a real change, so this can be called often without redrawing
    // listeners.
    if (tunnels != activeTunnels_) {
        activeTunnels_ = std::move(tunnels);
        emit tunnelsChanged();
    }
}

void StudioContext::setCLIDriver(std::shared_ptr<const CLIProcessDatabaseDriver> driver)
{
    // The driver is fixed when a factory is built, so changing it means a new factory; the tunnel
    // manager is carried over.
    sessionFactory_ = std::make_shared<DatabaseSessionFactory>(std::move(driver), tunnelManager_);
}

// The pointer leads into sessions_ and is good until that entry is closed or replaced. Copy the
// handle to keep it across such a call.
const StudioContext::SessionHandle *StudioContext::activeSession() const
{
    if (!activeConnectionID_) {
        return nullptr;
    }
    const auto found = sessions_.find(*activeConnectionID_);
    return found == sessions_.end() ? nullptr : &found->second;
}

void StudioContext::addSession(const UUID &profileID, SessionHandle handle)
{
    // Assigning over an old entry would drop its handle without calling close().
    closeSession(profileID);
    sessions_[profileID] = std::move(handle);
}

void StudioContext::closeSession(const UUID &profileID)
{
    const auto found = sessions_.find(profileID);
    if (found == sessions_.end()) {
        return;
    }
    // A session whose calls overlap closes at once.
    auto session = found->second.session;
    // With a strand, the close is queued behind the calls already posted there, so it does not cut
    // into one that runs. The lambda keeps its own copy of the session because the entry is erased
    // below, perhaps before the strand gets to it.
    if (found->second.strand) {
        found->second.strand->post([session] { session->close(); });
    } else {
        session->close();
    }
    // closeSessions passes a reference to this entry's own key, so profileID must not be read
    // after the erase.
    sessions_.erase(found);
}

void StudioContext::closeSessions()
{
    // Each pass erases the first entry, which would break a range-based loop over the map.
    while (!sessions_.empty()) {
        closeSession(sessions_.begin()->first);
    }
}

std::optional<StudioContext::ActiveRedis> StudioContext::activeRedis() const
{
    const auto profile = activeConnection();
    if (!profile) {
        return std::nullopt;
    }
    const auto found = redisClients_.find(profile->id);
    if (found == redisClients_.end()) {
        return std::nullopt;
    }
    return ActiveRedis{*profile, found->second};
}

void StudioContext::addRedisClient(const UUID &profileID, RedisHandle handle)
{
    closeRedisClient(profileID);
    redisClients_[profileID] = std::move(handle);
}

// A call waiting on the network ends without waiting for its time-out.
void StudioContext::closeRedisClient(const UUID &profileID)
{
    if (const auto found = redisClients_.find(profileID); found != redisClients_.end()) {
        found->second.client->disconnect();
        redisClients_.erase(found);
    }
}

void StudioContext::closeRedisClients()
{
    // Disconnects without erasing, so the iteration stays valid; the map is emptied afterwards.
    for (const auto &entry : redisClients_) {
        entry.second.client->disconnect();
    }
    redisClients_.clear();
}

void StudioContext::persistConnections()
{
    if (shownBeforeLoad_) {
        return; // written once the saved connections have landed, so they are not replaced
    }
    persistence_->connectionsChanged(profiles_);
}

void StudioContext::persistSettings()
{
    if (shownBeforeLoad_) {
        return; // written once the saved settings have landed, so they are not replaced
    }
    persistence_->settingsChanged(settings_);
}

void StudioContext::showSaveFailure(StudioPersistence::SavedFile file, const std::string &reason)
{
    using File = StudioPersistence::SavedFile;
    // Picks the file's name in English and Turkish. For the settings and the reason "disk full"
    // the toast reads "Could not save the settings: disk full" or "Ayarlar kaydedilemedi: disk
    // full". Snippets leave the switch and take the return after it.
    const auto [en, tr] = [&]() -> std::pair<std::string_view, std::string_view> {
        switch (file) {
        case File::connections: return {"the connections", "Bağlantılar"};
        case File::settings: return {"the settings", "Ayarlar"};
        case File::history: return {"the query history", "Sorgu geçmişi"};
        case File::snippets: break;
        }
        return {"the snippets", "Şablonlar"};
    }();
    showToast(t("Could not save " + std::string(en) + ": " + reason, std::string(tr) + " kaydedilemedi: " + reason),
              true);
}

namespace {

constexpr const char *exportFolderKey = "com.halvanon.vorndb.lastExportFolder";
constexpr const char *openFolderKey = "com.halvanon.vorndb.lastOpenFolder";

// Never the working directory the program happened to start in, nor a folder that has since gone.
std::filesystem::path checkedFolder(const std::optional<std::string> &folder)
{
    if (folder && !folder->empty()) {
        vorn::IOProbe::report(vorn::IOProbe::Kind::fileScan, *folder);
        std::error_code error;
        // The overload with an error code does not throw: a missing or unreadable path gives false
        // and the home folder is used.
        if (std::filesystem::is_directory(*folder, error)) {
            return *folder;
        }
    }
    return QDir::homePath().toStdString();
}

void rememberFolderOf(const char *key, const std::filesystem::path &file)
{
    // For "/home/u/a.sql" this keeps "/home/u". A bare "a.sql" has no parent, so the folder
    // remembered before stays.
    if (file.has_parent_path()) {
        vorn::UserDefaults::standard().set(key, file.parent_path().string());
    }
}

} // namespace

// Checks the folder on the calling thread; openInFolder does the same check on a worker.
std::filesystem::path StudioContext::exportFolder() const
{
    return checkedFolder(vorn::UserDefaults::standard().string(exportFolderKey));
}

void StudioContext::rememberExportFolder(const std::filesystem::path &savedFile)
{
    rememberFolderOf(exportFolderKey, savedFile);
}

std::filesystem::path StudioContext::openFolder() const
{
    return checkedFolder(vorn::UserDefaults::standard().string(openFolderKey));
}

void StudioContext::rememberOpenFolder(const std::filesystem::path &chosenFile)
{
    rememberFolderOf(openFolderKey, chosenFile);
}

// Shared path of openPanel and savePanel: finds the start folder on a worker, then calls the
// platform method given as `open` with the panel and `chosen`.
template <typename Panel, typename Open>
void StudioContext::openInFolder(PanelFolder folder, Panel panel, StudioPlatform::Chosen chosen, Open open)
{
    if (platform_ == nullptr) {
        return;
    }
    // The remembered value is read here, and just the disk check goes to the worker, where a slow
    // drive does not hold up the interface.
    auto remembered =
        vorn::UserDefaults::standard().string(folder == PanelFolder::open ? openFolderKey : exportFolderKey);
    runOnWorker(
        this, nullptr, [remembered = std::move(remembered)] { return checkedFolder(remembered); },
        [this, panel = std::move(panel), chosen = std::move(chosen),
         open](WorkerOutcome<std::filesystem::path> found) mutable {
            // Asked again because the platform may have gone while the worker ran.
            if (platform_ == nullptr) {
                return;
            }
            panel.folder = found.succeeded() ? *found.value : std::filesystem::path(QDir::homePath().toStdString());
            (platform_.get()->*open)(panel, std::move(chosen));
        });
}

void StudioContext::openPanel(PanelFolder folder, StudioPlatform::OpenPanel panel, StudioPlatform::Chosen chosen)
{
    openInFolder(folder, std::move(panel), std::move(chosen), &StudioPlatform::openPanel);
}

void StudioContext::savePanel(PanelFolder folder, StudioPlatform::SavePanel panel, StudioPlatform::Chosen chosen)
{
    openInFolder(folder, std::move(panel), std::move(chosen), &StudioPlatform::savePanel);
}

} // namespace vorndb
