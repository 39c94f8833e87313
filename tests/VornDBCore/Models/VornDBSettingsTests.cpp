#include "VornDBCore/Models/VornDBSettings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace vorndb;
using vorn::VornAIProvider;
using vorn::VornLanguage;

TEST(VornDBSettings, Defaults)
{
    const VornDBSettings settings = VornDBSettings::defaults();
    EXPECT_EQ(settings.language, VornLanguage::current());
    EXPECT_EQ(settings.defaultPageSize, 100);
    EXPECT_TRUE(settings.confirmDestructiveOnLocal);
    EXPECT_TRUE(settings.alwaysConfirmProd);
    EXPECT_EQ(settings.aiProvider, VornAIProvider::ollamaLocal);
    EXPECT_EQ(settings.aiEndpoint, "http://127.0.0.1:11439/v1/chat/completions");
    EXPECT_EQ(settings.aiModel, "qwen2.5-coder:7b");
    EXPECT_FALSE(settings.startInMenuBarOnly);
    EXPECT_FALSE(settings.hideDockIcon);

    const nlohmann::json json = settings;
    EXPECT_EQ(json.size(), 9u);
    EXPECT_EQ(json.get<VornDBSettings>(), settings);
}

TEST(VornDBSettings, ConstructionClampsThePageSizeButReadingDoesNot)
{
    const std::vector<std::pair<std::int64_t, std::int64_t>> cases = {
        {0, 10}, {9, 10}, {10, 10}, {250, 250}, {1000, 1000}, {1001, 1000}, {5000, 1000}, {-7, 10}};
    for (const auto &[given, stored] : cases) {
        VornDBSettings values;
        values.defaultPageSize = given;
        EXPECT_EQ(VornDBSettings::make(values).defaultPageSize, stored) << given;
    }
    nlohmann::json json = VornDBSettings::defaults();
    json["defaultPageSize"] = 0;
    EXPECT_EQ(json.get<VornDBSettings>().defaultPageSize, 0);
}

TEST(VornDBSettings, EveryKeyButTheLanguageIsStrict)
{
    const nlohmann::json json = VornDBSettings::defaults();
    for (const auto &[key, value] : json.items()) {
        nlohmann::json missing = json;
        missing.erase(key);
        EXPECT_THROW((void)missing.get<VornDBSettings>(), nlohmann::json::exception) << key;
    }
    const std::vector<std::pair<const char *, nlohmann::json>> badValues = {
        {"aiProvider", "OllamaLocal"}, {"aiProvider", "claude"}, {"hideDockIcon", "false"},
        {"defaultPageSize", 100.5},    {"aiModel", nullptr},     {"confirmDestructiveOnLocal", 1},
    };
    for (const auto &[key, value] : badValues) {
        nlohmann::json bad = json;
        bad[key] = value;
        EXPECT_THROW((void)bad.get<VornDBSettings>(), nlohmann::json::exception) << key << " = " << value;
    }

    nlohmann::json turkish = json;
    turkish["language"] = "tr";
    turkish["aiModel"] = "m";
    const auto read = turkish.get<VornDBSettings>();
    EXPECT_EQ(read.language, VornLanguage::tr);
    EXPECT_EQ(read.aiModel, "m");
    for (const nlohmann::json &lenient : {nlohmann::json("xx-unknown"), nlohmann::json(""), nlohmann::json("system"),
                                          nlohmann::json(42), nlohmann::json(nullptr)}) {
        nlohmann::json odd = turkish;
        odd["language"] = lenient;
        const auto oddRead = odd.get<VornDBSettings>();
        EXPECT_EQ(oddRead.aiModel, "m") << lenient << " keeps the other fields";
        EXPECT_EQ(oddRead.language, VornLanguage::systemResolved()) << lenient;
    }
    nlohmann::json regional = json;
    regional["language"] = "de_DE";
    EXPECT_EQ(regional.get<VornDBSettings>().language, VornLanguage::de);
}

TEST(VornDBSettings, AIConfigUsesTheStoredValuesExactly)
{
    VornDBSettings settings = VornDBSettings::defaults();
    settings.aiProvider = VornAIProvider::openAI;
    settings.aiEndpoint = "";
    settings.aiModel = "";
    const vorn::VornAIConfig config = settings.aiConfig();
    EXPECT_EQ(config.provider, VornAIProvider::openAI);
    EXPECT_EQ(config.endpointURL, "");
    EXPECT_EQ(config.model, "") << "an empty model is not replaced by the provider's default";
}
