#include "VornKit/AI/VornAIModelCatalogStore.h"

#include "VornKit/Platform/MainThreadPoster.h"

#include <algorithm>

namespace vorn {

VornAIModelCatalogStore &VornAIModelCatalogStore::shared()
{
    static VornAIModelCatalogStore store(VornAIModelRegistry::shared());
    return store;
}

VornAIModelCatalogStore::VornAIModelCatalogStore(std::shared_ptr<VornAIModelRegistry> registry)
    : VornAIModelCatalogStore(std::move(registry), LocalServers{})
{
}

VornAIModelCatalogStore::VornAIModelCatalogStore(std::shared_ptr<VornAIModelRegistry> registry, LocalServers servers)
    : document_(VornAIModelRegistry::loadBundledFallback()), meta_{.etag = std::nullopt,
                                                                   .lastSyncedAt = std::nullopt,
                                                                   .lastCheckedAt = std::nullopt,
                                                                   .sourceUrl = VornAIModelRegistry::defaultCatalogURL,
                                                                   .catalogVersion = std::nullopt,
                                                                   .origin = VornAICatalogOrigin::bundled},
      registry_(std::move(registry)), servers_(std::move(servers))
{
}

VornAIModelCatalogStore::~VornAIModelCatalogStore()
{
    // Work the refresh posts after this finds the store gone; work it runs in place ends before. A
    // refresh the quit let go has its stop requested and touches the store no more once it returns.
    refresh_.requestStop();
    refresh_.wait();
    alive_.reset();
}

VornAIModelCatalogStore::ObserverToken VornAIModelCatalogStore::addObserver(Observer observer)
{
    const ObserverToken token = nextToken_++;
    observers_.emplace_back(token, std::move(observer));
    return token;
}

void VornAIModelCatalogStore::removeObserver(ObserverToken token)
{
    std::erase_if(observers_, [token](const auto &entry) { return entry.first == token; });
}

void VornAIModelCatalogStore::announce(Change change)
{
    // A copy, so an observer may add or remove observers.
    const auto observers = observers_;
    for (const auto &[token, observer] : observers) {
        observer(change);
    }
}

void VornAIModelCatalogStore::refresh(bool force, bool discoverLocal)
{
    if (isSyncing_) {
        return;
    }
    isSyncing_ = true;
    announce(Change::isSyncing);
    // The previous refresh has posted its last step, or runs it in place now and calls this from it.
    refresh_ = VornExecutor::shared().post(
        [this, force, discoverLocal](std::stop_token stop) { runRefresh(force, discoverLocal, std::move(stop)); });
    if (refresh_.wasDropped()) { // the program is quitting
        isSyncing_ = false;
        announce(Change::isSyncing);
    }
}

void VornAIModelCatalogStore::onMain(std::function<void(VornAIModelCatalogStore &)> apply)
{
    MainThreadPoster::post([weak = std::weak_ptr<Liveness>(alive_), this, apply = std::move(apply)] {
        if (weak.lock()) {
            apply(*this);
        }
    });
}

void VornAIModelCatalogStore::runRefresh(bool force, bool discoverLocal, std::stop_token stop)
{
    const auto publish = [this](VornAIModelCatalogDocument document, VornAIModelSyncMeta meta) {
        onMain([document = std::move(document), meta = std::move(meta)](VornAIModelCatalogStore &store) {
            store.document_ = document;
            store.announce(Change::document);
            store.meta_ = meta;
            store.announce(Change::meta);
        });
    };
    // The cached catalog shows before any network traffic.
    auto loaded = registry_->loadCurrent();
    publish(std::move(loaded.document), std::move(loaded.meta));
    auto synced = registry_->syncIfNeeded(force, stop);
    publish(std::move(synced.document), std::move(synced.meta));
    if (discoverLocal) {
        auto models = registry_->discoverLocalModels(servers_.ollamaBaseURL, servers_.lmStudioBaseURL, stop);
        onMain([models = std::move(models)](VornAIModelCatalogStore &store) {
            store.discoveredLocalModels_ = models;
            store.announce(Change::discoveredLocalModels);
        });
    }
    onMain([](VornAIModelCatalogStore &store) {
        store.isSyncing_ = false;
        store.announce(Change::isSyncing);
    });
}

} // namespace vorn
