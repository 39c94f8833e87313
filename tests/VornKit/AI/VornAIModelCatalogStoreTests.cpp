/*
 * Checks the store that publishes the model catalog to observers while a refresh runs. The fixture
 * joins a cached catalog, a fake catalog server and a fake Ollama server, and records each
 * notification as a short text. Results of a refresh reach the store through the main-thread
 * queue, so a test has to drain that queue before it can see them. What is compared is mostly the
 * order of the notifications: the cached copy, then the synced one, then the local models.
 */
#include "VornKit/AI/VornAIModelCatalogStore.h"
#include "VornKit/Platform/MainThreadPoster.h"

#include "CatalogFakeServer.h"
#include "CatalogTestDocuments.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <thread>

using namespace vorn;
using nlohmann::json;
using Change = VornAIModelCatalogStore::Change;

namespace {

std::string catalogText(const std::string &version)
{
    json document = test::catalogDocument();
    document["catalogVersion"] = version;
    return document.dump();
}

// A store over a registry whose cache holds version "cached", a fake catalog serving "served", and
// a fake Ollama server listing one model; this thread is the main thread.
class CatalogStore : public ::testing::Test {
protected:
    CatalogStore()
    {
        // The constructor body runs after the members are built, so the store already exists when
        // this file appears. It is picked up all the same, because the cache is read during a
        // refresh.
        test::writeFile(cache_ / "models.json", catalogText("cached"));
        catalog_.answer({.body = catalogText("served"), .etag = "\"e\""});
        ollama_.get("/api/tags", [this](const httplib::Request &, httplib::Response &response) {
            // The braces produce {"models":[{"name":"ollama-model-1"}]}. The number grows with
            // each request, so a model's name tells which listing it came from.
            response.set_content(json{{"models", {{{"name", "ollama-model-" + std::to_string(++listings_)}}}}}.dump(),
                                 "application/json");
        });
        store_.addObserver([this](Change change) { seen_.push_back(describe(change)); });
    }

    // Reads the store at the moment of the notification, so the recorded text also proves that the
    // new value is in place before observers are called.
    std::string describe(Change change) const
    {
        switch (change) {
        case Change::document: return "document " + store_.document().catalogVersion;
        case Change::meta: return "meta " + std::string(rawValue(store_.meta().origin));
        case Change::discoveredLocalModels: return "local " + std::to_string(store_.discoveredLocalModels().size());
        case Change::isSyncing: return store_.isSyncing() ? "syncing" : "idle";
        }
        return {};
    }
    // Runs posted work until the refresh ends.
    void finish()
    {
        // The time limit only matters when a refresh hangs; the assertion below then fails. An
        // ASSERT leaves this function alone, so the calling test carries on after it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (store_.isSyncing() && std::chrono::steady_clock::now() < deadline) {
            queue_.drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_FALSE(store_.isSyncing());
    }

    // The order of the members matters: the store takes the paths and URLs of those above it, so
    // they have to be built before it and outlive it.
    MainThreadQueue queue_;
    test::TempDir cache_;
    test::FakeCatalogServer catalog_;
    test::FakeHttpServer ollama_;
    int listings_ = 0;
    // Nothing listens on this port, so the second listing fails and the local models come from
    // Ollama alone.
    std::string nobody_ = "http://127.0.0.1:" + std::to_string(test::unusedLoopbackPort()) + "/v1";
    VornAIModelCatalogStore store_{std::make_shared<VornAIModelRegistry>(cache_.path(), catalog_.url()),
                                   {ollama_.url(""), nobody_}};
    std::vector<std::string> seen_;
};

TEST_F(CatalogStore, StartsOnTheShippedCatalogWithTheBuiltInSource)
{
    // Neither this variable, nor the registry's own URL, nor the cached file written by the
    // fixture affects the starting state, which is the shipped document with the built-in URL.
    const test::ScopedEnv elsewhere(VornAIModelRegistry::catalogURLEnvironmentVariable,
                                    "https://elsewhere.test/m.json");
    const VornAIModelCatalogStore fresh(std::make_shared<VornAIModelRegistry>(cache_.path(), catalog_.url()));
    EXPECT_EQ(fresh.document(), VornAIModelRegistry::loadBundledFallback());
    EXPECT_EQ(fresh.meta(),
              (VornAIModelSyncMeta{std::nullopt, std::nullopt, std::nullopt, VornAIModelRegistry::defaultCatalogURL,
                                   std::nullopt, VornAICatalogOrigin::bundled}));
    EXPECT_TRUE(fresh.discoveredLocalModels().empty());
    EXPECT_FALSE(fresh.isSyncing());
    EXPECT_TRUE(catalog_.requests().empty());
}

TEST_F(CatalogStore, ObserversSeeTheCachedThenTheSyncedCatalogThenTheLocalModels)
{
    // The arguments are force and local discovery, in that order. Before the queue is drained,
    // only the start of the refresh has been announced.
    store_.refresh(false, true);
    EXPECT_EQ(seen_, std::vector<std::string>{"syncing"});
    finish();
    // Each document is announced before its meta, and "idle" comes last, after the local models
    // have arrived.
    const std::vector<std::string> expected = {
        "syncing", "document cached", "meta localCache", "document served", "meta remote", "local 1", "idle"};
    EXPECT_EQ(seen_, expected);
    ASSERT_EQ(store_.discoveredLocalModels().size(), 1U);
    EXPECT_EQ(store_.discoveredLocalModels()[0].id, "ollama/ollama-model-1");
    EXPECT_EQ(store_.meta().etag, "\"e\"");
}

TEST_F(CatalogStore, ARefreshDuringARefreshIsDropped)
{
    store_.refresh(false, true);
    // The second call is dropped and not queued, even though it asks for a forced download: one
    // catalog request and one listing remain at the end.
    store_.refresh(true, true);
    EXPECT_TRUE(store_.isSyncing());
    finish();
    EXPECT_EQ(catalog_.requests().size(), 1U);
    EXPECT_EQ(listings_, 1);
    EXPECT_EQ(std::count(seen_.begin(), seen_.end(), "syncing"), 1);
}

TEST_F(CatalogStore, WithoutDiscoveryTheLocalListStaysAndAForcedRefreshDownloadsAgain)
{
    store_.refresh(false, true);
    finish();
    const auto listed = store_.discoveredLocalModels();
    seen_.clear();

    // The ETag stays the same while the body changes, so the new version arrives only if the
    // forced request leaves the ETag out.
    catalog_.answer({.body = catalogText("newer"), .etag = "\"e\""});
    store_.refresh(true, false);
    finish();
    EXPECT_EQ(store_.discoveredLocalModels(), listed);
    EXPECT_EQ(listings_, 1);
    // The cached copy is now the one from the first refresh, and its meta says remote, because the
    // saved state carries the origin along.
    EXPECT_EQ(seen_, (std::vector<std::string>{"syncing", "document served", "meta remote", "document newer",
                                               "meta remote", "idle"}));
    const auto requests = catalog_.requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_FALSE(requests[1].headers.count("If-None-Match"));
}

TEST_F(CatalogStore, OfflineTheCachedCatalogIsPublishedTwiceAndNoLocalModelIsFound)
{
    catalog_.stop();
    VornAIModelCatalogStore offline(std::make_shared<VornAIModelRegistry>(cache_.path(), catalog_.url()),
                                    {nobody_, nobody_});
    std::vector<Change> changes;
    offline.addObserver([&](Change change) { changes.push_back(change); });
    offline.refresh(false, true);
    // Same loop as finish(), which watches the fixture's store and not this one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (offline.isSyncing() && std::chrono::steady_clock::now() < deadline) {
        queue_.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A failed sync still returns the copy in use, and the store announces it again although
    // nothing changed. The empty list of local models is announced too.
    EXPECT_EQ(changes, (std::vector<Change>{Change::isSyncing, Change::document, Change::meta, Change::document,
                                            Change::meta, Change::discoveredLocalModels, Change::isSyncing}));
    EXPECT_EQ(offline.document().catalogVersion, "cached");
    EXPECT_EQ(offline.meta().origin, VornAICatalogOrigin::localCache);
    EXPECT_TRUE(offline.discoveredLocalModels().empty());
}

} // namespace
