/*
 * Checks the questions a decoded model catalog can answer: which text suits a language, whether a
 * model is local, free or fits in memory, and which entries a key or a filter selects. Specs are
 * built as JSON by shared helpers and then converted, so these checks pass through the JSON
 * decoding as well. Each test walks a table of cases and prints the failing input. The look-up and
 * filter tests share one catalog of three models whose ids, aliases and labels overlap on purpose,
 * so that the order of comparison shows in the result.
 */
#include "VornKit/AI/VornAIModelCatalogDocument.h"

#include "CatalogTestDocuments.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace vorn;
using nlohmann::json;

namespace {

// Goes through the JSON conversion instead of filling the struct. With nullopt the localSpecs key
// stays as the helper left it, while an empty object sets the key without any figure in it; the
// RAM test relies on that difference.
VornAIModelSpec modelWith(const std::string &deployment, std::optional<json> localSpecs)
{
    json source = test::catalogModel("m", "p", deployment);
    if (localSpecs) {
        source["localSpecs"] = *localSpecs;
    }
    return source.get<VornAIModelSpec>();
}

// Keeps the order of the result, so one comparison checks both which models were selected and how
// they are sorted.
std::vector<std::string> idsOf(const std::vector<VornAIModelSpec> &models)
{
    std::vector<std::string> ids;
    for (const auto &model : models) {
        ids.push_back(model.id);
    }
    return ids;
}

TEST(VornAICatalogQueries, TextsAndListsFollowTheLanguageWithTheOtherSideAsFallback)
{
    struct Case {
        VornAILocalizedText text;
        VornLanguage language;
        std::string expected;
    };
    // Turkish reads the tr side first, while en and de read the en side first: de gets "English"
    // when both exist and "Türkçe" only when en is empty. A single blank counts as a text, so the
    // last case returns " " and does not fall back.
    const Case cases[] = {
        {{"Türkçe", "English"}, VornLanguage::tr, "Türkçe"},
        {{"Türkçe", "English"}, VornLanguage::en, "English"},
        {{"Türkçe", "English"}, VornLanguage::de, "English"},
        {{"", "English"}, VornLanguage::tr, "English"},
        {{"Türkçe", ""}, VornLanguage::de, "Türkçe"},
        {{"", ""}, VornLanguage::tr, ""},
        {{" ", "English"}, VornLanguage::tr, " "},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.text.resolved(c.language), c.expected) << c.text.tr << "|" << c.text.en;
    }

    using List = std::vector<std::string>;
    // Lists fall back as a whole, decided by whether they have elements. The extra parentheses are
    // needed because the preprocessor would otherwise split the macro's arguments at the commas
    // inside the braces.
    EXPECT_EQ((VornAILocalizedList{{}, {"a"}}.resolved(VornLanguage::tr)), List{"a"});
    EXPECT_EQ((VornAILocalizedList{{}, {}}.resolved(VornLanguage::tr)), List{});
    EXPECT_EQ((VornAILocalizedList{{""}, {"a"}}.resolved(VornLanguage::tr)), List{""}); // one empty text is not empty
    EXPECT_EQ((VornAILocalizedList{{"b"}, {}}.resolved(VornLanguage::fr)), List{"b"});
    EXPECT_EQ((VornAILocalizedList{{"b"}, {"a"}}.resolved(VornLanguage::en)), List{"a"});
}

TEST(VornAICatalogQueries, LocalIsTheWordLocalInAnyLetterCaseOnly)
{
    // The whole string has to match: blanks are not trimmed, and "locally" shows that a common
    // beginning is not enough.
    const std::pair<const char *, bool> cases[] = {{"local", true},   {"LOCAL", true},   {"LoCaL", true},
                                                   {"local ", false}, {" local", false}, {"cloud", false},
                                                   {"", false},       {"locally", false}};
    for (const auto &[deployment, expected] : cases) {
        // Provider and model each carry their own deployment text, so both are asked with the same
        // value and must agree.
        auto provider = test::catalogProvider("p", deployment).get<VornAIProviderSpec>();
        EXPECT_EQ(provider.isLocal(), expected) << deployment;
        EXPECT_EQ(modelWith(deployment, std::nullopt).isLocal(), expected) << deployment;
    }
}

TEST(VornAICatalogQueries, FreeLooksAtInputAndOutputPricesOnly)
{
    struct Case {
        VornAIModelPricing pricing;
        bool expected;
    };
    // A missing price counts like zero: with no figures the model is free, with an input price of
    // 0.5 alone it is not. Cached and batch prices have no say, and a free tier does not make a
    // model with an input price of 1 free.
    const Case cases[] = {
        {{.currency = "USD"}, true},
        {{.currency = "USD", .inputPer1M = 0}, true},
        {{.currency = "USD", .inputPer1M = 0, .outputPer1M = 0}, true},
        {{.currency = "USD", .inputPer1M = 0, .outputPer1M = 0.01}, false},
        {{.currency = "USD", .inputPer1M = 0.5}, false},
        {{.currency = "USD", .cachedInputPer1M = 5, .batchOutputPer1M = 2}, true},
        {{.currency = "USD", .inputPer1M = 1, .freeTierAvailable = true}, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.pricing.isFree(), c.expected) << json(c.pricing).dump();
    }
}

TEST(VornAICatalogQueries, RamFitComparesTheMachineWithRecommendedThenMinimum)
{
    struct Case {
        std::string deployment;
        std::optional<json> specs;
        double host;
        VornAIRamFit expected;
    };
    // Local specs that are present but name no amount, as opposed to nullopt in the second case,
    // where a local model is reported as cloud.
    const json empty = json::object();
    // Without figures the bounds act as a minimum of 8 and a recommendation of 12. With minRamGb
    // 16 the comfortable bound is 24, so a missing recommendation is 1.5 times the minimum. Both
    // bounds are inclusive: 16.0 is tight and 15.99 exceeds. The recommendation is compared first,
    // which is why 7 is comfortable for a recommendation of 6 although the minimum is 8.
    const Case cases[] = {
        {"cloud", json{{"minRamGb", 1}}, 1024, VornAIRamFit::cloud},
        {"local", std::nullopt, 1024, VornAIRamFit::cloud},
        {"local", empty, 12.0, VornAIRamFit::comfortable},
        {"local", empty, 11.9, VornAIRamFit::tight},
        {"local", empty, 8.0, VornAIRamFit::tight},
        {"local", empty, 7.9, VornAIRamFit::exceeds},
        {"local", json{{"minRamGb", 16}}, 24.0, VornAIRamFit::comfortable},
        {"local", json{{"minRamGb", 16}}, 16.0, VornAIRamFit::tight},
        {"local", json{{"minRamGb", 16}}, 15.99, VornAIRamFit::exceeds},
        {"local", json{{"minRamGb", 8}, {"recommendedRamGb", 6}}, 7, VornAIRamFit::comfortable},
        {"local", json{{"recommendedRamGb", 32}}, 20, VornAIRamFit::tight},
        {"LOCAL", empty, 64, VornAIRamFit::comfortable},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(modelWith(c.deployment, c.specs).ramFit(c.host), c.expected)
            << c.deployment << " " << (c.specs ? c.specs->dump() : "none") << " " << c.host;
    }
    // Raw values are matched exactly, unlike the deployment text, whose letter case is ignored.
    EXPECT_EQ(vornAIRamFitFromRawValue("tight"), VornAIRamFit::tight);
    EXPECT_FALSE(vornAIRamFitFromRawValue("Tight"));
    EXPECT_EQ(rawValue(VornAIRamFit::cloud), "cloud");
}

// Three models: the first lists the second's id as an alias; ids and aliases in mixed case.
VornAIModelCatalogDocument lookupCatalog()
{
    json source = test::catalogDocument();
    // The models below spell these ids differently ("openai" for "OpenAI", "OLLAMA" for "ollama"),
    // so filtering by provider works only when case is ignored.
    source["providers"] = {test::catalogProvider("ollama", "local"), test::catalogProvider("OpenAI", "cloud")};
    json first = test::catalogModel("first", "ollama", "local");
    first["aliases"] = {"Shared-Name", "second"};
    first["recommendedFor"] = {"sql", "chat"};
    // The flags are tool calling and vision, in that order. The first model has only tool calling,
    // the second both and the third only vision, so the filter's two switches give different
    // results.
    first["capabilities"] = test::catalogCapabilities(true, false);
    json second = test::catalogModel("second", "openai", "cloud");
    second["apiModelId"] = "Vendor/Second-API";
    second["recommendedFor"] = {"SQL"};
    second["capabilities"] = test::catalogCapabilities(true, true);
    // The blank at the end puts this id out of reach of a trimmed key. The recommendedFor list is
    // not set here and keeps the helper's value, which the filter test expects to contain "sql".
    json third = test::catalogModel("third ", "OLLAMA", "Local");
    third["aliases"] = {"shared-name"};
    third["capabilities"] = test::catalogCapabilities(false, true);
    source["models"] = {first, second, third};
    return source.get<VornAIModelCatalogDocument>();
}

TEST(VornAICatalogQueries, ProviderLookUpIgnoresCaseButNotBlanks)
{
    const auto catalog = lookupCatalog();
    // The result carries the catalog's own spelling, so "openai" yields "OpenAI". The key is not
    // trimmed here, in contrast to the model look-up.
    const std::pair<const char *, std::optional<std::string>> cases[] = {
        {"ollama", "ollama"},      {"OLLAMA", "ollama"}, {"openai", "OpenAI"},       {" ollama", std::nullopt},
        {"ollama ", std::nullopt}, {"", std::nullopt},   {"lmstudio", std::nullopt},
    };
    for (const auto &[id, expected] : cases) {
        const auto found = catalog.provider(id);
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, expected) << "[" << id << "]";
    }
}

TEST(VornAICatalogQueries, ModelLookUpTrimsTheKeyAndTakesTheFirstModelMatchingAnyName)
{
    const auto catalog = lookupCatalog();
    // Models are tried in catalog order, each with all of its names before the next one. If all
    // ids were compared before any alias, "second" would find the second model and not the first.
    const std::pair<const char *, std::optional<std::string>> cases[] = {
        {"first", "first"},       {"  VENDOR/SECOND-API \n", "second"}, // api model id, trimmed, any case
        {"second", "first"},                                            // an earlier model's alias wins over a later id
        {"shared-name", "first"},                                       // aliases compared lower-cased
        {"third", std::nullopt},                                        // the catalog id keeps its trailing blank
        {"third ", std::nullopt},                                       // and the argument loses its own
        {"third -api", "third "}, {"", std::nullopt},
        {" \t\n", std::nullopt},  {"fourth", std::nullopt},
    };
    for (const auto &[key, expected] : cases) {
        const auto found = catalog.model(key);
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, expected) << "[" << key << "]";
    }
}

TEST(VornAICatalogQueries, FilterKeepsCatalogOrderAndSwitchesOffEmptyTexts)
{
    const auto catalog = lookupCatalog();
    using Ids = std::vector<std::string>;
    struct Case {
        std::optional<std::string_view> providerId, deployment, recommendedFor;
        bool toolCalling, vision;
        Ids expected;
    };
    // Conditions are joined with "and": ollama, local, sql and tool calling leave only the first
    // model, because the third lacks tool calling. A false switch means no condition, so asking
    // for vision alone still returns the second model, which has both. An unknown provider gives
    // an empty list, not an unfiltered one.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, false, false, {"first", "second", "third "}},
        {"", "", "", false, false, {"first", "second", "third "}},
        {"Ollama", std::nullopt, std::nullopt, false, false, {"first", "third "}},
        {std::nullopt, "LOCAL", std::nullopt, false, false, {"first", "third "}},
        {std::nullopt, "cloud", std::nullopt, false, false, {"second"}},
        {std::nullopt, std::nullopt, "sql", false, false, {"first", "third "}}, // "SQL" is another label
        {std::nullopt, std::nullopt, "chat", false, false, {"first"}},
        {std::nullopt, std::nullopt, std::nullopt, true, false, {"first", "second"}},
        {std::nullopt, std::nullopt, std::nullopt, false, true, {"second", "third "}},
        {std::nullopt, std::nullopt, std::nullopt, true, true, {"second"}},
        {"ollama", "local", "sql", true, false, {"first"}},
        {"nobody", std::nullopt, std::nullopt, false, false, {}},
    };
    for (const auto &c : cases) {
        // In the failure text "-" stands for an absent condition, which keeps it apart from an
        // empty one.
        EXPECT_EQ(idsOf(catalog.filteredModels(c.providerId, c.deployment, c.recommendedFor, c.toolCalling, c.vision)),
                  c.expected)
            << c.providerId.value_or("-") << " " << c.deployment.value_or("-") << " " << c.recommendedFor.value_or("-")
            << " " << c.toolCalling << c.vision;
    }
}

} // namespace
