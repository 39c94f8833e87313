/*
 * Checks how installed models are collected from an Ollama and an LM Studio server and matched
 * with the cached catalog. The two fake servers answer with whatever text a test set last through
 * listings(), and discover() asks both and returns one list with Ollama's models in front. The
 * tests cover naming and matching, listings that are malformed or refused, and servers that do not
 * answer. In none of these cases may the trouble of one server cost the models of the other.
 */
#include "VornKit/AI/VornAIModelRegistry.h"

#include "CatalogTestDocuments.h"
#include "support/FakeHttpServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <mutex>

using namespace vorn;
using nlohmann::json;

namespace {

// A registry whose cached catalog knows "local-one" (alias "local-one:latest") and "remote-one", and
// fake Ollama and LM Studio servers whose listings the test sets.
class LocalDiscovery : public ::testing::Test {
protected:
    LocalDiscovery()
    {
        test::writeFile(cache_ / "models.json", test::catalogDocument().dump());
        ollama_.get("/api/tags", [this](const httplib::Request &, httplib::Response &response) {
            // The server runs its handlers on its own threads while the test sets the texts from
            // another, hence the lock here and in listings().
            const std::lock_guard lock(mutex_);
            response.status = ollamaStatus_;
            response.set_content(ollamaBody_, "application/json");
        });
        lmStudio_.get("/v1/models", [this](const httplib::Request &, httplib::Response &response) {
            const std::lock_guard lock(mutex_);
            response.set_content(lmStudioBody_, "application/json");
        });
    }
    // Replaces both answers in one step. The status applies to Ollama only; the LM Studio handler
    // sets none.
    void listings(std::string ollama, std::string lmStudio, int ollamaStatus = 200)
    {
        const std::lock_guard lock(mutex_);
        ollamaBody_ = std::move(ollama);
        lmStudioBody_ = std::move(lmStudio);
        ollamaStatus_ = ollamaStatus;
    }
    // The Ollama base is the server's root, while the LM Studio base already contains /v1.
    std::vector<VornAIDiscoveredLocalModel> discover()
    {
        // Slashes around the bases are trimmed.
        return registry_.discoverLocalModels(ollama_.url("/"), "/" + lmStudio_.url("/v1/"));
    }
    // The id has to exist in the cached catalog, because the result of the look-up is dereferenced
    // at once. The model is returned by value, since the loaded document ends with this statement.
    VornAIModelSpec catalogModel(const char *id) { return *registry_.loadCurrent().document.model(id); }

    test::TempDir cache_;
    // Names under .invalid are reserved and do not resolve, so the models to match against come
    // from the cached file.
    VornAIModelRegistry registry_{cache_.path(), "https://catalog.invalid/models.json"};
    test::FakeHttpServer ollama_;
    test::FakeHttpServer lmStudio_;

private:
    std::mutex mutex_;
    std::string ollamaBody_;
    std::string lmStudioBody_;
    int ollamaStatus_ = 200;
};

TEST_F(LocalDiscovery, OllamaModelsComeFirstNamedSizedAndMatchedThenLMStudios)
{
    // Four of the seven Ollama entries survive. An empty, missing or numeric name drops just that
    // entry, while a size that is not a number drops only the size. The size 1.5e3 is accepted and
    // becomes 1500.
    listings(R"({"models":[
                   {"name":"local-one:latest","size":2019393189},
                   {"name":"mystery:7b","size":"big"},
                   {"name":""},
                   {"size":5},
                   {"name":7},
                   {"name":"REMOTE-ONE-API","size":1.5e3},
                   {"name":"local-one"}]})",
             R"({"object":"list","data":[{"id":"vendor/thing"},{"id":"remote-one"},{"id":""},{"object":"model"}]})");
    const auto models = discover();
    const auto local = catalogModel("local-one");
    const auto remote = catalogModel("remote-one");
    // A match supplies the catalog's display name; without one the listed name is used with the
    // server's name in brackets. "local-one:latest" matches through an alias and "REMOTE-ONE-API"
    // through the API id in another letter case, yet both keep the listed spelling in their ids.
    // Two entries that match the same catalog model are both kept.
    const std::vector<VornAIDiscoveredLocalModel> expected = {
        {"ollama/local-one:latest", "ollama", "local-one:latest", local.displayName, 2019393189, local},
        {"ollama/mystery:7b", "ollama", "mystery:7b", "mystery:7b (Ollama)", std::nullopt, std::nullopt},
        {"ollama/REMOTE-ONE-API", "ollama", "REMOTE-ONE-API", remote.displayName, 1500, remote},
        {"ollama/local-one", "ollama", "local-one", local.displayName, std::nullopt, local},
        {"lmstudio/vendor/thing", "lmstudio", "vendor/thing", "vendor/thing (LM Studio)", std::nullopt, std::nullopt},
        {"lmstudio/remote-one", "lmstudio", "remote-one", remote.displayName, std::nullopt, remote},
    };
    EXPECT_EQ(models, expected);
}

TEST_F(LocalDiscovery, APrefixedIdMatchesBeforeTheBareName)
{
    json catalog = test::catalogDocument();
    // The bare name is the id of the first catalog model and the prefixed one is now an alias of
    // the second, so the result shows which of the two is looked up first.
    catalog["models"][1]["aliases"] = {"ollama/local-one"};
    test::writeFile(cache_ / "models.json", catalog.dump());
    listings(R"({"models":[{"name":"local-one"}]})", R"({"data":[]})");
    const auto models = discover();
    ASSERT_EQ(models.size(), 1U);
    EXPECT_EQ(models[0].catalogMatch->id, "remote-one");
}

TEST_F(LocalDiscovery, AMalformedOrFailingListingContributesNothingAndTheOtherIsStillAsked)
{
    const std::string goodLMStudio = R"({"data":[{"id":"lm"}]})";
    const std::string goodOllama = R"({"models":[{"name":"ol"}]})";
    struct Case {
        std::string ollama, lmStudio;
        int ollamaStatus;
        std::vector<std::string> ids;
    };
    // A single element that is not an object voids the whole listing, whereas an object with a bad
    // name is merely skipped. A wrong container, text that is not JSON and status 500 with a good
    // body have the same effect. The last case is the control: both listings are good and both
    // contribute.
    const Case cases[] = {
        {R"({"models":[{"name":"ol"},"not an object"]})", goodLMStudio, 200, {"lmstudio/lm"}},
        {R"({"models":{"name":"ol"}})", goodLMStudio, 200, {"lmstudio/lm"}},
        {R"([{"name":"ol"}])", goodLMStudio, 200, {"lmstudio/lm"}},
        {"not json", goodLMStudio, 200, {"lmstudio/lm"}},
        {goodOllama, goodLMStudio, 500, {"lmstudio/lm"}},
        {goodOllama, R"({"data":[{"id":"lm"},null]})", 200, {"ollama/ol"}},
        {goodOllama, R"({"models":[{"id":"lm"}]})", 200, {"ollama/ol"}},
        {goodOllama, goodLMStudio, 200, {"ollama/ol", "lmstudio/lm"}},
    };
    // All cases run on one registry, so this also shows that models from an earlier listing are
    // not carried over.
    for (const auto &c : cases) {
        listings(c.ollama, c.lmStudio, c.ollamaStatus);
        std::vector<std::string> ids;
        for (const auto &model : discover()) {
            ids.push_back(model.id);
        }
        EXPECT_EQ(ids, c.ids) << c.ollama << " | " << c.lmStudio;
    }
}

TEST_F(LocalDiscovery, StoppedServersContributeNothing)
{
    listings(R"({"models":[{"name":"ol"}]})", R"({"data":[{"id":"lm"}]})");
    const std::string nobody = "http://127.0.0.1:" + std::to_string(test::unusedLoopbackPort());
    // Each server is left out in turn, then both, so a refused connection is tried in either
    // position.
    const auto onlyLMStudio = registry_.discoverLocalModels(nobody, lmStudio_.url("/v1"));
    ASSERT_EQ(onlyLMStudio.size(), 1U);
    EXPECT_EQ(onlyLMStudio[0].id, "lmstudio/lm");
    const auto onlyOllama = registry_.discoverLocalModels(ollama_.url(""), nobody + "/v1");
    ASSERT_EQ(onlyOllama.size(), 1U);
    EXPECT_EQ(onlyOllama[0].id, "ollama/ol");
    EXPECT_TRUE(registry_.discoverLocalModels(nobody, nobody + "/v1").empty());
    // Bases that cannot be used as URLs give an empty list as well, and no exception.
    EXPECT_TRUE(registry_.discoverLocalModels("not a url", "").empty());
}

} // namespace
