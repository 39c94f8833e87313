/*
 * Checks how the model catalog and its sync record are read from JSON text and written back.
 * Reading is all or nothing: one test applies a single breaking change at a time to a good
 * document and expects no result, while others show that absent optional members, unknown keys and
 * empty lists are accepted. Two small helpers turn a JSON value into the typed document and back,
 * so a test can edit plain JSON and compare either form. The last test ties the catalog in the
 * resource directory to the client's own default endpoints and models.
 */
#include "VornKit/AI/VornAIModelCatalogDocument.h"
#include "VornKit/AI/VornAIModelRegistry.h"
#include "VornKit/AI/VornAIModelSyncMeta.h"
#include "VornKit/AI/VornAIProvider.h"
#include "VornKit/Platform/XdgPaths.h"

#include "CatalogTestDocuments.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <variant>

using namespace vorn;
using nlohmann::json;

namespace {

// Goes through text, so the tests use the same entry point as a file or a download would. The
// result is empty when the document is refused.
std::optional<VornAIModelCatalogDocument> decoded(const json &document)
{
    return VornAIModelCatalogDocument::decode(document.dump());
}

// Uses the document's own JSON conversion. The round parentheses matter, as braces could wrap the
// value in a one-element array.
json written(const VornAIModelCatalogDocument &document)
{
    return json(document);
}

// Marks a member to be erased. It is a type of its own because a null member is a different input
// from an absent one, and both need testing.
struct Removed {};
// One change at one place, given as a JSON pointer: "/models/0/aliases/0" is the first alias of
// the first model.
struct Mutation {
    std::string pointer;
    std::variant<Removed, json> change;
};

// Joins hand-picked type errors with removals generated from the sample documents. An entry
// belongs here when it makes the document unreadable on its own, since the caller applies them one
// at a time.
std::vector<Mutation> breakingMutations()
{
    // Types are not converted: a boolean or a quoted number is not a number, 1 is not true, and a
    // whole-number field refuses 1.5. A block that may be absent, such as pricing, must still be
    // right when present, so removing its currency fails the document.
    std::vector<Mutation> mutations = {
        {"/schemaVersion", json("1")},
        {"/schemaVersion", json(1.5)},
        {"/schemaVersion", json(true)},
        {"/ttlSeconds", json(nullptr)},
        {"/catalogVersion", json(3)},
        {"/providers", json::object()},
        {"/providers/0", json("ollama")},
        {"/providers/0/requiresApiKey", json("true")},
        {"/providers/0/sortOrder", json(1.25)},
        {"/providers/0/description/en", Removed{}},
        {"/providers/0/description", json("Local")},
        {"/models", json(nullptr)},
        {"/models/1", json::array()},
        {"/models/0/aliases/0", json(nullptr)},
        {"/models/0/aliases", json::array({1})},
        {"/models/0/contextWindow", json(128000.5)},
        {"/models/0/maxOutputTokens", json("2048")},
        {"/models/0/defaultTemperature", json(true)},
        {"/models/0/defaultTemperature", json("0.2")},
        {"/models/0/supportsTemperature", json(1)},
        {"/models/0/summary/en", Removed{}},
        {"/models/0/summary", json(nullptr)},
        {"/models/0/strengths/tr", json::array({"a", nullptr})},
        {"/models/0/limitations/en", json("Small")},
        {"/models/0/modalities/input", Removed{}},
        {"/models/0/modalities/output", json::array({true})},
        {"/models/0/capabilities/vision", json(nullptr)},
        {"/models/0/capabilities/streaming", json("yes")},
        {"/models/0/reasoningEffortLevels", json(nullptr)},
        {"/models/0/pricing/currency", Removed{}},
        {"/models/0/pricing/freeTierAvailable", Removed{}},
        {"/models/0/pricing/inputPer1M", json("1")},
        {"/models/0/pricing", json("free")},
        {"/models/0/performance/speedTier", Removed{}},
        {"/models/0/performance/qualityScore", json(9.5)},
        {"/models/0/localSpecs/minRamGb", json("16")},
        {"/models/0/localSpecs/quantizations", json("Q4")},
        {"/models/0/localSpecs/kvCacheMbPer4k", json(1.5)},
        {"/models/0/localSpecs/appleSiliconOptimized", json(0)},
        {"/models/0/localSpecs", json::array()},
        {"/models/0/releaseDate", json(2024)},
    };
    for (const char *key :
         {"schemaVersion", "catalogVersion", "updatedAt", "ttlSeconds", "source", "providers", "models"}) {
        mutations.push_back({std::string("/") + key, Removed{}});
    }
    // Taking the keys from the sample provider means that a key added to that sample is covered
    // without touching this list.
    const json provider = test::catalogProvider("p", "local");
    for (const auto &[key, value] : provider.items()) {
        mutations.push_back({"/providers/0/" + key, Removed{}});
    }
    // These keys may be absent or null, so the loop below has to skip them; otherwise it would
    // list changes that leave the document readable.
    const json optionalModelKeys = {"releaseDate", "knowledgeCutoff", "license",
                                    "pricing",     "performance",     "localSpecs"};
    const json model = test::catalogModel("m", "p", "local");
    for (const auto &[key, value] : model.items()) {
        if (std::find(optionalModelKeys.begin(), optionalModelKeys.end(), key) == optionalModelKeys.end()) {
            mutations.push_back({"/models/1/" + key, Removed{}});
            // For a required key null is no better than absence, so both forms are expected to
            // fail.
            mutations.push_back({"/models/1/" + key, json(nullptr)});
        }
    }
    const json capabilities = test::catalogCapabilities();
    for (const auto &[key, value] : capabilities.items()) {
        mutations.push_back({"/models/0/capabilities/" + key, Removed{}});
    }
    return mutations;
}

TEST(VornAIModelCatalogDocument, TheSmallDocumentReadsAndEveryBrokenRuleFailsTheWholeDocument)
{
    // The unchanged document must read first. Otherwise the refusals below could come from a bad
    // sample and would prove nothing about the changes.
    ASSERT_TRUE(decoded(test::catalogDocument()));
    for (const auto &mutation : breakingMutations()) {
        // A fresh copy for each change keeps an earlier break from hiding one that is wrongly
        // accepted.
        json document = test::catalogDocument();
        const json::json_pointer pointer(mutation.pointer);
        if (std::holds_alternative<Removed>(mutation.change)) {
            // A member can be erased only through its container, so the pointer is split into its
            // parent and its last key.
            document[pointer.parent_pointer()].erase(pointer.back());
        } else {
            document[pointer] = std::get<json>(mutation.change);
        }
        // Prints the parent as it stands after the change, because a removed member has nothing
        // left to print.
        EXPECT_FALSE(decoded(document)) << mutation.pointer << " -> " << document.at(pointer.parent_pointer()).dump();
    }
    EXPECT_FALSE(VornAIModelCatalogDocument::decode("[]"));
    EXPECT_FALSE(VornAIModelCatalogDocument::decode("{\"schemaVersion\":1"));
    // The brackets are balanced, so the text is valid JSON and what it tests is depth: 100,000
    // nested arrays must end in a refusal, not in an exhausted stack.
    EXPECT_FALSE(VornAIModelCatalogDocument::decode(std::string(100000, '[') + std::string(100000, ']')));
}

TEST(VornAIModelCatalogDocument, FieldsReadAsWrittenAndWriteBackEqual)
{
    const auto document = decoded(test::catalogDocument());
    ASSERT_TRUE(document);
    EXPECT_EQ(document->schemaVersion, 1);
    EXPECT_EQ(document->ttlSeconds, 3600);
    ASSERT_EQ(document->providers.size(), 1U);
    EXPECT_EQ(document->providers[0].description, (VornAILocalizedText{"Yerel", "Local"}));
    ASSERT_EQ(document->models.size(), 2U);
    const auto &local = document->models[0];
    EXPECT_EQ(local.aliases, std::vector<std::string>{"local-one:latest"});
    EXPECT_EQ(local.license, "Some licence");
    ASSERT_TRUE(local.pricing && local.performance && local.localSpecs);
    // A price of zero is a value in its own right and must not be read as an absent price.
    EXPECT_EQ(local.pricing->inputPer1M, 0.0);
    EXPECT_EQ(local.pricing->batchOutputPer1M, 0.4);
    EXPECT_EQ(local.performance->reasoningScore, 55);
    EXPECT_EQ(local.localSpecs->minRamGb, 8.0); // an integer reads as a number
    EXPECT_EQ(local.localSpecs->quantizations, (std::vector<std::string>{"Q4_K_M", "Q8_0"}));
    EXPECT_EQ(local.strengths, (VornAILocalizedList{{"Hızlı"}, {"Fast"}}));
    EXPECT_TRUE(local.capabilities.streaming);
    EXPECT_FALSE(local.capabilities.vision);

    // The second reading starts from the written text, so a field dropped or altered by either
    // direction shows up as a difference.
    const auto again = VornAIModelCatalogDocument::decode(written(*document).dump());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *document);
    // Every optional key of the source comes back, and nothing else is added.
    EXPECT_EQ(written(*document)["models"][0], test::catalogDocument()["models"][0]);
}

TEST(VornAIModelCatalogDocument, AbsentAndNullOptionalFieldsReadAbsentAndAreNotWritten)
{
    json source = test::catalogDocument();
    // Just the two required members of the block are given, so the remaining prices should read as
    // absent.
    source["models"][0]["pricing"] = {{"currency", "EUR"}, {"freeTierAvailable", false}};
    source["models"][0]["performance"] = nullptr;
    // An empty object is not the same as absence: the block exists with no field set, and it must
    // be written back as an empty object.
    source["models"][0]["localSpecs"] = json::object();
    source["models"][0]["license"] = nullptr;
    const auto document = decoded(source);
    ASSERT_TRUE(document);
    const auto &model = document->models[0];
    ASSERT_TRUE(model.pricing);
    // The expected value sets the currency alone, so the equality also shows that the free tier
    // flag defaults to false.
    EXPECT_EQ(*model.pricing, (VornAIModelPricing{.currency = "EUR"}));
    EXPECT_FALSE(model.performance);
    ASSERT_TRUE(model.localSpecs);
    EXPECT_EQ(*model.localSpecs, VornAILocalModelSpecs{});
    EXPECT_FALSE(model.license);

    const json out = written(*document)["models"][0];
    EXPECT_EQ(out["pricing"], json({{"currency", "EUR"}, {"freeTierAvailable", false}}));
    EXPECT_EQ(out["localSpecs"], json::object());
    // The source held null for these two, yet they are left out on writing, so null and absent end
    // up in the same form.
    EXPECT_FALSE(out.contains("performance"));
    EXPECT_FALSE(out.contains("license"));

    // The second sample model has none of the optional keys, so its output must equal the sample
    // exactly, with no nulls filled in.
    const json bare = written(*document)["models"][1];
    EXPECT_FALSE(document->models[1].pricing || document->models[1].performance || document->models[1].localSpecs);
    for (const char *key : {"releaseDate", "knowledgeCutoff", "license", "pricing", "performance", "localSpecs"}) {
        EXPECT_FALSE(bare.contains(key)) << key;
    }
    EXPECT_EQ(bare, test::catalogModel("remote-one", "openai", "cloud"));
}

TEST(VornAIModelCatalogDocument, ExtraKeysAreIgnoredAtEveryLevelAndEmptyListsRead)
{
    json source = test::catalogDocument();
    source["extra"] = {{"nested", true}};
    source["providers"][0]["extra"] = 1;
    source["providers"][0]["description"]["de"] = "Lokal";
    source["models"][0]["extra"] = nullptr;
    // The known capabilities are booleans, so a string here shows that the value of an unknown key
    // is not checked either.
    source["models"][0]["capabilities"]["telepathy"] = "yes";
    source["models"][0]["pricing"]["currencySymbol"] = "$";
    source["models"][0]["localSpecs"]["gpu"] = {1, 2};
    const auto document = decoded(source);
    ASSERT_TRUE(document);
    // Equality with the untouched document proves that the extra keys leave no trace in the typed
    // values.
    EXPECT_EQ(*document, *decoded(test::catalogDocument()));

    json empty = test::catalogDocument();
    // Empty lists are accepted, although the same keys may not be missing or hold another type.
    empty["providers"] = json::array();
    empty["models"] = json::array();
    const auto emptyDocument = decoded(empty);
    ASSERT_TRUE(emptyDocument);
    EXPECT_TRUE(emptyDocument->models.empty());
}

TEST(VornAIModelSyncMeta, ReadsOnlyItsRulesAndWritesSortedIndentedKeysOfPresentFields)
{
    const auto minimal = VornAIModelSyncMeta::decode(R"({"sourceUrl":"https://a.invalid/m.json","origin":"bundled"})");
    ASSERT_TRUE(minimal);
    EXPECT_EQ(*minimal, (VornAIModelSyncMeta{std::nullopt, std::nullopt, std::nullopt, "https://a.invalid/m.json",
                                             std::nullopt, VornAICatalogOrigin::bundled}));
    // Pins the exact text: keys in alphabetical order, two blanks of indent, no line end after the
    // last brace, and no entry for an absent field.
    EXPECT_EQ(minimal->encoded(), "{\n  \"origin\": \"bundled\",\n  \"sourceUrl\": \"https://a.invalid/m.json\"\n}");

    // The first value contains quotation marks of its own, so the round trip also covers escaping.
    const VornAIModelSyncMeta full{
        "\"v1\"",  "2025-01-01T00:00:00Z",         "2025-01-02T00:00:00Z", "https://a.invalid",
        "2025.01", VornAICatalogOrigin::localCache};
    EXPECT_EQ(VornAIModelSyncMeta::decode(full.encoded()), full);
    // Six keys for six fields: with everything set, nothing is left out.
    EXPECT_EQ(json::parse(full.encoded()).size(), 6U);

    // The origin must match to the letter, so a capital or a trailing blank is refused. Both
    // required keys must be present, the source may not be null, and an optional field of the
    // wrong type fails the whole record.
    for (const char *broken :
         {R"({"sourceUrl":"u","origin":"Remote"})", R"({"sourceUrl":"u","origin":"remote "})", R"({"sourceUrl":"u"})",
          R"({"origin":"remote"})", R"({"sourceUrl":null,"origin":"remote"})",
          R"({"sourceUrl":"u","origin":"remote","etag":5})", R"(["remote"])", "not json"}) {
        EXPECT_FALSE(VornAIModelSyncMeta::decode(broken)) << broken;
    }
    EXPECT_EQ(vornAICatalogOriginFromRawValue("localCache"), VornAICatalogOrigin::localCache);
    EXPECT_FALSE(vornAICatalogOriginFromRawValue("localcache"));
    EXPECT_EQ(rawValue(VornAICatalogOrigin::remote), "remote");
}

TEST(VornAIModelCatalogDocument, TheShippedCopyReadsRoundTripsAndNamesTheClientsProvidersAndModels)
{
    // Removes any gateway override from the environment for this test, because the endpoints
    // compared below must be the default ones.
    const test::ScopedEnv gateway("HALVANON_API_URL", std::nullopt);
    const auto resources = XdgPaths::resourceDirectory();
    ASSERT_TRUE(resources) << "the build tree's share/vorndb";
    const auto document = VornAIModelCatalogDocument::decode(test::readFile(*resources / "ai-models-default.json"));
    ASSERT_TRUE(document);
    // The left side is empty if the written text cannot be read, which then differs from the
    // document, so no separate check is needed.
    EXPECT_EQ(VornAIModelCatalogDocument::decode(written(*document).dump()), document);
    EXPECT_EQ(VornAIModelRegistry::loadBundledFallback(), *document);

    // Pairs the catalog's provider ids with the client's own enum values. A renamed id in the
    // catalog would make the lookup below come back empty.
    const std::pair<const char *, VornAIProvider> clientProviders[] = {
        {"ollama", VornAIProvider::ollamaLocal},
        {"openai", VornAIProvider::openAI},
        {"halvanon", VornAIProvider::halvanOnCredits},
    };
    for (const auto &[id, provider] : clientProviders) {
        const auto provided = document->provider(id);
        ASSERT_TRUE(provided) << id;
        std::string base = provided->defaultBaseUrl;
        while (!base.empty() && base.back() == '/') {
            base.pop_back();
        }
        EXPECT_EQ(base + provided->chatPath, defaultEndpoint(provider)) << id;
        // The client's default model has to exist in the catalog and belong to the same provider;
        // otherwise the default choice would point at an entry the catalog does not offer there.
        const auto model = document->model(defaultModel(provider));
        ASSERT_TRUE(model) << id;
        EXPECT_EQ(model->providerId, provided->id);
    }
    EXPECT_TRUE(document->provider("lmstudio") && document->provider("lmstudio")->isLocal());
    // The bundled catalog is expected to carry no prices or performance scores, and to have a
    // summary in both languages for each model.
    for (const auto &model : document->models) {
        EXPECT_FALSE(model.pricing) << model.id;
        EXPECT_FALSE(model.performance) << model.id;
        EXPECT_FALSE(model.summary.en.empty() || model.summary.tr.empty()) << model.id;
    }
}

} // namespace
