/*
 * Pins down how languages are listed, matched from locale tags, chosen from the environment and
 * stored as a preference. Value checks run as plain tests against handwritten tables. Tests that
 * set locale variables or the stored preference use a fixture, because both are state shared by
 * the whole process. There the usual path is to set the system languages, store or change a
 * preference, then compare the current language, the stored text and the posted notifications. An
 * observer has to exist before the setter it watches is called, or it misses the notification.
 */
#include "VornKit/Localization/VornLanguage.h"

#include "VornKit/Localization/LanguageTestEnvironment.h"
#include "VornKit/Platform/NotificationCenter.h"
#include "VornKit/Platform/UserDefaults.h"

#include <nlohmann/json.hpp>
#include <unicode/locid.h>

#include <any>
#include <stdexcept>
#include <unordered_set>

namespace vorn {
namespace {

using L = VornLanguage;
using test::LanguageTestEnvironment;

// Turns a list into strings so that a failed comparison prints codes and covers order as well as
// content. The parameter's fixed size means that a list with a case too few or too many does not
// even compile here.
std::vector<std::string> rawValues(const std::array<VornLanguage, VornLanguage::caseCount> &cases)
{
    std::vector<std::string> raw;
    for (const auto language : cases) {
        raw.emplace_back(language.rawValue());
    }
    return raw;
}

TEST(VornLanguageCases, FollowTheCaseOrderWithTheirRawValues)
{
    const std::vector<std::string> expected = {"ar", "az", "bg", "ca", "cs", "da",      "de",     "el", "en", "es",
                                               "fa", "fi", "fr", "he", "hi", "hr",      "hu",     "id", "it", "ja",
                                               "ko", "ms", "nb", "nl", "pl", "pt-BR",   "pt-PT",  "ro", "ru", "sk",
                                               "sv", "th", "tr", "uk", "vi", "zh-Hans", "zh-Hant"};
    EXPECT_EQ(rawValues(VornLanguage::allCases()), expected);
    // Parsing a raw value has to give back the case it came from; an empty optional compares
    // unequal to any language, so a failed parse shows up as well.
    for (const auto language : VornLanguage::allCases()) {
        EXPECT_EQ(VornLanguage::fromRawValue(language.rawValue()), language);
        EXPECT_EQ(language.identifier(), language.rawValue());
    }
}

TEST(VornLanguageCases, SortByEnglishNameIgnoringCase)
{
    // The order follows English names, not codes: zh-Hans and zh-Hant sit between ca and hr
    // because Chinese falls between Catalan and Croatian, and fa comes after nb because it sorts
    // as Persian.
    const std::vector<std::string> expected = {
        "ar",    "az",    "bg", "ca", "zh-Hans", "zh-Hant", "hr", "cs", "da", "nl", "en", "fi", "fr",
        "de",    "el",    "he", "hi", "hu",      "id",      "it", "ja", "ko", "ms", "nb", "fa", "pl",
        "pt-BR", "pt-PT", "ro", "ru", "sk",      "es",      "sv", "th", "tr", "uk", "vi"};
    EXPECT_EQ(rawValues(VornLanguage::sortedCases()), expected);
}

// Raw value parsing neither folds case nor trims, unlike match(), which accepts "EN" and "pt-br".
// An empty result here means that the text is not exactly one of the raw values.
TEST(VornLanguageCases, RawValueConstructionIsExact)
{
    EXPECT_EQ(VornLanguage::fromRawValue("pt-BR"), L::ptBR);
    EXPECT_EQ(VornLanguage::fromRawValue("pt-br"), std::nullopt);
    EXPECT_EQ(VornLanguage::fromRawValue("EN"), std::nullopt);
    EXPECT_EQ(VornLanguage::fromRawValue(" en"), std::nullopt);
    EXPECT_EQ(VornLanguage::fromRawValue(""), std::nullopt);
}

TEST(VornLanguageCases, NamesCodesAndParents)
{
    struct Row {
        VornLanguage language;
        const char *shortCode;
        const char *locale;
        const char *displayName;
        bool rtl;
        std::optional<VornLanguage> parent;
    };
    // The rows favour languages whose forms differ from each other. The plain short codes PT and
    // ZH belong to pt-BR and zh-Hans, so pt-PT and zh-Hant need longer ones, and these two are
    // also the rows with a fallback parent. Locales use an underscore where raw values use a
    // hyphen. English shows its name once, with no bracketed translation.
    const Row rows[] = {
        {L::en, "EN", "en", "English", false, std::nullopt},
        {L::tr, "TR", "tr", "Türkçe (Turkish)", false, std::nullopt},
        {L::ar, "AR", "ar", "العربية (Arabic)", true, std::nullopt},
        {L::fa, "FA", "fa", "فارسی (Persian)", true, std::nullopt},
        {L::he, "HE", "he", "עברית (Hebrew)", true, std::nullopt},
        {L::id, "ID", "id", "Bahasa Indonesia (Indonesian)", false, std::nullopt},
        {L::nb, "NB", "nb", "Norsk Bokmål (Norwegian Bokmål)", false, std::nullopt},
        {L::ptBR, "PT", "pt_BR", "Português (Brasil) (Portuguese (Brazil))", false, std::nullopt},
        {L::ptPT, "PT-PT", "pt_PT", "Português (Portugal) (Portuguese (Portugal))", false, L::ptBR},
        {L::zhHans, "ZH", "zh_Hans", "简体中文 (Chinese (Simplified))", false, std::nullopt},
        {L::zhHant, "ZH-TW", "zh_Hant", "繁體中文 (Chinese (Traditional))", false, L::zhHans},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.language.rawValue()));
        EXPECT_EQ(row.language.shortCode(), row.shortCode);
        EXPECT_EQ(row.language.locale(), row.locale);
        EXPECT_EQ(row.language.displayName(), row.displayName);
        EXPECT_EQ(row.language.isRTL(), row.rtl);
        EXPECT_EQ(row.language.fallbackParent(), row.parent);
    }
    // Counting over all cases catches a language outside the table that is wrongly marked
    // right-to-left; the three expected are ar, fa and he.
    int rightToLeft = 0;
    for (const auto language : VornLanguage::allCases()) {
        rightToLeft += language.isRTL() ? 1 : 0;
    }
    EXPECT_EQ(rightToLeft, 3);
}

// ICU normalizes a name while parsing it, so getting the same text back from getName() shows that
// the locale was already in canonical form. The last check closes the circle: match() must lead
// from the underscore form, such as pt_BR, back to the same case.
TEST(VornLanguageCases, EveryLocaleIsCanonicalForICUAndNamesItsLanguage)
{
    for (const auto language : VornLanguage::allCases()) {
        const std::string locale(language.locale());
        const icu::Locale parsed(locale.c_str());
        EXPECT_FALSE(parsed.isBogus()) << locale;
        EXPECT_EQ(std::string(parsed.getName()), locale);
        EXPECT_EQ(VornLanguage::match(locale), language) << locale;
    }
}

TEST(VornLanguageMatch, MapsLocaleTags)
{
    struct Row {
        const char *tag;
        std::optional<VornLanguage> expected;
    };
    // The primary subtag is compared whole, so "zhx" is not Chinese. For Chinese, the regions TW,
    // HK and MO select Traditional, even in "zh-Hans-HK" where the script says otherwise. For
    // Portuguese, the region PT alone leads to pt-PT, while a bare "pt" and other regions such as
    // AO give pt-BR. The codes no and nn map to nb, iw to he and in to id. Case, separator style
    // and trailing subtags make no difference.
    const Row rows[] = {
        {"  en_US \n", L::en},
        {"EN", L::en},
        {"pt-br", L::ptBR},
        {"zh_hans", L::zhHans},
        {"zh", L::zhHans},
        {"zh-CN", L::zhHans},
        {"zh-SG", L::zhHans},
        {"zh-Hant", L::zhHant},
        {"ZH_tw", L::zhHant},
        {"zh-HK", L::zhHant},
        {"zh-MO", L::zhHant},
        {"zh-Hant-TW", L::zhHant},
        {"zh-Hans-HK", L::zhHant},
        {"zhx", std::nullopt},
        {"pt", L::ptBR},
        {"pt-AO", L::ptBR},
        {"pt-MZ", L::ptBR},
        {"pt-PT", L::ptPT},
        {"pt-pt-x", L::ptPT},
        {"no", L::nb},
        {"nn-NO", L::nb},
        {"nb", L::nb},
        {"nb-NO", L::nb},
        {"iw-IL", L::he},
        {"in", L::id},
        {"in-ID", L::id},
        {"en-US", L::en},
        {"de-AT", L::de},
        {"fr_CA", L::fr},
        {"sr-Latn", std::nullopt},
        {"xx-YY", std::nullopt},
        {"", std::nullopt},
        {" \t\r\n", std::nullopt},
        {"---", std::nullopt},
        {"\u00A0de-CH\u3000", L::de}, // Unicode white space is trimmed too
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.tag);
        EXPECT_EQ(VornLanguage::match(row.tag), row.expected);
    }
}

TEST(VornLanguageMatch, ResolveTakesTheFirstMatchingTagOrEnglish)
{
    // "xx" is skipped as unknown, and fr-CA wins over de because list order is preference order.
    // English is the answer when nothing matches, the empty list included.
    EXPECT_EQ(VornLanguage::resolve({"xx", "fr-CA", "de"}), L::fr);
    EXPECT_EQ(VornLanguage::resolve({"xx", "yy"}), L::en);
    EXPECT_EQ(VornLanguage::resolve({}), L::en);
}

// GoogleTest uses the fixture class name as the suite name, so this empty subclass groups the
// tests below under a name of their own.
class VornLanguageSystem : public LanguageTestEnvironment {};

TEST_F(VornLanguageSystem, PreferredLanguagesComeFromTheEnvironment)
{
    struct Row {
        std::optional<std::string> lcAll;
        std::optional<std::string> lcMessages;
        std::optional<std::string> lang;
        std::optional<std::string> language;
        std::vector<std::string> expected;
    };
    // The locale is the first non-empty value of LC_ALL, LC_MESSAGES and LANG, with encoding and
    // modifier cut off and the underscore turned into a hyphen. LANGUAGE entries go in front of it
    // and empty ones are dropped: "fr_CA:sv::pt_BR.UTF-8" with LANG de_DE.UTF-8 gives fr-CA, sv,
    // pt-BR, de-DE. With no locale set at all, LANGUAGE is ignored, just as with the C locale.
    const Row rows[] = {
        {std::nullopt, std::nullopt, "de_DE.UTF-8", std::nullopt, {"de-DE"}},
        {std::nullopt, std::nullopt, "de_DE.UTF-8", "fr_CA:sv::pt_BR.UTF-8", {"fr-CA", "sv", "pt-BR", "de-DE"}},
        {std::nullopt, std::nullopt, "ca_ES@valencia", std::nullopt, {"ca-ES"}},
        {std::nullopt, "ja_JP.UTF-8", "de_DE.UTF-8", std::nullopt, {"ja-JP"}},
        {"tr_TR.UTF-8", "ja_JP.UTF-8", "de_DE.UTF-8", "", {"tr-TR"}},
        // The C locale names no language, and then LANGUAGE is not consulted either.
        {std::nullopt, std::nullopt, "C", "fr", {}},
        {"POSIX", std::nullopt, "de_DE.UTF-8", "fr", {}},
        {std::nullopt, std::nullopt, "C.UTF-8", "fr", {}},
        {std::nullopt, std::nullopt, std::nullopt, "fr", {}},
        {"", "", "it_IT", std::nullopt, {"it-IT"}},
    };
    for (const auto &row : rows) {
        // These need names: an unnamed temporary would be destroyed before the call below reads
        // the environment.
        test::ScopedEnv lcAll("LC_ALL", row.lcAll);
        test::ScopedEnv lcMessages("LC_MESSAGES", row.lcMessages);
        test::ScopedEnv lang("LANG", row.lang);
        test::ScopedEnv language("LANGUAGE", row.language);
        EXPECT_EQ(VornLanguage::systemPreferredLanguages(), row.expected)
            << "LC_ALL=" << row.lcAll.value_or("-") << " LANG=" << row.lang.value_or("-");
    }
}

TEST_F(VornLanguageSystem, CurrentFollowsTheStoredPreferenceOrTheSystem)
{
    struct Row {
        std::optional<nlohmann::json> stored;
        std::optional<std::string> languageList;
        VornLanguage current;
        bool following;
        std::string code;
    };
    // The stored text is trimmed, and "system" is recognized in any case, yet the reported code
    // keeps its spelling: "  SYSTEM\n" reports "SYSTEM". Blank text counts as following the
    // system. An unknown code such as "xx" does not count as following, although the language
    // still comes from the system list, or is English if that matches nothing. The number 42 is
    // read as the text "42" and so behaves like an unknown code.
    const Row rows[] = {
        {std::nullopt, "xx:fr_CA", L::fr, true, "system"},
        {std::nullopt, "xx:yy", L::en, true, "system"},
        {"System", "xx:fr_CA", L::fr, true, "System"},
        {"  SYSTEM\n", "sv", L::sv, true, "SYSTEM"},
        {"", "sv", L::sv, true, "system"},
        {" \t ", "sv", L::sv, true, "system"},
        {"de_CH", "sv", L::de, false, "de_CH"},
        {" pt-PT ", "sv", L::ptPT, false, "pt-PT"},
        {"xx", "sv", L::sv, false, "xx"},
        {"xx", "yy", L::en, false, "xx"},
        {nlohmann::json::array(), "sv", L::sv, true, "system"}, // not readable as text
        {42, "sv", L::sv, false, "42"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.stored ? row.stored->dump() : "absent");
        // The locale itself (xx_XX) matches nothing, so only the LANGUAGE list decides.
        setSystemLanguages("xx_XX.UTF-8", row.languageList);
        if (row.stored) {
            UserDefaults::standard().set(VornLanguage::defaultsKey, *row.stored);
        } else {
            // Removing the key keeps a row without a preference independent of what an earlier row
            // stored.
            UserDefaults::standard().remove(VornLanguage::defaultsKey);
        }
        EXPECT_EQ(VornLanguage::current(), row.current);
        EXPECT_EQ(VornLanguage::isFollowingSystem(), row.following);
        EXPECT_EQ(VornLanguage::storedPreferenceCode(), row.code);
    }
}

// The environment changes between two calls with no notification or reset, so a result cached by
// the first call would still be French in the second.
TEST_F(VornLanguageSystem, CurrentIsReadAnewOnEveryCall)
{
    setSystemLanguages("fr_FR.UTF-8", std::nullopt);
    EXPECT_EQ(VornLanguage::current(), L::fr);
    setSystemLanguages("ko_KR.UTF-8", std::nullopt);
    EXPECT_EQ(VornLanguage::current(), L::ko);
}

TEST_F(VornLanguageSystem, JSONDecodingIsLenient)
{
    setSystemLanguages("fr_CA.UTF-8", std::nullopt);
    struct Row {
        nlohmann::json json;
        VornLanguage expected;
    };
    // Decoding does not throw for a wrong type or an unknown code; it falls back to the system
    // language, here fr from fr_CA. Other text goes through tag matching, so "pt_BR" and "iw" are
    // accepted although neither is a raw value.
    const Row rows[] = {
        {"", L::fr},         {"SYSTEM", L::fr},
        {" system ", L::fr}, {"pt_BR", L::ptBR},
        {"de_DE", L::de},    {"PT-br", L::ptBR},
        {"iw", L::he},       {"zh-Hant", L::zhHant},
        {" ja\n", L::ja},    {"xx", L::fr},
        {42, L::fr},         {nullptr, L::fr},
        {true, L::fr},       {nlohmann::json::object(), L::fr},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.json.dump());
        EXPECT_EQ(row.json.get<VornLanguage>(), row.expected);
    }
}

TEST_F(VornLanguageSystem, JSONFormIsTheRawValue)
{
    // The written form is the hyphenated raw value, not the locale zh_Hant, and it has to decode
    // to the same case.
    const nlohmann::json settings = {{"language", VornLanguage(L::zhHant)}};
    EXPECT_EQ(settings.dump(), R"({"language":"zh-Hant"})");
    EXPECT_EQ(settings.at("language").get<VornLanguage>(), L::zhHant);
}

// Records what was posted under the change notification.
class ChangeRecorder {
public:
    // The callback captures this, so a recorder has to stay at one address while it observes. The
    // any_cast also checks the payload: it throws if the notification carries something other than
    // a language.
    ChangeRecorder()
        : observation_(NotificationCenter::defaultCenter(), VornLanguage::didChangeNotification,
                       [this](const Notification &note) {
                           posted.push_back(std::any_cast<VornLanguage>(note.object));
                           storedWhenPosted.push_back(
                               UserDefaults::standard().string(VornLanguage::defaultsKey).value_or("<none>"));
                       })
    {
    }
    std::vector<VornLanguage> posted;
    std::vector<std::string> storedWhenPosted;

private:
    // Declared last so that it is constructed after the vectors its callback fills and destroyed
    // before them.
    NotificationObservation observation_;
};

TEST_F(VornLanguageSystem, SetCurrentStoresAndAnnounces)
{
    ChangeRecorder recorder;
    VornLanguage::setCurrent(L::de);
    EXPECT_EQ(UserDefaults::standard().string(VornLanguage::defaultsKey), "de");
    EXPECT_EQ(recorder.posted, std::vector<VornLanguage>{L::de});
    EXPECT_EQ(VornLanguage::current(), L::de);
    EXPECT_FALSE(VornLanguage::isFollowingSystem());

    // The preference lives in the program's defaults file.
    UserDefaults::resetStandard();
    EXPECT_EQ(UserDefaults::standard().string(VornLanguage::defaultsKey), "de");
}

TEST_F(VornLanguageSystem, SetFollowSystemStoresSystemAndAnnouncesTheResolvedLanguage)
{
    setSystemLanguages("nl_NL.UTF-8", std::nullopt);
    // Set before the recorder exists, so that only the switch to the system language is recorded.
    VornLanguage::setCurrent(L::de);
    ChangeRecorder recorder;
    VornLanguage::setFollowSystem();
    EXPECT_EQ(UserDefaults::standard().string(VornLanguage::defaultsKey), "system");
    EXPECT_EQ(recorder.posted, std::vector<VornLanguage>{L::nl});
    EXPECT_TRUE(VornLanguage::isFollowingSystem());
}

TEST_F(VornLanguageSystem, ApplyFollowSystemKeepsSystemStoredWhileItsBodyRuns)
{
    setSystemLanguages("nl_NL.UTF-8", std::nullopt);
    VornLanguage::setCurrent(L::fr);
    ChangeRecorder recorder;
    // The body's setCurrent still announces de but must not overwrite the stored "system". The
    // expected order, nl then de, shows that the resolved system language is announced before the
    // body runs.
    VornLanguage::applyFollowSystem([] { VornLanguage::setCurrent(L::de); });
    EXPECT_EQ(UserDefaults::standard().string(VornLanguage::defaultsKey), "system");
    EXPECT_EQ(recorder.posted, (std::vector<VornLanguage>{L::nl, L::de}));
    EXPECT_EQ(VornLanguage::current(), L::nl);

    // Once the body has returned, a setter stores its language again.
    VornLanguage::setCurrent(L::de);
    EXPECT_EQ(UserDefaults::standard().string(VornLanguage::defaultsKey), "de");
}

TEST_F(VornLanguageSystem, ApplyFollowSystemNestsAndRecoversFromAThrowingBody)
{
    VornLanguage::applyFollowSystem([] {
        // The end of the inner call must not lift the outer one's hold. With a simple flag cleared
        // on exit, the following setCurrent would store "es" instead of leaving "system".
        VornLanguage::applyFollowSystem([] { VornLanguage::setCurrent(L::it); });
        VornLanguage::setCurrent(L::es); // still inside the outer body
    });
    EXPECT_EQ(UserDefaults::standard().string(VornLanguage::defaultsKey), "system");

    // The exception reaches the caller, and the hold must be released on the way; otherwise the
    // next setCurrent would not store "es".
    EXPECT_THROW(VornLanguage::applyFollowSystem([] { throw std::runtime_error("body failed"); }), std::runtime_error);
    VornLanguage::setCurrent(L::es);
    EXPECT_EQ(UserDefaults::standard().string(VornLanguage::defaultsKey), "es");
}

TEST_F(VornLanguageSystem, SetCurrentLoadsThePackBeforeAnnouncing)
{
    const auto pack = VornLocalizationStore::sharedSuiteLocalizationsDirectory() / "de.json";
    writePack(pack.parent_path(), "de.json", R"({"Settings": "Einstellungen"})");
    std::string seenByObserver;
    // The callback has to run inside setCurrent, since the result is checked right after that call
    // returns. It captures locals by reference, which works because they are declared earlier and
    // so outlive the observation.
    NotificationObservation observation(
        NotificationCenter::defaultCenter(), VornLanguage::didChangeNotification, [&](const Notification &) {
            // Gone from disk: only an already loaded catalog still has it.
            std::filesystem::remove(pack);
            seenByObserver = VornLocalizationStore::shared().resolve(std::nullopt, "Settings", "Ayarlar", L::de);
        });
    VornLanguage::setCurrent(L::de);
    EXPECT_EQ(seenByObserver, "Einstellungen");
}

TEST_F(VornLanguageSystem, SelectionFollowsThePreference)
{
    setSystemLanguages("sv_SE.UTF-8", std::nullopt);
    EXPECT_EQ(VornLanguageSelection::current(), VornLanguageSelection::system());
    EXPECT_EQ(VornLanguageSelection::system().resolvedLanguage(), L::sv);

    VornLanguage::setCurrent(L::ja);
    EXPECT_EQ(VornLanguageSelection::current(), VornLanguageSelection::explicitLanguage(L::ja));
    EXPECT_EQ(VornLanguageSelection::current().resolvedLanguage(), L::ja);
}

TEST(VornLanguageSelectionValue, EqualityAndHashing)
{
    const auto system = VornLanguageSelection::system();
    const auto german = VornLanguageSelection::explicitLanguage(L::de);
    EXPECT_EQ(system, VornLanguageSelection::system());
    EXPECT_EQ(german, VornLanguageSelection::explicitLanguage(L::de));
    EXPECT_NE(german, VornLanguageSelection::explicitLanguage(L::fr));
    EXPECT_NE(german, system);
    // Three values go in and two remain, because the repeated German selection must compare equal
    // and hash alike.
    std::unordered_set<VornLanguageSelection> set{system, german, VornLanguageSelection::explicitLanguage(L::de)};
    EXPECT_EQ(set.size(), 2U);
    // Taking begin() and end() from separate calls is valid only if allCases() hands out the same
    // array both times. A set as large as caseCount shows that no two cases are equal.
    std::unordered_set<VornLanguage> languages(VornLanguage::allCases().begin(), VornLanguage::allCases().end());
    EXPECT_EQ(languages.size(), VornLanguage::caseCount);
}

} // namespace
} // namespace vorn
