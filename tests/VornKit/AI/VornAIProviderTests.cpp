/*
 * Pins how a provider choice turns into a usable configuration: raw strings, display names,
 * default models and endpoints, and the JSON form. The credits provider is the moving part,
 * because its endpoint and its label are looked up from the gateway setting when asked for. That
 * setting has ranked sources: an explicit argument, then the environment variable, then the
 * defaults key, then a built-in URL. Tests that touch these process-wide sources must put them
 * back, or later tests would see them.
 */
#include "VornKit/AI/VornAIConfig.h"
#include "VornKit/Credits/VornCreditsGateway.h"
#include "VornKit/Platform/UserDefaults.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace vorn;

namespace {

// Clears both gateway overrides for the test and restores the defaults key afterwards.
class GatewayOverrides : public ::testing::Test {
protected:
    // Runs even after a failed assertion, so a gateway URL stored by the test body cannot leak
    // into other tests.
    void TearDown() override { UserDefaults::standard().remove(VornCreditsGateway::gatewayURLDefaultsKey); }
    test::ScopedEnv environment_{VornCreditsGateway::gatewayURLEnvironmentVariable, std::nullopt};
};

} // namespace

TEST(VornAIProvider, CasesRawValuesAndDefaults)
{
    struct Row {
        VornAIProvider provider;
        const char *raw, *model;
    };
    const std::vector<Row> table = {{VornAIProvider::ollamaLocal, "ollamaLocal", "llama3.2"},
                                    {VornAIProvider::openAI, "openAI", "gpt-4o-mini"},
                                    {VornAIProvider::halvanOnCredits, "halvanOnCredits", "halvanon-auto"}};
    // The table also fixes the order of the provider list. A size mismatch has to stop the test
    // here, since the loop indexes both lists together.
    ASSERT_EQ(allVornAIProviders().size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(allVornAIProviders()[i], table[i].provider);
        EXPECT_EQ(rawValue(table[i].provider), table[i].raw);
        EXPECT_EQ(vornAIProviderFromRawValue(table[i].raw), table[i].provider);
        EXPECT_EQ(defaultModel(table[i].provider), table[i].model);
        EXPECT_EQ(nlohmann::json(table[i].provider), table[i].raw);
    }
    EXPECT_EQ(defaultEndpoint(VornAIProvider::ollamaLocal), "http://127.0.0.1:11434/api/chat");
    EXPECT_EQ(defaultEndpoint(VornAIProvider::openAI), "https://api.openai.com/v1/chat/completions");
    // Parsing is exact: wrong case, a shortened name, an empty string and a leading space each
    // give no provider.
    for (const char *raw : {"OpenAI", "ollama", "", " openAI"}) {
        EXPECT_EQ(vornAIProviderFromRawValue(raw), std::nullopt) << raw;
    }
    EXPECT_EQ(displayName(VornAIProvider::ollamaLocal, VornLanguage::en), "Local Ollama (100% Offline)");
    EXPECT_EQ(displayName(VornAIProvider::openAI, VornLanguage::tr), "OpenAI Uyumlu (Kendi Anahtarın)");
    {
        // The credits label depends on the environment, so the variable is cleared here whatever
        // the machine running the test has set.
        test::ScopedEnv unset(VornCreditsGateway::gatewayURLEnvironmentVariable, std::nullopt);
        EXPECT_EQ(displayName(VornAIProvider::halvanOnCredits, VornLanguage::en), "HalvanOn Credits (not configured)");
        EXPECT_EQ(displayName(VornAIProvider::halvanOnCredits, VornLanguage::tr), "HalvanOn Kredisi (ayarlanmamış)");
    }
    // Once a gateway is configured, the label shows its host without the scheme.
    test::ScopedEnv configured(VornCreditsGateway::gatewayURLEnvironmentVariable, "https://gateway.example.test");
    EXPECT_EQ(displayName(VornAIProvider::halvanOnCredits, VornLanguage::en),
              "HalvanOn Credits (gateway.example.test)");
}

TEST(VornAIConfig, AbsentValuesTakeTheProviderDefaultsGivenOnesAreKept)
{
    const auto openAI = VornAIConfig::make(VornAIProvider::openAI);
    EXPECT_EQ(openAI.endpointURL, "https://api.openai.com/v1/chat/completions");
    EXPECT_EQ(openAI.model, "gpt-4o-mini");
    // An empty string counts as a given value, so it is kept; only nullopt brings in the default
    // model.
    const auto emptyModel = VornAIConfig::make(VornAIProvider::openAI, std::nullopt, "");
    EXPECT_EQ(emptyModel.model, "");
    EXPECT_EQ(emptyModel.endpointURL, openAI.endpointURL);
    const auto given = VornAIConfig::make(VornAIProvider::ollamaLocal, "http://h/api/chat", "qwen");
    // The extra parentheses keep the preprocessor from splitting the braced initializer at its
    // commas.
    EXPECT_EQ(given, (VornAIConfig{VornAIProvider::ollamaLocal, "http://h/api/chat", "qwen"}));
}

TEST(VornAIConfig, JSONRoundTripAndStrictReading)
{
    const VornAIConfig config{VornAIProvider::halvanOnCredits, "https://g/v1/ai/chat/completions", "auto"};
    const nlohmann::json json = config;
    EXPECT_EQ(json,
              nlohmann::json::parse(
                  R"({"provider":"halvanOnCredits","endpointURL":"https://g/v1/ai/chat/completions","model":"auto"})"));
    EXPECT_EQ(json.get<VornAIConfig>(), config);
    for (const char *key : {"provider", "endpointURL", "model"}) {
        nlohmann::json missing = json;
        missing.erase(key);
        EXPECT_THROW((void)missing.get<VornAIConfig>(), nlohmann::json::exception) << key;
    }
    // An unknown provider must throw. A plain NLOHMANN_JSON_SERIALIZE_ENUM mapping would quietly
    // read it as its first entry.
    nlohmann::json unknown = json;
    unknown["provider"] = "anthropic";
    EXPECT_THROW((void)unknown.get<VornAIConfig>(), nlohmann::json::exception);
}

TEST_F(GatewayOverrides, CreditsEndpointFollowsTheGatewayResolvedAtThatMoment)
{
    EXPECT_EQ(VornAIConfig::make(VornAIProvider::halvanOnCredits).endpointURL,
              std::string(VornCreditsGateway::defaultGatewayURL) + "/v1/ai/chat/completions");

    UserDefaults::standard().set(VornCreditsGateway::gatewayURLDefaultsKey, "https://defaults.test/");
    EXPECT_EQ(defaultEndpoint(VornAIProvider::halvanOnCredits), "https://defaults.test/v1/ai/chat/completions");
    {
        // The environment outranks the stored default, and surrounding whitespace and both
        // trailing slashes are dropped before the path is added.
        test::ScopedEnv environment(VornCreditsGateway::gatewayURLEnvironmentVariable, " https://env.test// \n");
        EXPECT_EQ(VornAIConfig::make(VornAIProvider::halvanOnCredits).endpointURL,
                  "https://env.test/v1/ai/chat/completions");
        EXPECT_EQ(VornCreditsGateway::resolvedGatewayURL("https://override.test"), "https://override.test");
        EXPECT_EQ(VornCreditsGateway::resolvedGatewayURL("  "), "https://env.test") << "a blank override loses";
    }
    {
        // A blank variable counts as unset, so the value stored earlier in this test shows
        // through, without its trailing slash.
        test::ScopedEnv blank(VornCreditsGateway::gatewayURLEnvironmentVariable, "   ");
        EXPECT_EQ(VornCreditsGateway::resolvedGatewayURL(), "https://defaults.test");
    }
}
