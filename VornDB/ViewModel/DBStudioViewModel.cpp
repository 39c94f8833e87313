#include "VornDB/ViewModel/DBStudioViewModel.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/Store/ConnectionStore.h"
#include "VornKit/Foundation/UnicodeText.h"
#include "VornKit/Foundation/VornText.h"
#include "VornKit/Suite/VornSuiteTelemetryBus.h"

#include <QString>

#include <algorithm>
#include <unistd.h>

namespace vorndb {

DBStudioViewModel::DBStudioViewModel(ConnectionStore &store, QObject *parent)
    : DBStudioViewModel(store, std::make_shared<SSHTunnelManager>(), parent)
{
}

DBStudioViewModel::DBStudioViewModel(ConnectionStore &store, std::shared_ptr<SSHTunnelManager> tunnelManager,
                                     QObject *parent)
    : QObject(parent), store_(store), logger_(vorn::VornAppLogger::shared("VornDB")),
      tunnelManager_(std::move(tunnelManager)), sessionFactory_(std::make_shared<DatabaseSessionFactory>(
                                                    std::make_shared<CLIProcessDatabaseDriver>(), tunnelManager_))
{
    VornDBSettings loaded = store_.loadSettings();
    if (vorn::VornLanguage::isFollowingSystem()) {
        loaded.language = vorn::VornLanguage::current();
    }
    settings_ = loaded;
    language_ = settings_.language;
    tablePageSize_ = settings_.defaultPageSize;

    SQLQueryTab first;
    first.title = "Query 1";
    activeQueryTabID_ = first.id;
    queryTabs_.push_back(std::move(first));

    connections_ = store_.loadConnections();
    history_ = store_.loadHistory();
    snippets_ = store_.loadSnippets();
    persistence_ = std::make_unique<StudioPersistence>(
        store_, logger_, this, [this](auto file, const std::string &reason) { showSaveFailure(file, reason); });
    driverStatuses_ = discoveryService_.detectInstalledDrivers();
    sshHostSuggestions_ = discoveryService_.loadLocalSSHConfigHosts();

    toastTimer_.setSingleShot(true);
    toastTimer_.setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5 % early
    QObject::connect(&toastTimer_, &QTimer::timeout, this, [this] {
        toastMessage_.reset();
        emit toastChanged();
    });

    publishLiveActivityTile();
}

DBStudioViewModel::~DBStudioViewModel() = default;

std::optional<DatabaseConnectionProfile> DBStudioViewModel::activeConnection() const
{
    if (!activeConnectionID_) {
        return std::nullopt;
    }
    const auto found = std::find_if(connections_.begin(), connections_.end(),
                                    [&](const auto &profile) { return profile.id == *activeConnectionID_; });
    return found == connections_.end() ? std::nullopt : std::optional(*found);
}

std::optional<ActiveSSHTunnelInfo> DBStudioViewModel::activeTunnelForCurrentConnection() const
{
    if (!activeConnectionID_) {
        return std::nullopt;
    }
    const auto found = std::find_if(activeTunnels_.begin(), activeTunnels_.end(),
                                    [&](const auto &tunnel) { return tunnel.connectionID == *activeConnectionID_; });
    return found == activeTunnels_.end() ? std::nullopt : std::optional(*found);
}

std::vector<SchemaObject> DBStudioViewModel::filteredSchemaObjects() const
{
    const QString filter = QString::fromStdString(schemaSearchQuery_).trimmed();
    if (filter.isEmpty()) {
        return schemaObjects_;
    }
    std::vector<SchemaObject> matching;
    for (const auto &object : schemaObjects_) {
        if (QString::fromStdString(object.name).contains(filter, Qt::CaseInsensitive)) {
            matching.push_back(object);
        }
    }
    return matching;
}

std::optional<std::size_t> DBStudioViewModel::activeQueryTabIndex() const
{
    for (std::size_t index = 0; index < queryTabs_.size(); ++index) {
        if (queryTabs_[index].id == activeQueryTabID_) {
            return index;
        }
    }
    return std::nullopt;
}

std::optional<SQLQueryTab> DBStudioViewModel::activeQueryTab() const
{
    const auto index = activeQueryTabIndex();
    return index ? std::optional(queryTabs_[*index]) : std::nullopt;
}

void DBStudioViewModel::setSchemaSearchQuery(std::string text)
{
    schemaSearchQuery_ = std::move(text);
    emit schemaSearchQueryChanged();
}

void DBStudioViewModel::setTableWhereFilter(std::string text)
{
    tableWhereFilter_ = std::move(text);
    emit tableWhereFilterChanged();
}

void DBStudioViewModel::setTablePageSize(std::int64_t size)
{
    tablePageSize_ = size;
    settings_.defaultPageSize = size;
    persistSettings();
    emit settingsChanged();
    emit tableBrowserChanged();
}

void DBStudioViewModel::setWorkspaceMode(WorkspaceMode mode)
{
    workspaceMode_ = mode;
    emit workspaceModeChanged();
}

void DBStudioViewModel::setActiveQueryTabID(const UUID &id)
{
    if (tab(id) != nullptr) {
        activeQueryTabID_ = id;
        emit queryTabsChanged();
    }
}

void DBStudioViewModel::setQueryTabSQL(const UUID &id, std::string sql)
{
    if (SQLQueryTab *target = tab(id)) {
        target->sql = std::move(sql);
        emit queryTabSQLChanged(id);
    }
}

void DBStudioViewModel::setSelectedCell(std::optional<SelectedCellContext> cell)
{
    selectedCell_ = std::move(cell);
    emit selectedCellChanged();
}

void DBStudioViewModel::setSettings(const VornDBSettings &settings)
{
    settings_ = settings;
    persistSettings();
    emit settingsChanged();
}

void DBStudioViewModel::discardStagedChanges()
{
    stagedChanges_.clear();
    emit stagedChangesChanged();
}

void DBStudioViewModel::cancelPendingSafetyConfirmation()
{
    pendingSafetyConfirmation_.reset();
    emit pendingSafetyConfirmationChanged();
}

void DBStudioViewModel::persistAll()
{
    persistConnections();
    persistSettings();
    persistHistory();
    persistSnippets();
}

void DBStudioViewModel::persistConnections()
{
    persistence_->connectionsChanged(connections_);
}

void DBStudioViewModel::persistSettings()
{
    persistence_->settingsChanged(settings_);
}

void DBStudioViewModel::persistHistory()
{
    const auto newest = history_.begin() + static_cast<std::ptrdiff_t>(std::min(history_.size(), savedHistoryLimit));
    persistence_->historyChanged(std::vector<QueryHistoryEntry>(history_.begin(), newest));
}

void DBStudioViewModel::persistSnippets()
{
    persistence_->snippetsChanged(snippets_);
}

void DBStudioViewModel::showSaveFailure(StudioPersistence::SavedFile file, const std::string &reason)
{
    using File = StudioPersistence::SavedFile;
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

void DBStudioViewModel::showToast(const std::string &message, bool isError)
{
    toastMessage_ = message;
    toastIsError_ = isError;
    // Restarting the one timer is the cancel of the previous toast's clear.
    toastTimer_.start(isError ? errorToastMilliseconds : plainToastMilliseconds);
    emit toastChanged();
}

void DBStudioViewModel::publishLiveActivityTile()
{
    refreshActiveTunnels(); // a tunnel may have ended on its own since the last action
    const auto active = activeConnection();
    vorn::VornLiveActivityTile tile;
    tile.app = vorn::VornSuiteApp::vornDB;
    tile.timestamp = std::chrono::system_clock::now();
    tile.senderPID = ::getpid();
    tile.titleEN = "VornDB Studio";
    tile.titleTR = "VornDB Stüdyo";
    tile.primaryMetric = active ? active->name : t("Idle", "Hazır");
    tile.secondaryMetric = activeTunnels_.empty() ? std::to_string(connections_.size()) + " DBs"
                                                  : std::to_string(activeTunnels_.size()) + " SSH";
    tile.tone = vorn::VornLiveActivityTile::Tone::neutral;
    if (active) {
        switch (active->environment) {
        case EnvironmentTag::local: tile.tone = vorn::VornLiveActivityTile::Tone::success; break;
        case EnvironmentTag::staging: tile.tone = vorn::VornLiveActivityTile::Tone::active; break;
        case EnvironmentTag::production: tile.tone = vorn::VornLiveActivityTile::Tone::warning; break;
        }
    }
    tile.priority = active ? 55 : 20;
    vorn::VornSuiteTelemetryBus::shared().publishLiveTile(tile, false);
}

void DBStudioViewModel::setLanguage(vorn::VornLanguage language)
{
    language_ = language;
    settings_.language = language;
    vorn::VornLanguage::setCurrent(language);
    persistSettings();
    emit settingsChanged();
}

void DBStudioViewModel::setHideDockIcon(bool hide)
{
    settings_.hideDockIcon = hide;
    persistSettings();
    emit settingsChanged();
    if (onHideDockIconChanged) {
        onHideDockIconChanged(hide);
    }
}

std::string DBStudioViewModel::t(std::string_view en, std::string_view tr) const
{
    return vorn::vornText(en, tr, std::nullopt, language_);
}

DBStudioViewModel::Ticket DBStudioViewModel::ticketFor(const DatabaseConnectionProfile &profile) const
{
    return Ticket{profile.id, generation_};
}

bool DBStudioViewModel::isCurrent(const Ticket &ticket) const
{
    return activeConnectionID_ == ticket.connectionID && generation_ == ticket.generation;
}

std::string DBStudioViewModel::describe(const std::exception_ptr &error) const
{
    try {
        std::rethrow_exception(error);
    } catch (const DatabaseDriverError &driverError) {
        return driverError.errorDescription(language_);
    } catch (const std::exception &other) {
        return other.what();
    } catch (...) {
        return t("Unknown error", "Bilinmeyen hata");
    }
}

void DBStudioViewModel::setTabs(std::vector<SQLQueryTab> tabs)
{
    queryTabs_ = std::move(tabs);
    emit queryTabsChanged();
}

SQLQueryTab *DBStudioViewModel::tab(const UUID &id)
{
    const auto found = std::find_if(queryTabs_.begin(), queryTabs_.end(), [&](const auto &t) { return t.id == id; });
    return found == queryTabs_.end() ? nullptr : &*found;
}

} // namespace vorndb
