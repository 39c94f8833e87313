#pragma once

#include "VornKit/AI/VornAIDiscoveredLocalModel.h"
#include "VornKit/AI/VornAIModelCatalogDocument.h"
#include "VornKit/AI/VornAIModelSyncMeta.h"
#include "VornKit/Platform/HttpRequest.h"
#include "VornKit/Platform/HttpResponse.h"
#include "VornKit/Platform/HttpSession.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// The one owner of the model catalog's cache files and network traffic: picks the catalog URL,
// keeps "models.json" and "sync-meta.json", brings the cached catalog up to date, falls back to the
// shipped copy or a built-in empty document, and lists the models of local Ollama and LM Studio
// servers. Calls block (run them on a worker) and never fail; the state is guarded, and requests
// run outside the lock.
class VornAIModelRegistry {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    struct Current {
        VornAIModelCatalogDocument document;
        VornAIModelSyncMeta meta;
    };
    struct SyncOutcome {
        VornAIModelCatalogDocument document;
        VornAIModelSyncMeta meta;
        bool updated = false; // a new document was downloaded and taken into use
    };

    // Built in: no real catalog service is configured here, so the ".invalid" host reaches nobody;
    // deployments set the environment variable or the defaults key.
    static constexpr const char *defaultCatalogURL = "https://www.halvanon.invalid/api/v1/ai/models.json";
    static constexpr const char *catalogURLDefaultsKey = "com.halvanon.aiModelsURL";
    static constexpr const char *catalogURLEnvironmentVariable = "HALVANON_AI_MODELS_URL";
    static constexpr const char *bundledResourceName = "ai-models-default.json";
    static constexpr std::int64_t minimumFreshSeconds = 300;
    static constexpr std::size_t maximumAnswerBytes = std::size_t{8} << 20;
    // Idle limits: connecting, or waiting for the next byte.
    static constexpr std::chrono::milliseconds catalogTimeout{8000};
    static constexpr std::chrono::milliseconds localProbeTimeout{1400};
    // Whole-request limits, so a server that sends a byte now and then cannot hold a sync or a probe
    // open: a minute is ample for the capped catalog on a slow line; a local server answers in moments.
    static constexpr std::chrono::milliseconds defaultCatalogDeadline{std::chrono::seconds(60)};
    static constexpr std::chrono::milliseconds localProbeDeadline{std::chrono::seconds(5)};

    static std::shared_ptr<VornAIModelRegistry> shared();

    // Without a folder, $XDG_DATA_HOME/HalvanOn/AI as it is now. Reads and writes nothing.
    explicit VornAIModelRegistry(std::optional<std::filesystem::path> cacheDirectory = std::nullopt,
                                 std::optional<std::string> remoteURLOverride = std::nullopt,
                                 std::shared_ptr<HttpSession> session = HttpSession::shared(),
                                 Clock clock = std::chrono::system_clock::now,
                                 std::chrono::milliseconds catalogDeadline = defaultCatalogDeadline);

    // The first of `override`, $HALVANON_AI_MODELS_URL and the defaults key that is not blank, trimmed;
    // else the built-in URL. Not validated here.
    static std::string resolvedCatalogURL(std::optional<std::string_view> override = std::nullopt);
    // False while the catalog's address is only the built-in placeholder: the bundled list is all there is,
    // and nothing is fetched.
    bool hasRemoteCatalog() const;

    const std::filesystem::path &cacheDirectory() const { return cacheDirectory_; }
    std::filesystem::path modelsFileURL() const { return cacheDirectory_ / "models.json"; }
    std::filesystem::path metaFileURL() const { return cacheDirectory_ / "sync-meta.json"; }

    // The document and state in use; the cache files are read on the first call only. No network.
    Current loadCurrent();
    // The catalog shipped with the program, else the built-in empty document.
    static VornAIModelCatalogDocument loadBundledFallback();
    // Asks the catalog endpoint unless the copy is fresh (or `force`). Only https://, or http:// to
    // loopback, is ever asked.
    SyncOutcome syncIfNeeded(bool force, std::stop_token stop = {});
    // Ollama's models in server order, then LM Studio's; a server that fails contributes nothing.
    std::vector<VornAIDiscoveredLocalModel>
    discoverLocalModels(std::string_view ollamaBaseURL, std::string_view lmStudioBaseURL, std::stop_token stop = {});

private:
    Current loadCurrentLocked();
    bool isFresh(const Current &current) const;
    VornAIModelSyncMeta synthesizedMeta(const VornAIModelCatalogDocument &document, VornAICatalogOrigin origin) const;
    bool persistMeta(const VornAIModelSyncMeta &meta) const;
    bool persistAtomic(std::string_view bytes, const std::filesystem::path &target) const;
    // The whole answer, or nothing on a transport failure or an answer above the size limit.
    std::optional<HttpResponse> fetch(const HttpRequest &request, std::stop_token stop) const;
    // Where a kind of local server lists its models and how an entry reads.
    struct LocalModelServer {
        const char *path;     // after the base URL
        const char *listKey;  // the array of entries in the answer's object
        const char *nameKey;  // the model's name in an entry
        const char *sizeKey;  // its size in bytes, where the server says it; null where it does not
        const char *idPrefix; // before the name in the model's id
        const char *providerId;
        const char *nameSuffix; // after the name where the catalog does not know it
    };
    static const LocalModelServer ollamaServer;
    static const LocalModelServer lmStudioServer;
    std::vector<VornAIDiscoveredLocalModel> probeLocalServer(std::string_view baseURL, const LocalModelServer &server,
                                                             const VornAIModelCatalogDocument &catalog,
                                                             std::stop_token stop) const;

    const std::filesystem::path cacheDirectory_;
    const std::optional<std::string> remoteURLOverride_;
    const std::shared_ptr<HttpSession> session_;
    const Clock clock_;
    const std::chrono::milliseconds catalogDeadline_;
    std::mutex mutex_;
    std::optional<VornAIModelCatalogDocument> inMemoryDocument_;
    std::optional<VornAIModelSyncMeta> inMemoryMeta_;
};

} // namespace vorn
