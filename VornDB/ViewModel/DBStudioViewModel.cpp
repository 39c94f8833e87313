/*
 * Builds the studio's parts, joins them through small sets of callbacks, and runs flows that need
 * several of them. The callbacks capture this object and look a part up only when called, so a
 * part may reach one made after it. Signals are connected once the parts exist: a change of
 * connection then updates the workspace set and the workbench, and a missing password opens the
 * editor. The destructor takes the parts down by hand, callers before the parts they call. The
 * remaining methods choose the part for a request or save shared state.
 */
#include "VornDB/ViewModel/DBStudioViewModel.h"

namespace vorndb {

// The shorter constructors only fill in a tunnel manager or an immediate settings read; the wiring
// is all in the four-argument one.
DBStudioViewModel::DBStudioViewModel(ConnectionStore &store, QObject *parent)
    : DBStudioViewModel(store, std::make_shared<SSHTunnelManager>(), SettingsRead::now, parent)
{
}

DBStudioViewModel::DBStudioViewModel(ConnectionStore &store, std::shared_ptr<SSHTunnelManager> tunnelManager,
                                     QObject *parent)
    : DBStudioViewModel(store, std::move(tunnelManager), SettingsRead::now, parent)
{
}

DBStudioViewModel::DBStudioViewModel(ConnectionStore &store, SettingsRead read, QObject *parent)
    : DBStudioViewModel(store, std::make_shared<SSHTunnelManager>(), read, parent)
{
}

// The context is made in the initializer list because the parts below are handed a reference to
// it.
DBStudioViewModel::DBStudioViewModel(ConnectionStore &store, std::shared_ptr<SSHTunnelManager> tunnelManager,
                                     SettingsRead read, QObject *parent)
    : QObject(parent), context_(new StudioContext(store, std::move(tunnelManager), read, this))
{
    // Each part gets only the calls it makes on another; the lambdas run after every part is made.
    guard_ = new StudioSafetyGuard(*context_, this);
    // Shared by Redis and the workbench. Staged edits have their own variant, which passes through
    // the leave question first.
    const auto raiseSafetyConfirmation = [this](StudioSafetyGuard::HeldAction action) {
        guard_->raise(std::move(action));
    };
    redis_ = new StudioRedis(*context_, {.raiseSafetyConfirmation = raiseSafetyConfirmation}, this);
    // Given a reason for leaving, returns the callback a part will call, so one question object
    // serves both a change of table and a change of connection. leaveQuestion_ is still null here
    // and is read only when the inner lambda runs.
    const auto askBeforeLeaving = [this](StudioLeaveQuestion::Leaving leaving) {
        return [this, leaving](std::function<void()> leave, std::function<void()> stay) {
            leaveQuestion_->askBeforeLeaving(leaving, std::move(leave), std::move(stay));
        };
    };
    // Staged changes belong to the table they were made on, so a switch of table resets them.
    browser_ = new StudioTableBrowser(*context_,
                                      {.tableSwitched = [this] { stagedEdits_->reset(); },
                                       .askBeforeLeaving = askBeforeLeaving(StudioLeaveQuestion::Leaving::otherTable)},
                                      this);
    // The browser is passed as an object, not as a call, so it must exist before this part and be
    // deleted after it.
    stagedEdits_ =
        new StudioStagedEdits(*context_,
                              {.browser = *browser_,
                               .forgetRowCount = [this] { browser_->rowsWritten(); },
                               .reloadPage = [this](Done done) { browser_->loadCurrentTablePage(std::move(done)); },
                               // A commit an Apply of the leave question started goes on to leave once confirmed.
                               .raiseSafetyConfirmation =
                                   [this](StudioSafetyGuard::HeldAction action) {
                                       guard_->raise(leaveQuestion_->followCommit(std::move(action)));
                                   }},
                              this);
    // Closes a loop: the browser or the connections ask, this part looks at the staged edits, and
    // the answer discards or commits them before leaving goes on.
    leaveQuestion_ = new StudioLeaveQuestion(
        {.describeStaged =
             [this] {
                 // Counted when the question is asked: two updates and one insert give 2 edits, 1
                 // insert and 0 deletes. With no table selected the name is empty.
                 const StagedChangeSet &staged = stagedEdits_->stagedChanges();
                 return StudioLeaveQuestion::Question{.edits = staged.updates.size(),
                                                      .inserts = staged.inserts.size(),
                                                      .deletes = staged.deletes.size(),
                                                      .tableName = browser_->selectedTableName().value_or("")};
             },
         .hasStaged = [this] { return !stagedEdits_->stagedChanges().isEmpty(); },
         .discard = [this] { stagedEdits_->discardStagedChanges(); },
         .commit = [this](Done done) { stagedEdits_->requestCommitStagedChanges(std::move(done)); }},
        this);
    // The explicit return type on tableSchemas hands out the browser's list by reference; without
    // it the lambda would return a copy on each call.
    workbench_ = new StudioWorkbench(
        *context_,
        {.refreshSchema = [this](Done done) { browser_->refreshSchema(std::move(done)); },
         .forgetRowCount = [this] { browser_->rowsWritten(); },
         .runRedisLine =
             [this](const std::string &line, std::function<void(WorkerOutcome<QueryResult>)> land) {
                 redis_->executeCommandLine(line, std::move(land));
             },
         .raiseSafetyConfirmation = raiseSafetyConfirmation,
         .rateRedisLine =
             [this](const std::string &line, std::function<void(std::optional<StudioRedis::LineRating>)> landed) {
                 redis_->rateCommandLine(line, std::move(landed));
             },
         .tableSchemas = [this]() -> const std::vector<TableSchema> & { return browser_->allTableSchemas(); }},
        this);
    // Here the schema lambda returns its own copy of the list, unlike the workbench's. Generated
    // SQL goes back by tab id, not to whichever tab is active by then.
    ai_ = new StudioAI(
        *context_,
        {.tableSchemas = [this] { return browser_->allTableSchemas(); },
         .activeQueryTab = [this] { return workbench_->activeQueryTab(); },
         .putSQLIntoTab = [this](const UUID &tabID, const std::string &sql) { workbench_->putSQLIntoTab(tabID, sql); }},
        this);
    connections_ =
        new StudioConnections(*context_,
                              {.resetWorkspaces =
                                   [this] {
                                       // Clears the three parts that hold one connection's data,
                                       // the staged edits before the browser they refer to.
                                       stagedEdits_->reset();
                                       browser_->reset();
                                       redis_->resetWorkspace();
                                   },
                               .loadSchema = [this](Done done) { browser_->refreshSchema(std::move(done)); },
                               .loadRedisKeys = [this](Done done) { redis_->refreshRedisKeys(std::move(done)); },
                               .askBeforeLeaving = askBeforeLeaving(StudioLeaveQuestion::Leaving::otherConnection)},
                              this);
    // Made last: it calls the workbench and the connections, and no other part calls it.
    discovery_ = new StudioDiscovery(
        *context_,
        {.addQueryTab = [this](const std::optional<std::string> &title,
                               const std::string &sql) { workbench_->addQueryTab(title, sql); },
         .addConnection = [this](const DatabaseConnectionProfile &profile) { connections_->addConnection(profile); },
         .connect = [this](const DatabaseConnectionProfile &profile,
                           Done done) { connections_->connect(profile, std::move(done)); },
         .connectExistingFile = [this](const DatabaseConnectionProfile &profile,
                                       Done done) { connections_->connectOpening(profile, false, std::move(done)); }},
        this);
    // Must follow the creation of the parts: unlike the callbacks, connect uses the part pointers
    // at once.
    relaySignals();
    connections_->publishLiveActivityTile();
}

DBStudioViewModel::~DBStudioViewModel()
{
    // The parts reach each other through the calls wired here and share the context: the parts go first,
    // the later ones before those they call, and the context last.
    delete discovery_;
    // Deleting a child also removes it from its parent's list, so QObject's destructor does not
    // delete it again. Left to that destructor, the parts would outlive this object's own members.
    delete connections_;
    delete ai_;
    delete workbench_;
    delete leaveQuestion_;
    delete stagedEdits_;
    delete browser_;
    delete redis_;
    delete guard_;
    delete context_;
}

void DBStudioViewModel::relaySignals()
{
    // The set follows the active connection and its saved engine.
    QObject::connect(connections_, &StudioConnections::connectionStateChanged, this,
                     &DBStudioViewModel::announceWorkspaceSet);
    QObject::connect(connections_, &StudioConnections::connectionsChanged, this,
                     &DBStudioViewModel::announceWorkspaceSet);
    // Connected after announceWorkspaceSet on the same signal. Direct slots run in the order they
    // were connected, so the set is announced before the workbench follows the connection.
    QObject::connect(connections_, &StudioConnections::connectionStateChanged, workbench_,
                     &StudioWorkbench::followActiveConnection);
    QObject::connect(connections_, &StudioConnections::storedPasswordMissing, this,
                     &DBStudioViewModel::askForStoredPassword);
}

std::optional<WorkspaceSet> DBStudioViewModel::workspaceSet() const
{
    // Worked out from the active profile's engine on each call, so there is no stored copy to keep
    // in step.
    const auto active = context_->activeConnection();
    return active ? std::optional(workspaceSetFor(active->engine)) : std::nullopt;
}

void DBStudioViewModel::announceWorkspaceSet()
{
    // Only a real change is announced: going from no connection to one is a change, while moving
    // between two connections with the same set is not.
    if (const auto set = workspaceSet(); set != announcedWorkspaceSet_) {
        // Stored before the signal, so a slot that leads back here finds the sets equal and does
        // not announce again.
        announcedWorkspaceSet_ = set;
        emit workspaceSetChanged();
    }
}

void DBStudioViewModel::refreshActiveWorkspace(Done done)
{
    const auto active = context_->activeConnection();
    // The choice goes by a live Redis client, not by the engine. With no active connection, or no
    // such client, the browser takes the request; either way exactly one part receives done.
    if (active && context_->hasRedisClient(active->id)) {
        redis_->refreshRedisKeys(std::move(done));
    } else {
        browser_->refreshSchema(std::move(done));
    }
}

// The context keeps connections and settings, the workbench history and snippets; another kind of
// saved state needs its own call here.
void DBStudioViewModel::persistAll()
{
    context_->persistConnections();
    context_->persistSettings();
    workbench_->persistHistory();
    workbench_->persistSnippets();
}

void DBStudioViewModel::setHideDockIcon(bool hide)
{
    // Changes one value in a copy and sets the whole back, so the other settings keep their
    // values.
    VornDBSettings settings = context_->settings();
    settings.hideDockIcon = hide;
    context_->setSettings(settings);
    // Calling an empty std::function throws, and the hook may be unset. It runs after the setting
    // is handed over, so a handler is told last.
    if (onHideDockIconChanged) {
        onHideDockIconChanged(hide);
    }
}

} // namespace vorndb
