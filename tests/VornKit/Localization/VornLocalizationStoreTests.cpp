/*
 * Exercises the store that finds language packs on disk, merges them into one catalog per language
 * and resolves texts against it. Packs are written into temporary folders, a store is pointed at
 * them, and the outcome is read back through resolve(), where an untranslated text returns as its
 * English original. Catalogs stay cached until a reload or a folder registration, so the order of
 * writing, looking up and reloading matters in these cases. An override pack for English and the
 * JSON form of a pack are covered too.
 */
#include "VornKit/Localization/VornLocalizationStore.h"

#include "VornKit/Localization/LanguageTestEnvironment.h"
#include "VornKit/Localization/VornLocalizationPack.h"
#include "VornKit/Platform/LzfseDecoder.h"
#include "VornKit/Platform/XdgPaths.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <thread>

namespace vorn {
namespace {

using L = VornLanguage;

class LocalizationStore : public test::LanguageTestEnvironment {
protected:
    // Looks up one text, in German unless told otherwise. A miss returns the English text itself,
    // so an expected value equal to the input means that no translation was found.
    std::string text(VornLocalizationStore &store, std::string_view en, VornLanguage language = L::de,
                     std::optional<std::string_view> key = std::nullopt)
    {
        return store.resolve(key, en, "", language);
    }
};

TEST_F(LocalizationStore, SuiteFoldersLieInTheDataHome)
{
    // The base fixture points XDG_DATA_HOME at root/data, so both folders must resolve below the
    // temporary root.
    const auto suite = root() / "data" / "HalvanOn" / "Localizations";
    EXPECT_EQ(VornLocalizationStore::sharedSuiteLocalizationsDirectory(), suite);
    EXPECT_EQ(VornLocalizationStore::customLanguagePacksDirectory(), suite / "Custom");
}

TEST_F(LocalizationStore, SearchesExtraFoldersNewestFirstThenCustomResourcesAndSuite)
{
    VornLocalizationStore store({root() / "given"});
    store.registerSearchDirectory(root() / "first");
    store.registerSearchDirectory(root() / "second");
    store.registerSearchDirectory(root() / "first"); // already there: not added again

    // Registered folders come before the one given to the constructor, the latest first.
    // Registering "first" a second time neither duplicates it nor moves it ahead of "second".
    std::vector<std::filesystem::path> expected = {root() / "second", root() / "first", root() / "given",
                                                   VornLocalizationStore::customLanguagePacksDirectory()};
    // The resource folder is optional, so the expected list contains it only when the platform
    // code reports one.
    if (auto resources = XdgPaths::resourceDirectory()) {
        expected.push_back(*resources / "Localizations");
    }
    expected.push_back(VornLocalizationStore::sharedSuiteLocalizationsDirectory());
    EXPECT_EQ(store.candidateDirectories(), expected);
}

TEST_F(LocalizationStore, EarlierFoldersWinPerKeyAndEmptyTranslationsHideNothing)
{
    const auto extra = root() / "extra";
    writePack(extra, "de.json", R"({"Open": "Öffnen [extra]", "Close": ""})");
    writePack(VornLocalizationStore::customLanguagePacksDirectory(), "de.json",
              R"({"Open": "Öffnen [custom]", "Save": "Sichern", "Close": "Schließen [custom]"})");
    // This file has the pack-object form while the other two are flat maps; both forms merge into
    // the same catalog.
    writePack(VornLocalizationStore::sharedSuiteLocalizationsDirectory(), "de.json",
              R"({"strings": {"Save": "Speichern", "Quit": "Beenden", "Close": "Schließen"}})");

    VornLocalizationStore store({extra});
    struct Row {
        const char *en;
        const char *expected;
    };
    // "Close" is empty in the extra folder, so the search goes on and takes the custom text, which
    // in turn hides the suite's. "Help" is in no pack and stays English.
    const Row rows[] = {
        {"Open", "Öffnen [extra]"},      {"Save", "Sichern"}, {"Quit", "Beenden"},
        {"Close", "Schließen [custom]"}, {"Help", "Help"},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(text(store, row.en), row.expected) << row.en;
    }
}

// A file is read as a pack object first and as a flat map of strings when that yields nothing.
// Rows whose expected text equals the English one are files from which no usable translation came.
TEST_F(LocalizationStore, FilesOfEitherFormAndTheirFallbacks)
{
    struct Row {
        const char *name;
        const char *json;
        const char *en;
        const char *expected;
    };
    // Both rows looking up "code" have empty maps, so the flat reading is tried, but a Boolean or
    // an object among the values makes that fail as well. Otherwise "code" would have come back as
    // "de". In the "not UTF-8" row, the byte C3 opens a two-byte sequence that 28 cannot continue.
    const Row rows[] = {
        {"flat map", R"({"Open": "Öffnen"})", "Open", "Öffnen"},
        {"pack object", R"({"code": "de", "isRTL": false, "strings": {"Open": "Öffnen"}})", "Open", "Öffnen"},
        {"pack with nulls", R"({"code": null, "strings": {"Open": "Öffnen"}, "templates": null})", "Open", "Öffnen"},
        {"pack with only templates", R"({"templates": {"Open {0}": "{0} öffnen"}})", "Open db", "db öffnen"},
        // Both maps empty: read again as a flat map, whose members become translations under their names.
        {"metadata only", R"({"code": "de", "nativeName": "Deutsch", "englishName": "German"})", "nativeName",
         "Deutsch"},
        {"metadata with a Boolean", R"({"code": "de", "isRTL": false})", "code", "code"},
        {"empty strings object", R"({"code": "de", "strings": {}})", "code", "code"},
        // A member of the wrong type makes the pack unreadable; as a flat map it fails too.
        {"string list", R"({"strings": ["Open"]})", "Open", "Open"},
        {"number value", R"({"strings": {"Open": 1}})", "Open", "Open"},
        {"not JSON", R"({"Open": "Öffnen")", "Open", "Open"},
        {"array", R"(["Open", "Öffnen"])", "Open", "Open"},
        {"not UTF-8", "{\"Open\": \"\xC3\x28\"}", "Open", "Open"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own folder and its own store, so neither a file nor a cached catalog
        // carries over to the next row.
        const auto folder = root() / "forms" / row.name;
        writePack(folder, "de.json", row.json);
        VornLocalizationStore store({folder});
        EXPECT_EQ(text(store, row.en), row.expected);
    }
}

// Within one folder the two files are alternatives, not layers: once the compressed pack is
// readable, the plain one adds nothing, not even for texts the compressed one lacks.
TEST_F(LocalizationStore, CompressedPackIsReadInsteadOfTheJSONBesideIt)
{
    const auto folder = root() / "packs";
    test::writeFile(folder / "de.json.lzfse", test::readFile(test::fixture("lzfse/de-small.json.lzfse")));
    writePack(folder, "de.json", R"({"Connect": "from the plain file", "Quit": "Beenden"})");
    writePack(folder, "ja.json.lzfse", test::readFile(test::fixture("lzfse/ja-flat.json.lzfse")));
    VornLocalizationStore store({folder});
    EXPECT_EQ(text(store, "Connect"), "Verbinden");
    EXPECT_EQ(text(store, "Connected to db1"), "Verbunden mit db1");
    EXPECT_EQ(text(store, "Quit"), "Quit"); // the plain file was not read
    EXPECT_EQ(text(store, "Settings", L::ja), "設定");
}

// What counts is whether the compressed file can be read, not whether it holds the wanted text. A
// damaged stream and plain JSON under the compressed extension both lead to the file beside it.
TEST_F(LocalizationStore, UnusableCompressedPackFallsBackToTheJSONBesideIt)
{
    struct Row {
        const char *name;
        std::string compressed;
    };
    const Row rows[] = {
        {"truncated stream", test::readFile(test::fixture("lzfse/corrupt-truncated.json.lzfse"))},
        {"not a stream", "{\"Open\": \"plain JSON with the wrong extension\"}"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const auto folder = root() / "fallback" / row.name;
        writePack(folder, "de.json.lzfse", row.compressed);
        writePack(folder, "de.json", R"({"Open": "Öffnen"})");
        VornLocalizationStore store({folder});
        EXPECT_EQ(text(store, "Open"), "Öffnen");
    }

    // An empty object is a readable (empty) flat map, so the plain file beside it is not read.
    const auto folder = root() / "fallback" / "empty object";
    // This fixture holds the empty object, so it separates "readable but empty" from the
    // unreadable files above.
    writePack(folder, "de.json.lzfse", test::readFile(test::fixture("lzfse/tiny.json.lzfse")));
    writePack(folder, "de.json", R"({"Open": "Öffnen"})");
    VornLocalizationStore store({folder});
    EXPECT_EQ(text(store, "Open"), "Open");
}

TEST_F(LocalizationStore, MissingFoldersAndFoldersNamedLikePacksAreSkipped)
{
    const auto folder = root() / "packs";
    // A directory bearing the name of a compressed pack; it must neither be read as one nor keep
    // de.json beside it from being found.
    std::filesystem::create_directories(folder / "de.json.lzfse");
    writePack(folder, "de.json", R"({"Open": "Öffnen"})");
    writePack(root() / "plain-file", "x", "");
    // The unusable folders come first, so a failure in either would show before the good folder is
    // reached. The second one is a regular file, so looking for a pack beneath it fails
    // differently from a missing folder.
    VornLocalizationStore store({root() / "missing", root() / "plain-file" / "x", folder});
    EXPECT_EQ(text(store, "Open"), "Öffnen");
}

TEST_F(LocalizationStore, CatalogsAreCachedUntilReloaded)
{
    const auto folder = root() / "packs";
    VornLocalizationStore store({folder});
    EXPECT_EQ(text(store, "Open"), "Open"); // empty catalog, cached too

    writePack(folder, "de.json", R"({"Open": "Öffnen"})");
    // The pack exists by now, but the empty catalog from the first lookup is still cached, so the
    // miss persists until the reload.
    EXPECT_EQ(text(store, "Open"), "Open");
    store.reloadCatalogs();
    EXPECT_EQ(text(store, "Open"), "Öffnen");

    writePack(folder, "de.json", R"({"Open": "Aufmachen"})");
    EXPECT_EQ(text(store, "Open"), "Öffnen");
    store.registerSearchDirectory(folder); // known folder: only clears the cache
    EXPECT_EQ(text(store, "Open"), "Aufmachen");
    const auto directories = store.candidateDirectories();
    // Registering the known folder again cleared the cache but left the list alone: the folder is
    // still in front and is listed once.
    EXPECT_EQ(directories.front(), folder);
    EXPECT_EQ(std::count(directories.begin(), directories.end(), folder), 1);

    // A newly registered folder goes before the others and is seen at once.
    const auto newer = root() / "newer";
    writePack(newer, "de.json", R"({"Open": "Öffnen [neu]"})");
    // No reloadCatalogs() is needed here, as registering a folder drops the cached catalogs as
    // well.
    store.registerSearchDirectory(newer);
    EXPECT_EQ(text(store, "Open"), "Öffnen [neu]");
}

TEST_F(LocalizationStore, PreloadReadsThePackOnceAndSkipsEnglishAndTurkish)
{
    const auto folder = root() / "packs";
    writePack(folder, "de.json", R"({"Open": "Öffnen"})");
    writePack(folder, "tr.json", R"({"Open": "Aç [pack]"})");
    VornLocalizationStore store({folder});
    store.preloadIfNeeded(L::de);
    store.preloadIfNeeded(L::tr);
    // With the files gone, the German text below can come only from the catalog that the preload
    // put in the cache.
    std::filesystem::remove_all(folder);
    EXPECT_EQ(text(store, "Open"), "Öffnen");
    // Turkish uses the text passed by the caller. Had the pack been consulted, "Aç [pack]" would
    // have come back.
    EXPECT_EQ(store.resolve(std::nullopt, "Open", "Aç", L::tr), "Aç");
}

TEST_F(LocalizationStore, LoadingCatalogsLeavesLanguagesApart)
{
    const auto folder = root() / "packs";
    writePack(folder, "pt-PT.json", R"({"Open": "Abrir [PT]"})");
    writePack(folder, "zh-Hant.json", R"({"Open": "打開"})");
    VornLocalizationStore store({folder});
    EXPECT_EQ(store.loadCatalogFromDisk("pt-PT").strings().at("Open"), "Abrir [PT]");
    // The regional code must match exactly: a pt-PT pack does not stand in for pt-BR, just as the
    // Traditional Chinese pack below does not serve Simplified Chinese.
    EXPECT_TRUE(store.loadCatalogFromDisk("pt-BR").isEmpty());
    EXPECT_EQ(text(store, "Open", L::zhHant), "打開");
    EXPECT_EQ(text(store, "Open", L::zhHans), "Open");
}

// An override pack supplies texts for English itself. Each successful load replaces the one
// before, and a load that throws leaves the current one in force until clearCustomPack() drops it.
TEST_F(LocalizationStore, OverridePackReplacesAndKeepsOnFailure)
{
    VornLocalizationStore store;
    const auto flat = root() / "flat.json";
    const auto pack = root() / "pack.json";
    test::writeFile(flat, R"({"Open": "Open it", "Close": "Close it"})");
    test::writeFile(pack, R"({"isRTL": true, "strings": {"Open": "Opened"}, "templates": {"Save {0}": "Keep {0}"}})");

    store.loadJSONPack(flat);
    EXPECT_EQ(text(store, "Close", L::en), "Close it");
    store.loadJSONPack(pack); // replaces, never merges; a pack object's templates are not used
    EXPECT_EQ(text(store, "Open", L::en), "Opened");
    EXPECT_EQ(text(store, "Close", L::en), "Close");
    EXPECT_EQ(text(store, "Save file", L::en), "Save file");

    // The exception tells the failures apart: unsuitable content gives a pack error, a missing
    // file a filesystem error, and a damaged stream a decoder error.
    const auto broken = root() / "broken.json";
    test::writeFile(broken, R"({"strings": {"Open": 1}})");
    EXPECT_THROW(store.loadJSONPack(broken), VornLocalizationPackError);
    test::writeFile(broken, "not json");
    EXPECT_THROW(store.loadJSONPack(broken), VornLocalizationPackError);
    EXPECT_THROW(store.loadJSONPack(root() / "missing.json"), std::filesystem::filesystem_error);
    // The extension is recognised whatever its case; otherwise the bytes would be parsed as JSON
    // and a pack error thrown instead of the decoder's.
    const auto compressed = root() / "pack.JSON.LZFSE";
    test::writeFile(compressed, test::readFile(test::fixture("lzfse/corrupt-truncated.json.lzfse")));
    EXPECT_THROW(store.loadJSONPack(compressed), LzfseError);
    // After four failed loads the text from pack.json still applies.
    EXPECT_EQ(text(store, "Open", L::en), "Opened");

    const auto good = root() / "overrides.json.lzfse";
    test::writeFile(good, test::readFile(test::fixture("lzfse/ja-flat.json.lzfse")));
    store.loadJSONPack(good);
    EXPECT_EQ(text(store, "Settings", L::en), "設定");
    EXPECT_EQ(text(store, "Open", L::en), "Open");

    store.clearCustomPack();
    EXPECT_EQ(text(store, "Settings", L::en), "Settings");
}

TEST_F(LocalizationStore, CanonicallyEquivalentTextsFindTheSameTranslation)
{
    const auto folder = root() / "packs";
    // The doubled backslash leaves the escape for the JSON parser, so the key becomes "e" followed
    // by a combining accent.
    writePack(folder, "fr.json", "{\"Cafe\\u0301 menu\": \"Carte du café\"}"); // decomposed in the pack
    VornLocalizationStore store({folder});
    EXPECT_EQ(text(store, "Caf\u00E9 menu", L::fr), "Carte du café"); // composed at the call site
    EXPECT_EQ(text(store, "Cafe\u0301 menu", L::fr), "Carte du café");
}

// Readers must see complete catalogs even while another thread keeps dropping them. A lookup that
// met a half-cleared cache would return English and be counted as wrong.
TEST_F(LocalizationStore, LookupsFromManyThreadsWhileTheCacheIsCleared)
{
    const auto folder = root() / "packs";
    writePack(folder, "de.json", R"({"strings": {"Open": "Öffnen"}, "templates": {"{0} rows": "{0} Zeilen"}})");
    VornLocalizationStore store({folder});
    // All four readers add to this counter, so it has to be atomic. It covers 4 × 300 × 2 = 2400
    // lookups.
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int reader = 0; reader < 4; ++reader) {
        readers.emplace_back([&] {
            for (int round = 0; round < 300; ++round) {
                wrong += text(store, "Open") == "Öffnen" ? 0 : 1;
                wrong += text(store, "12 rows") == "12 Zeilen" ? 0 : 1;
            }
        });
    }
    // Each round drops the cache twice, since registering a known folder clears it too. That makes
    // 100 clearings against the running readers.
    for (int round = 0; round < 50; ++round) {
        store.reloadCatalogs();
        store.registerSearchDirectory(folder);
    }
    // Joining comes before the count is read and before the store goes out of scope, because the
    // threads hold references to both. Destroying a thread that is still joinable would end the
    // process.
    for (auto &reader : readers) {
        reader.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

// Writing emits every member, but reading does not demand them: an empty object gives a default
// pack. A member of the wrong type, such as a string for isRTL, is refused with the pack's own
// error type.
TEST(VornLocalizationPackJSON, WritesAllSixKeysAndReadsThemBack)
{
    VornLocalizationPack pack{"de", "Deutsch", "German", false, {{"Open", "Öffnen"}}, {{"{0} rows", "{0} Zeilen"}}};
    const nlohmann::json json = pack;
    EXPECT_EQ(json.size(), 6U);
    for (const char *key : {"code", "nativeName", "englishName", "isRTL", "strings", "templates"}) {
        EXPECT_TRUE(json.contains(key)) << key;
    }
    EXPECT_EQ(json.get<VornLocalizationPack>(), pack);
    EXPECT_EQ(nlohmann::json::object().get<VornLocalizationPack>(), VornLocalizationPack{});
    EXPECT_THROW((void)nlohmann::json({{"isRTL", "no"}}).get<VornLocalizationPack>(), VornLocalizationPackError);
}

} // namespace
} // namespace vorn
