#include "VornDB/ViewModel/DBStudioViewModel.h"

namespace vorndb {

DBStudioViewModel::DBStudioViewModel(ConnectionStore &store, QObject *parent)
    : DBStudioViewModel(store, std::make_shared<SSHTunnelManager>(), parent)
{
}

DBStudioViewModel::DBStudioViewModel(ConnectionStore &store, std::shared_ptr<SSHTunnelManager> tunnelManager,
                                     QObject *parent)
    : QObject(parent), context_(new StudioContext(store, std::move(tunnelManager), this)),
      connections_(new StudioConnections(*context_, this)), browser_(new StudioTableBrowser(*context_, this)),
      stagedEdits_(new StudioStagedEdits(*context_, this)), workbench_(new StudioWorkbench(*context_, this)),
      redis_(new StudioRedis(*context_, this)), discovery_(new StudioDiscovery(*context_, this)),
      ai_(new StudioAI(*context_, this))
{
    context_->attach(*connections_, *browser_, *stagedEdits_, *workbench_, *redis_, *discovery_, *ai_);
    relaySignals();
    publishLiveActivityTile();
}

DBStudioViewModel::~DBStudioViewModel()
{
    // The parts reach each other through the context: they go first, the context last.
    delete ai_;
    delete discovery_;
    delete redis_;
    delete workbench_;
    delete stagedEdits_;
    delete browser_;
    delete connections_;
    delete context_;
}

void DBStudioViewModel::relaySignals()
{
    const auto relay = [this](auto *part, auto partSignal, auto ownSignal) {
        QObject::connect(part, partSignal, this, ownSignal);
    };
    relay(context_, &StudioContext::settingsChanged, &DBStudioViewModel::settingsChanged);
    relay(context_, &StudioContext::workspaceModeChanged, &DBStudioViewModel::workspaceModeChanged);
    relay(context_, &StudioContext::toastChanged, &DBStudioViewModel::toastChanged);
    relay(connections_, &StudioConnections::connectionsChanged, &DBStudioViewModel::connectionsChanged);
    relay(connections_, &StudioConnections::connectionStateChanged, &DBStudioViewModel::connectionStateChanged);
    relay(browser_, &StudioTableBrowser::schemaChanged, &DBStudioViewModel::schemaChanged);
    relay(browser_, &StudioTableBrowser::tableBrowserChanged, &DBStudioViewModel::tableBrowserChanged);
    relay(browser_, &StudioTableBrowser::schemaSearchQueryChanged, &DBStudioViewModel::schemaSearchQueryChanged);
    relay(browser_, &StudioTableBrowser::tableWhereFilterChanged, &DBStudioViewModel::tableWhereFilterChanged);
    relay(stagedEdits_, &StudioStagedEdits::stagedChangesChanged, &DBStudioViewModel::stagedChangesChanged);
    relay(stagedEdits_, &StudioStagedEdits::selectedCellChanged, &DBStudioViewModel::selectedCellChanged);
    relay(workbench_, &StudioWorkbench::queryTabsChanged, &DBStudioViewModel::queryTabsChanged);
    relay(workbench_, &StudioWorkbench::queryTabSQLChanged, &DBStudioViewModel::queryTabSQLChanged);
    relay(workbench_, &StudioWorkbench::pendingSafetyConfirmationChanged,
          &DBStudioViewModel::pendingSafetyConfirmationChanged);
    relay(workbench_, &StudioWorkbench::historyChanged, &DBStudioViewModel::historyChanged);
    relay(workbench_, &StudioWorkbench::snippetsChanged, &DBStudioViewModel::snippetsChanged);
    relay(redis_, &StudioRedis::redisChanged, &DBStudioViewModel::redisChanged);
    relay(redis_, &StudioRedis::redisInputChanged, &DBStudioViewModel::redisInputChanged);
    relay(discovery_, &StudioDiscovery::discoveryChanged, &DBStudioViewModel::discoveryChanged);
    relay(ai_, &StudioAI::aiChanged, &DBStudioViewModel::aiChanged);
    relay(ai_, &StudioAI::aiPromptTextChanged, &DBStudioViewModel::aiPromptTextChanged);
}

void DBStudioViewModel::persistAll()
{
    context_->persistConnections();
    context_->persistSettings();
    workbench_->persistHistory();
    workbench_->persistSnippets();
}

void DBStudioViewModel::setHideDockIcon(bool hide)
{
    VornDBSettings settings = context_->settings();
    settings.hideDockIcon = hide;
    context_->setSettings(settings);
    if (onHideDockIconChanged) {
        onHideDockIconChanged(hide);
    }
}

} // namespace vorndb
