/*
 * Fixes the order in which a displayed text is looked up: custom override, the caller's own
 * English or Turkish, the language pack, the parent's pack, and finally English. The fixture
 * writes packs into the shared suite folder, and the tests call the free functions or a store of
 * their own against them. The override pack and the current language are shared state, so a test
 * sets them before the lookups that depend on them.
 */
#include "VornKit/Localization/VornText.h"

#include "VornKit/Localization/LanguageTestEnvironment.h"

namespace vorn {
namespace {

using L = VornLanguage;

// Gives each test the same packs, whose wording differs enough to show which source supplied an
// answer.
class VornTextOrder : public test::LanguageTestEnvironment {
protected:
    void SetUp() override
    {
        LanguageTestEnvironment::SetUp();
        const auto suite = VornLocalizationStore::sharedSuiteLocalizationsDirectory();
        // A pack may split its entries into strings and templates, as here, or be one flat map of
        // strings like the Portuguese ones.
        writePack(suite, "de.json", R"({
            "strings": {"Settings": "Einstellungen", "toolbar.run": "Ausführen", "Run": "Starten"},
            "templates": {"Connected to {0}": "Verbunden mit {0}"}
        })");
        writePack(suite, "pt-BR.json", R"({"Settings": "Configurações", "Run": "Executar"})");
        writePack(suite, "pt-PT.json", R"({"Settings": "Definições"})");
        writePack(suite, "zh-Hans.json", R"({"strings": {"Settings": "设置"}, "templates": {"{0} rows": "{0} 行"}})");
        // These two are decoys. No expected result contains their text, so any lookup of English
        // or Turkish in a pack would fail a test.
        writePack(suite, "tr.json", R"({"Settings": "from a pack"})");
        writePack(suite, "en.json", R"({"Settings": "from a pack"})");
    }
};

TEST_F(VornTextOrder, OverrideThenCallSiteThenPackThenParentThenEnglish)
{
    struct Row {
        std::optional<std::string> key;
        std::string en;
        std::string tr;
        VornLanguage language;
        std::string expected;
    };
    // The German pack translates both toolbar.run and Run, with different words, so the first two
    // German rows show the key winning and the English text serving when the key is unknown. In
    // the template row {0} captures db1; "Connected to " leaves nothing to capture, so it stays
    // English. An empty Turkish text also falls back to English.
    const Row rows[] = {
        // English and Turkish never consult a pack.
        {std::nullopt, "Settings", "Ayarlar", L::en, "Settings"},
        {std::nullopt, "Settings", "Ayarlar", L::tr, "Ayarlar"},
        {std::nullopt, "Settings", "", L::tr, "Settings"},
        {std::nullopt, "", "Ayarlar", L::en, ""},
        // A pack language: by key, then by English text, then templates.
        {"toolbar.run", "Run", "Çalıştır", L::de, "Ausführen"},
        {"toolbar.missing", "Run", "Çalıştır", L::de, "Starten"},
        {std::nullopt, "Run", "Çalıştır", L::de, "Starten"},
        {std::nullopt, "Connected to db1", "db1 bağlandı", L::de, "Verbunden mit db1"},
        {std::nullopt, "Connected to ", "", L::de, "Connected to "},
        {std::nullopt, "Disconnect", "Bağlantıyı kes", L::de, "Disconnect"},
        // No pack at all: English.
        {std::nullopt, "Settings", "Ayarlar", L::fr, "Settings"},
        // Fallback parents fill what the regional pack lacks.
        {std::nullopt, "Settings", "Ayarlar", L::ptPT, "Definições"},
        {std::nullopt, "Run", "Çalıştır", L::ptPT, "Executar"},
        {std::nullopt, "Settings", "Ayarlar", L::zhHant, "设置"},
        {std::nullopt, "12 rows", "12 satır", L::zhHant, "12 行"},
        {std::nullopt, "Run", "Çalıştır", L::zhHant, "Run"},
        // The parent relation is one way.
        {std::nullopt, "Run", "Çalıştır", L::ptBR, "Executar"},
        {std::nullopt, "12 rows", "12 satır", L::zhHans, "12 行"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.en + " in " + std::string(row.language.rawValue()));
        // The view points into the row's own string, which outlives the call.
        const std::optional<std::string_view> key = row.key ? std::optional<std::string_view>(*row.key) : std::nullopt;
        EXPECT_EQ(vornText(row.en, row.tr, key, row.language), row.expected);
    }
}

TEST_F(VornTextOrder, TheOverridePackComesFirstForEveryLanguage)
{
    const auto overrides = root() / "override.json";
    // Run and Cancel are empty on purpose: an empty entry must let the search go on, not blank the
    // label.
    test::writeFile(overrides, R"({"Settings": "Custom settings", "toolbar.run": "Go", "Run": "", "Cancel": ""})");
    VornLocalizationStore::shared().loadJSONPack(overrides);

    // English and Turkish skip language packs but not the override, and Japanese has no pack here
    // at all.
    for (const VornLanguage language : {L::en, L::tr, L::de, L::ja}) {
        SCOPED_TRACE(std::string(language.rawValue()));
        EXPECT_EQ(vornText("Settings", "Ayarlar", std::nullopt, language), "Custom settings");
        // The key is tried first, so the empty override for Run does not get in the way.
        EXPECT_EQ(vornText("Run", "Çalıştır", "toolbar.run", language), "Go");
        // An empty override is no override.
        EXPECT_EQ(vornText("Cancel", "İptal", std::nullopt, language), language == L::tr ? "İptal" : "Cancel");
    }
    // With no key, the empty Run entry is passed over and the German pack answers.
    EXPECT_EQ(vornText("Run", "Çalıştır", std::nullopt, L::de), "Starten");

    // Clearing must bring the caller's text back at once, with no result of the override left
    // behind.
    VornLocalizationStore::shared().clearCustomPack();
    EXPECT_EQ(vornText("Settings", "Ayarlar", std::nullopt, L::en), "Settings");
}

TEST_F(VornTextOrder, ShortFormsUseTheCurrentLanguage)
{
    VornLanguage::setCurrent(L::de);
    EXPECT_EQ(vornText("Settings", "Ayarlar"), "Einstellungen");
    VornLanguage::setCurrent(L::tr);
    EXPECT_EQ(vornText("Settings", "Ayarlar"), "Ayarlar");
    // An explicit language beats the current one, which is still Turkish here.
    EXPECT_EQ(vornText("Settings", "Ayarlar", L::en), "Settings");
}

TEST_F(VornTextOrder, AStoreRunsTheSameStepsOnItsOwnFolders)
{
    const auto folder = root() / "own";
    writePack(folder, "de.json", R"({"app.settings": "Optionen"})");
    VornLocalizationStore store({folder});
    EXPECT_EQ(store.string("app.settings", "Settings", "Ayarlar", L::de), "Optionen");
    // The store's own folder has no entry for Settings. This word exists only in the suite's
    // German pack, so a store must search that after its own folders.
    EXPECT_EQ(store.resolve(std::nullopt, "Settings", "Ayarlar", L::de), "Einstellungen");
    EXPECT_EQ(store.resolve(std::nullopt, "Settings", "Ayarlar", L::tr), "Ayarlar");
}

} // namespace
} // namespace vorn
