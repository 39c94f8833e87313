#pragma once

#include "VornKit/AI/VornAIDiscoveredLocalModel.h"
#include "VornKit/AI/VornAIModelCatalogDocument.h"
#include "VornKit/AI/VornAIModelRegistry.h"
#include "VornKit/AI/VornAIModelSyncMeta.h"
#include "VornKit/Foundation/VornExecutor.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vorn {

// The interface's view of the model catalog: the document, its synchronisation state, the models of
// the local servers and whether a refresh runs. Lives on the program's main thread; the registry's
// blocking calls run on the program's executor (a quit stops them) and each result is published back
// through the main-thread poster.
class VornAIModelCatalogStore {
public:
    enum class Change : std::uint8_t { document, meta, discoveredLocalModels, isSyncing };
    // Called on the main thread after the value changed; every publication is announced, even of an
    // equal value.
    using Observer = std::function<void(Change)>;
    using ObserverToken = std::uint64_t;

    struct LocalServers {
        std::string ollamaBaseURL = "http://127.0.0.1:11434";
        std::string lmStudioBaseURL = "http://127.0.0.1:1234/v1";
    };

    // Over the shared registry, created on first use.
    static VornAIModelCatalogStore &shared();

    // Shows the shipped catalog with a bundled state; asks the registry nothing.
    explicit VornAIModelCatalogStore(std::shared_ptr<VornAIModelRegistry> registry);
    VornAIModelCatalogStore(std::shared_ptr<VornAIModelRegistry> registry, LocalServers servers);
    // Cancels a running refresh and waits for it.
    ~VornAIModelCatalogStore();
    VornAIModelCatalogStore(const VornAIModelCatalogStore &) = delete;
    VornAIModelCatalogStore &operator=(const VornAIModelCatalogStore &) = delete;

    const VornAIModelCatalogDocument &document() const { return document_; }
    const VornAIModelSyncMeta &meta() const { return meta_; }
    const std::vector<VornAIDiscoveredLocalModel> &discoveredLocalModels() const { return discoveredLocalModels_; }
    bool isSyncing() const { return isSyncing_; }
    const std::shared_ptr<VornAIModelRegistry> &registry() const { return registry_; }

    ObserverToken addObserver(Observer observer);
    void removeObserver(ObserverToken token);

    // Publishes the cached catalog, then the synchronised one, then (with `discoverLocal`) the local
    // models. A call while a refresh runs is dropped, wishes and all.
    void refresh(bool force, bool discoverLocal);

private:
    struct Liveness {};

    void runRefresh(bool force, bool discoverLocal, std::stop_token stop);
    // Runs `apply` on the main thread unless the store has gone by then.
    void onMain(std::function<void(VornAIModelCatalogStore &)> apply);
    void announce(Change change);

    VornAIModelCatalogDocument document_;
    VornAIModelSyncMeta meta_;
    std::vector<VornAIDiscoveredLocalModel> discoveredLocalModels_;
    bool isSyncing_ = false;
    std::shared_ptr<VornAIModelRegistry> registry_;
    LocalServers servers_;
    std::vector<std::pair<ObserverToken, Observer>> observers_;
    ObserverToken nextToken_ = 1;
    std::shared_ptr<Liveness> alive_ = std::make_shared<Liveness>();
    VornExecutor::Task refresh_;
};

} // namespace vorn
