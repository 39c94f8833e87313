/*
 * Checks the registry that downloads the model catalog, stores it as models.json with its state in
 * sync-meta.json, and otherwise falls back to that cache or to the bundled copy. The fixture
 * points the data directory at a temporary one, serves the catalog from a fake server and supplies
 * a clock that tests advance, so ageing needs no waiting. Most tests compare the outcome of
 * syncIfNeeded with the files on disk and with the number of requests the server saw. The last
 * ones check which URLs may be asked at all, that redirects are not followed and that a download
 * has a deadline.
 */
#include "VornKit/AI/CatalogTime.h"
#include "VornKit/AI/VornAIModelRegistry.h"
#include "VornKit/Platform/UserDefaults.h"
#include "VornKit/Platform/XdgPaths.h"

#include "CatalogFakeServer.h"
#include "CatalogTestDocuments.h"
#include "support/FakeHttpServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

using namespace vorn;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// Byte layout a re-encoder would not keep: models.json must hold the bytes as served.
std::string servedCatalog(std::int64_t ttlSeconds = 60, const std::string &version = "2025.01")
{
    json document = test::catalogDocument();
    document["ttlSeconds"] = ttlSeconds;
    document["catalogVersion"] = version;
    // dump(1) starts with "{" and a line break. Dropping that brace lets the hand-written opening
    // take its place, with its odd blank before the colon. The text stays valid JSON with one more
    // key, but parsing and dumping it again would not give the same bytes.
    return "{ \"served\" :true,\n" + document.dump(1).substr(1);
}

// A registry over a temporary XDG_DATA_HOME and a fake catalog, with a clock the test moves.
class CatalogRegistry : public ::testing::Test {
protected:
    std::shared_ptr<VornAIModelRegistry> makeRegistry(std::optional<std::string> override)
    {
        // Without a directory argument the registry derives its cache path from XDG_DATA_HOME. The
        // clock reads now_ through the fixture, so moving now_ also affects registries that
        // already exist.
        return std::make_shared<VornAIModelRegistry>(std::nullopt, std::move(override), HttpSession::shared(),
                                                     [this] { return now_; });
    }
    std::filesystem::path cache() const { return data_.path() / "HalvanOn" / "AI"; }
    std::string file(const char *name) const { return test::readFile(cache() / name); }
    std::size_t requestCount() const { return server_.requests().size(); }

    test::TempDir data_;
    // The environment is set up ahead of registry_, which is built last, so that both variables
    // are in place by then. The catalog variable is cleared to keep out a value set on the machine
    // running the tests.
    test::ScopedEnv xdg_{"XDG_DATA_HOME", data_.path().string()};
    test::ScopedEnv environment_{VornAIModelRegistry::catalogURLEnvironmentVariable, std::nullopt};
    test::FakeCatalogServer server_;
    // 2025-03-01 10:00 UTC, the origin of the time stamps expected below; 301 seconds later, for
    // example, is 10:05:01.
    std::chrono::system_clock::time_point now_ = std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + 10h;
    std::shared_ptr<VornAIModelRegistry> registry_ = makeRegistry(server_.url());
};

TEST_F(CatalogRegistry, FirstSyncWritesTheServedBytesThenTheState)
{
    const std::string body = servedCatalog();
    server_.answer({.body = body, .etag = "\"v1\""});
    // With no cache yet, loading gives the bundled copy, so the remote origin seen later can only
    // come from the sync.
    const auto before = registry_->loadCurrent();
    EXPECT_EQ(before.meta.origin, VornAICatalogOrigin::bundled);

    const auto outcome = registry_->syncIfNeeded(false);
    EXPECT_TRUE(outcome.updated);
    EXPECT_EQ(registry_->modelsFileURL(), cache() / "models.json");
    EXPECT_EQ(file("models.json"), body);
    const std::string stamp = "2025-03-01T10:00:00Z";
    // A download sets both times to the same moment. The version is taken from the document and
    // the URL from the registry.
    const VornAIModelSyncMeta expected{"\"v1\"", stamp, stamp, server_.url(), "2025.01", VornAICatalogOrigin::remote};
    EXPECT_EQ(outcome.meta, expected);
    EXPECT_EQ(VornAIModelSyncMeta::decode(file("sync-meta.json")), expected);
    EXPECT_EQ(file("sync-meta.json"), expected.encoded());
    EXPECT_EQ(outcome.document, VornAIModelCatalogDocument::decode(body));

    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].headers.find("Accept")->second, "application/json");
    EXPECT_EQ(requests[0].headers.find("User-Agent")->second, "VornKit-AICatalog/1.0");
    EXPECT_FALSE(requests[0].headers.count("If-None-Match"));
    // No temporary file is left beside the two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cache()), {}), 2);
}

TEST_F(CatalogRegistry, TheFloorHoldsThenAnETagCheckMovesOnlyTheCheckTimeAndForceSendsNoETag)
{
    const std::string body = servedCatalog(60);
    server_.answer({.body = body, .etag = "\"v1\""});
    const auto first = registry_->syncIfNeeded(false);
    ASSERT_TRUE(first.updated);

    now_ += 200s; // past the document's 60 s, inside the 300 s floor
    const auto fresh = registry_->syncIfNeeded(false);
    EXPECT_EQ(requestCount(), 1U);
    EXPECT_FALSE(fresh.updated);
    EXPECT_EQ(fresh.meta, first.meta);

    // 200 + 101 = 301 seconds since the last check, one second past the floor, so the registry
    // asks again, this time with the stored ETag.
    now_ += 101s;
    const auto checked = registry_->syncIfNeeded(false);
    ASSERT_EQ(requestCount(), 2U);
    EXPECT_EQ(server_.requests()[1].headers.find("If-None-Match")->second, "\"v1\"");
    EXPECT_FALSE(checked.updated);
    EXPECT_EQ(checked.document, first.document);
    // An unchanged answer moves the time of the check only. The time of the sync, the version and
    // the origin still describe the earlier download, and models.json keeps its bytes.
    VornAIModelSyncMeta expected = first.meta;
    expected.lastCheckedAt = "2025-03-01T10:05:01Z";
    EXPECT_EQ(checked.meta, expected);
    EXPECT_EQ(VornAIModelSyncMeta::decode(file("sync-meta.json")), expected);
    EXPECT_EQ(file("models.json"), body);

    // Ten seconds after a check an ordinary sync would send nothing; force skips the age test as
    // well as the ETag.
    now_ += 10s;
    const std::string newer = servedCatalog(60, "2025.02");
    server_.answer({.body = newer, .etag = "\"v1\""}); // would be 304 if the ETag were sent
    const auto forced = registry_->syncIfNeeded(true);
    ASSERT_EQ(requestCount(), 3U);
    EXPECT_FALSE(server_.requests()[2].headers.count("If-None-Match"));
    EXPECT_TRUE(forced.updated);
    EXPECT_EQ(forced.meta.catalogVersion, "2025.02");
    EXPECT_EQ(file("models.json"), newer);
}

TEST_F(CatalogRegistry, StaleChecksAreAskedAgainWhenTheCheckTimeIsUnusable)
{
    server_.answer({.body = servedCatalog(), .etag = std::nullopt});
    ASSERT_TRUE(registry_->syncIfNeeded(false).updated);
    const auto meta = VornAIModelSyncMeta::decode(file("sync-meta.json"));
    ASSERT_TRUE(meta);
    EXPECT_FALSE(meta->etag); // an answer without an ETag keeps the (absent) previous one

    struct Case {
        std::string lastCheckedAt;
        bool asks;
    };
    // The clock stands at 10:00 UTC and an answer stays fresh for 300 seconds. 12:58 at +03:00 is
    // 09:58 UTC, two minutes ago, so nothing is asked. A time in the future counts as stale;
    // otherwise a clock that was once set ahead would suppress checks until that moment had
    // passed.
    const Case cases[] = {
        {"2025-03-01T09:59:00Z", false},      // a minute ago
        {"2025-03-01T10:00:00.000Z", true},   // fractions do not parse
        {"2025-03-01T10:10:00Z", true},       // in the future
        {"2025-03-01T12:58:00+03:00", false}, // an offset is a time like another
        {"yesterday", true},
    };
    for (const auto &c : cases) {
        VornAIModelSyncMeta stored = *meta;
        stored.lastCheckedAt = c.lastCheckedAt;
        // Only the state is replaced and models.json stays, so the check time alone decides
        // whether a request is sent.
        test::writeFile(cache() / "sync-meta.json", stored.encoded());
        const std::size_t before = requestCount();
        // A new registry is made for each case, so it has to take the state from the file just
        // written and not from memory.
        makeRegistry(server_.url())->syncIfNeeded(false);
        // The server's count runs on through all cases, hence the difference and not the total.
        EXPECT_EQ(requestCount() - before, c.asks ? 1U : 0U) << c.lastCheckedAt;
    }
}

TEST_F(CatalogRegistry, RefusedAnswersLeaveBothFilesAndTheCheckTimeAlone)
{
    server_.answer({.body = servedCatalog(), .etag = "\"v1\""});
    const auto first = registry_->syncIfNeeded(false);
    const std::string models = file("models.json");
    const std::string meta = file("sync-meta.json");

    json noModels = test::catalogDocument();
    noModels["models"] = json::array();
    // Each answer fails for a different reason: an error status with a usable body, an empty 404,
    // JSON that is cut off, a catalog without models, and a body over the size limit. In the last
    // one the version alone is as long as the limit, so the whole body is certainly longer while
    // still being well-formed.
    const test::FakeCatalogServer::Answer refused[] = {
        {.status = 500, .body = servedCatalog(60, "broken"), .etag = "\"v2\""},
        {.status = 404, .body = "", .etag = std::nullopt},
        {.status = 200, .body = "{\"schemaVersion\":1", .etag = "\"v2\""},
        {.status = 200, .body = noModels.dump(), .etag = "\"v2\""},
        {.status = 200,
         .body = servedCatalog(60, std::string(VornAIModelRegistry::maximumAnswerBytes, 'x')),
         .etag = "\"v2\""},
    };
    for (const auto &answer : refused) {
        // One hour exceeds the 300-second floor, so every round is due for a request.
        now_ += 1h;
        server_.answer(answer);
        const std::size_t before = requestCount();
        const auto outcome = registry_->syncIfNeeded(false);
        EXPECT_EQ(requestCount(), before + 1) << answer.status;
        EXPECT_FALSE(outcome.updated);
        // The unchanged meta includes the check time: a refused answer does not count as a check,
        // so the next sync asks again and does not wait for the floor.
        EXPECT_EQ(outcome.meta, first.meta);
        EXPECT_EQ(outcome.document, first.document);
        EXPECT_EQ(file("models.json"), models);
        EXPECT_EQ(file("sync-meta.json"), meta);
    }
}

TEST_F(CatalogRegistry, TheCacheServesWithTheServerStoppedAndWithoutItsState)
{
    const std::string body = servedCatalog();
    server_.answer({.body = body, .etag = "\"v1\""});
    const auto synced = registry_->syncIfNeeded(false);
    server_.stop();

    // A second registry has nothing in memory from the sync above, so what it returns was read
    // from the files.
    const auto later = makeRegistry(server_.url());
    // Force makes it try the network despite the recent check; when that fails, the cached
    // document comes back with its stored meta and not with an error.
    const auto offline = later->syncIfNeeded(true);
    EXPECT_FALSE(offline.updated);
    EXPECT_EQ(offline.document, synced.document);
    EXPECT_EQ(offline.meta, synced.meta);
    EXPECT_EQ(file("models.json"), body);

    std::filesystem::remove(cache() / "sync-meta.json");
    const auto withoutState = makeRegistry(server_.url())->loadCurrent();
    EXPECT_EQ(withoutState.document, synced.document);
    // Without the state file, the version is recovered from the document and the URL from the
    // registry. The ETag and both times are lost, and the origin becomes localCache.
    EXPECT_EQ(withoutState.meta, (VornAIModelSyncMeta{std::nullopt, std::nullopt, std::nullopt, server_.url(),
                                                      "2025.01", VornAICatalogOrigin::localCache}));

    // A cached document without models, beside a valid state, gives way to the shipped copy.
    json empty = test::catalogDocument();
    empty["models"] = json::array();
    test::writeFile(cache() / "models.json", empty.dump());
    test::writeFile(cache() / "sync-meta.json", synced.meta.encoded());
    const auto fallback = makeRegistry(server_.url())->loadCurrent();
    EXPECT_EQ(fallback.document, VornAIModelRegistry::loadBundledFallback());
    EXPECT_EQ(fallback.meta.origin, VornAICatalogOrigin::bundled);
    // The ETag must go together with the document it described. If it were kept, the server could
    // answer "not modified" for content that is no longer in use.
    EXPECT_FALSE(fallback.meta.etag || fallback.meta.lastCheckedAt || fallback.meta.lastSyncedAt);
}

TEST_F(CatalogRegistry, NoStateIsWrittenWhenTheDocumentCouldNotBe)
{
    // A directory in the place of the file makes the write fail whatever the user's permissions
    // are, even for root.
    std::filesystem::create_directories(cache() / "models.json");
    server_.answer({.body = servedCatalog(), .etag = "\"v1\""});
    const auto outcome = registry_->syncIfNeeded(false);
    EXPECT_TRUE(outcome.updated); // taken into use in memory all the same
    EXPECT_TRUE(std::filesystem::is_directory(cache() / "models.json"));
    // State without its document would pair an ETag with bytes that were never stored.
    EXPECT_FALSE(std::filesystem::exists(cache() / "sync-meta.json"));
    // The directory made above is the only entry, so the failed write left no temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cache()), {}), 1);
}

TEST_F(CatalogRegistry, TheCatalogURLIsTheFirstNonBlankCandidateTrimmed)
{
    struct Case {
        std::optional<std::string> override, environment, defaults;
        std::string expected;
    };
    const std::string builtIn = VornAIModelRegistry::defaultCatalogURL;
    const Case cases[] = {
        {" https://o.test/m.json\n", "https://e.test", "https://d.test", "https://o.test/m.json"},
        {" \t", "https://e.test/ ", "https://d.test", "https://e.test/"},
        {std::nullopt, "  ", "\nhttps://d.test//", "https://d.test//"},
        {"", std::nullopt, " ", builtIn},
        {std::nullopt, std::nullopt, std::nullopt, builtIn},
    };
    for (const auto &c : cases) {
        const test::ScopedEnv environment(VornAIModelRegistry::catalogURLEnvironmentVariable, c.environment);
        if (c.defaults) {
            UserDefaults::standard().set(VornAIModelRegistry::catalogURLDefaultsKey, *c.defaults);
        } else {
            // Removes the value of an earlier round, which would otherwise still count in a case
            // that expects none.
            UserDefaults::standard().remove(VornAIModelRegistry::catalogURLDefaultsKey);
        }
        EXPECT_EQ(VornAIModelRegistry::resolvedCatalogURL(c.override), c.expected) << c.expected;
    }
    // The defaults are shared within the process, so the key must not remain for the tests that
    // follow.
    UserDefaults::standard().remove(VornAIModelRegistry::catalogURLDefaultsKey);
    EXPECT_EQ(builtIn.rfind("https://", 0), 0U);
    EXPECT_NE(builtIn.find(".invalid/api/v1/ai/models.json"), std::string::npos);

    // The built-in stand-in is no catalog: nothing is fetched from it.
    const test::ScopedEnv unset(VornAIModelRegistry::catalogURLEnvironmentVariable, std::nullopt);
    // With the variable unset and the defaults key removed, this registry is left with the
    // built-in URL. The next line shows that the .invalid ending decides, since another host with
    // that ending is no catalog either.
    EXPECT_FALSE(VornAIModelRegistry(cache()).hasRemoteCatalog());
    EXPECT_FALSE(VornAIModelRegistry(cache(), "https://models.halvanon.invalid/m.json").hasRemoteCatalog());
    EXPECT_TRUE(VornAIModelRegistry(cache(), "https://models.test/m.json").hasRemoteCatalog());
}

TEST_F(CatalogRegistry, PlainHTTPGoesOnlyToLoopback)
{
    server_.answer({.body = servedCatalog(), .etag = "\"v1\""});
    // 0.0.0.0 reaches this machine's listeners, so the server would see a request that were sent.
    const std::string unspecified = "http://0.0.0.0:" + server_.url().substr(server_.url().rfind(':') + 1);
    // Control step: an ordinary request to this address does arrive at the server. Without it, the
    // unchanged count at the end would prove nothing about the rule.
    EXPECT_EQ(HttpSession::shared()->send({.url = unspecified}).head.statusCode, 200);
    ASSERT_EQ(requestCount(), 1U);

    for (const std::string &url : {unspecified, std::string("http://catalog.example.invalid/models.json"),
                                   std::string("ftp://127.0.0.1/models.json"), std::string("not a url")}) {
        // Force rules out freshness as the reason that no request is sent.
        const auto outcome = makeRegistry(url)->syncIfNeeded(true);
        EXPECT_FALSE(outcome.updated) << url;
        EXPECT_EQ(outcome.meta.origin, VornAICatalogOrigin::bundled) << url;
    }
    // Still the one request of the control step.
    EXPECT_EQ(requestCount(), 1U);
    // With nothing downloaded, not even the cache directory is created.
    EXPECT_FALSE(std::filesystem::exists(cache()));
}

// A loopback catalog that redirects elsewhere: to plain HTTP on an address the rule refuses (0.0.0.0
// reaches this machine's listeners, so the catalog server below would see a request that were sent), to
// https, and to another loopback port. No redirect is followed, so the user's keys never go where the
// answer of a hop decides.
TEST_F(CatalogRegistry, RedirectsAreNotFollowed)
{
    server_.answer({.body = servedCatalog(), .etag = "\"v1\""});
    const std::string port = server_.url().substr(server_.url().rfind(':') + 1);
    // The second target is a loopback URL that the registry would accept if it were given
    // directly, so its refusal shows that following is ruled out as such and not just for some
    // targets.
    for (const std::string &target : {"http://0.0.0.0:" + port, server_.url(), "https://127.0.0.1:" + port}) {
        SCOPED_TRACE(target);
        // A new server for each target, so its request count starts from zero.
        test::FakeHttpServer redirecting;
        redirecting.get("/models.json", [&](const httplib::Request &, httplib::Response &response) {
            response.status = 302;
            response.set_header("Location", target);
        });
        const auto outcome = makeRegistry(redirecting.url("/models.json"))->syncIfNeeded(true);
        EXPECT_FALSE(outcome.updated);
        EXPECT_EQ(outcome.meta.origin, VornAICatalogOrigin::bundled);
        // One request means the redirect is taken as the final answer and the fetch is not tried
        // again.
        EXPECT_EQ(redirecting.requests().size(), 1U);
    }
    EXPECT_EQ(requestCount(), 0U) << "no hop reached the catalog server";
    EXPECT_FALSE(std::filesystem::exists(cache() / "models.json"));
}

// A catalog that sends a byte every tenth of a second never trips the idle limit; the whole download has a
// deadline, past which the copy in use stays and nothing is written.
TEST_F(CatalogRegistry, ADownloadThatNeverFinishesEndsAtItsDeadline)
{
    test::FakeHttpServer trickling;
    trickling.get("/models.json", [&](const httplib::Request &, httplib::Response &response) {
        // The body opens like a catalog and then grows by one blank at a time, so it never becomes
        // complete JSON.
        trickling.trickle(response, "application/octet-stream", "{\"models\": [", " ", 100ms);
    });
    // The last argument is the deadline for the whole download, one second here. The injected
    // clock stands still during this test, so the deadline cannot depend on it.
    const auto registry = std::make_shared<VornAIModelRegistry>(
        std::nullopt, trickling.url("/models.json"), HttpSession::shared(), [this] { return now_; }, 1s);
    // Cancels the sync through its token after 15 seconds, so the test ends even if the deadline
    // does not work. The check of fired() below tells the two endings apart.
    const test::Watchdog watchdog(15s);
    const auto started = std::chrono::steady_clock::now();
    const auto outcome = registry->syncIfNeeded(true, watchdog.token());
    EXPECT_FALSE(watchdog.fired()) << "the download ran until the test's own limit";
    // Five seconds leave room for a slow machine above the one-second deadline, yet stay well
    // below the watchdog's limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_FALSE(outcome.updated);
    EXPECT_EQ(outcome.meta.origin, VornAICatalogOrigin::bundled);
    EXPECT_EQ(outcome.document, VornAIModelRegistry::loadBundledFallback());
    // The download is not started again after its deadline.
    EXPECT_EQ(trickling.requests().size(), 1U);
    EXPECT_FALSE(std::filesystem::exists(cache() / "sync-meta.json"));
}

} // namespace
