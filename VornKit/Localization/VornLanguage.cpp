/*
 * Describes each interface language through one constant table and picks the language in use from
 * a stored preference, the environment or JSON. Free-form tags pass through match, which resolve,
 * current and fromJSON share; when nothing matches, the system's language list is tried and
 * English is the last resort. Choosing a language writes the preference, preloads its catalog in
 * the localization store and then posts a change notification. A process-wide depth counter, kept
 * under a mutex, lets applyFollowSystem hold back those writes while its body runs.
 */
#include "VornKit/Localization/VornLanguage.h"

#include "VornKit/Text/ASCIICase.h"
#include "VornKit/Text/UnicodeText.h"
#include "VornKit/Localization/VornLocalizationStore.h"
#include "VornKit/Platform/NotificationCenter.h"
#include "VornKit/Platform/UserDefaults.h"

#include <nlohmann/json.hpp>
#include <unicode/coll.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>

namespace vorn {
namespace {

// The views point at string literals, so what rawValue and the name getters return stays valid for
// the whole run.
struct LanguageInfo {
    std::string_view rawValue;
    std::string_view nativeName;
    std::string_view englishName;
    bool isRTL;
};

// In case order.
constexpr std::array<LanguageInfo, VornLanguage::caseCount> kLanguages = {{
    {"ar", "العربية", "Arabic", true},
    {"az", "Azərbaycanca", "Azerbaijani", false},
    {"bg", "Български", "Bulgarian", false},
    {"ca", "Català", "Catalan", false},
    {"cs", "Čeština", "Czech", false},
    {"da", "Dansk", "Danish", false},
    {"de", "Deutsch", "German", false},
    {"el", "Ελληνικά", "Greek", false},
    {"en", "English", "English", false},
    {"es", "Español", "Spanish", false},
    {"fa", "فارسی", "Persian", true},
    {"fi", "Suomi", "Finnish", false},
    {"fr", "Français", "French", false},
    {"he", "עברית", "Hebrew", true},
    {"hi", "हिन्दी", "Hindi", false},
    {"hr", "Hrvatski", "Croatian", false},
    {"hu", "Magyar", "Hungarian", false},
    {"id", "Bahasa Indonesia", "Indonesian", false},
    {"it", "Italiano", "Italian", false},
    {"ja", "日本語", "Japanese", false},
    {"ko", "한국어", "Korean", false},
    {"ms", "Bahasa Melayu", "Malay", false},
    {"nb", "Norsk Bokmål", "Norwegian Bokmål", false},
    {"nl", "Nederlands", "Dutch", false},
    {"pl", "Polski", "Polish", false},
    {"pt-BR", "Português (Brasil)", "Portuguese (Brazil)", false},
    {"pt-PT", "Português (Portugal)", "Portuguese (Portugal)", false},
    {"ro", "Română", "Romanian", false},
    {"ru", "Русский", "Russian", false},
    {"sk", "Slovenčina", "Slovak", false},
    {"sv", "Svenska", "Swedish", false},
    {"th", "ไทย", "Thai", false},
    {"tr", "Türkçe", "Turkish", false},
    {"uk", "Українська", "Ukrainian", false},
    {"vi", "Tiếng Việt", "Vietnamese", false},
    {"zh-Hans", "简体中文", "Chinese (Simplified)", false},
    {"zh-Hant", "繁體中文", "Chinese (Traditional)", false},
}};

// The enum value is the row index, so the table must keep the exact order of VornLanguage::Value:
// de is value 6 and the seventh row. A language added to one alone shifts the later rows or leaves
// an empty one, and the compiler need not complain.
const LanguageInfo &info(VornLanguage language)
{
    return kLanguages[static_cast<VornLanguage::Value>(language)];
}

// Raw values are ASCII, so a lower-cased tag compares with them byte by byte.
bool equalsRawIgnoringCase(VornLanguage language, std::string_view lower)
{
    // The caller must pass text that is already lower-case, since just the raw side is folded
    // here: "zh-Hant" equals "zh-hant" but not "ZH-HANT".
    const std::string_view raw = info(language).rawValue;
    // The size test must come first, because std::equal takes no end for the second range and
    // would read past a shorter tag.
    return raw.size() == lower.size() &&
           std::equal(raw.begin(), raw.end(), lower.begin(), [](char r, char l) { return ascii::lower(r) == l; });
}

// The base must end at a hyphen or at the end of the tag, so "pt-ao" starts with "pt" but a longer
// word such as "ptx" does not.
bool isOrStartsWith(std::string_view tag, std::string_view base)
{
    return tag == base || (tag.starts_with(base) && tag.size() > base.size() && tag[base.size()] == '-');
}

// A locale name as a language tag: "de_DE.UTF-8@euro" gives "de-DE"; "C" and "POSIX" name no language.
std::optional<std::string> localeTag(std::string_view name)
{
    // With neither "." nor "@" present the search gives npos, and substr then keeps the whole
    // name.
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") {
        return std::nullopt;
    }
    std::string tag(name);
    std::replace(tag.begin(), tag.end(), '_', '-');
    return tag;
}

// A variable set to the empty string counts as unset, so the caller moves on to the next one. The
// view points into the environment itself and must not be kept across a change to it.
std::optional<std::string_view> nonEmptyEnv(const char *name)
{
    const char *value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string_view(value);
}

// Who may write the stored preference: applyFollowSystem holds writes off while its body runs.
struct PersistenceGuard {
    // Guards suppressDepth. The depth is a count rather than a flag so that nested
    // applyFollowSystem calls work: 1, 2, back to 1, and writes resume at 0.
    std::mutex lock;
    int suppressDepth = 0;
};

PersistenceGuard &persistenceGuard()
{
    static PersistenceGuard guard;
    return guard;
}

// The catalog is loaded before the notification goes out, so listeners that redraw at once find it
// in the store's cache. Any disk reading for it happens on the calling thread.
void announce(VornLanguage language)
{
    VornLocalizationStore::shared().preloadIfNeeded(language);
    NotificationCenter::defaultCenter().post(VornLanguage::didChangeNotification, language);
}

} // namespace

std::string_view VornLanguage::rawValue() const
{
    return info(*this).rawValue;
}

std::string_view VornLanguage::nativeName() const
{
    return info(*this).nativeName;
}

std::string_view VornLanguage::englishName() const
{
    return info(*this).englishName;
}

std::string_view VornLanguage::locale() const
{
    // Four raw values have a second part and need "_" in place of "-"; the rest already are locale
    // identifiers. A new language with a hyphen in its tag needs a case here.
    switch (value_) {
    case ptBR: return "pt_BR";
    case ptPT: return "pt_PT";
    case zhHans: return "zh_Hans";
    case zhHant: return "zh_Hant";
    default: return rawValue();
    }
}

bool VornLanguage::isRTL() const
{
    return info(*this).isRTL;
}

std::string VornLanguage::shortCode() const
{
    // The main variant of each pair gets the bare code, so Brazilian Portuguese is "PT" and
    // European "PT-PT". Other languages use the raw value in capitals, "de" giving "DE".
    switch (value_) {
    case ptBR: return "PT";
    case ptPT: return "PT-PT";
    case zhHans: return "ZH";
    case zhHant: return "ZH-TW";
    default: break;
    }
    return ascii::uppercased(rawValue());
}

std::string VornLanguage::displayName() const
{
    // Avoids "English (English)"; German, whose two names differ, becomes "Deutsch (German)".
    if (UnicodeText::equalsIgnoringCase(nativeName(), englishName())) {
        return std::string(nativeName());
    }
    return std::string(nativeName()) + " (" + std::string(englishName()) + ")";
}

std::optional<VornLanguage> VornLanguage::fallbackParent() const
{
    // The parents, ptBR and zhHans, have no parent themselves, so the chain is one step long and
    // cannot loop. The store's resolve relies on that and asks just once.
    switch (value_) {
    case ptPT: return VornLanguage(ptBR);
    case zhHant: return VornLanguage(zhHans);
    default: return std::nullopt;
    }
}

const std::array<VornLanguage, VornLanguage::caseCount> &VornLanguage::allCases()
{
    // Casts the indexes 0 to 36 to cases at compile time, which holds as long as the enumerators
    // stay contiguous from zero and caseCount equals their number.
    static constexpr auto cases = []<std::size_t... index>(std::index_sequence<index...>)
    {
        return std::array<VornLanguage, caseCount>{VornLanguage(static_cast<Value>(index))...};
    }
    (std::make_index_sequence<caseCount>());
    return cases;
}

const std::array<VornLanguage, VornLanguage::caseCount> &VornLanguage::sortedCases()
{
    // Sorted once, on first use, by English name under the root locale, so the order does not
    // change with the chosen language.
    static const auto sorted = [] {
        auto cases = allCases();
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_SUCCESS(status)) {
            collator->setStrength(icu::Collator::SECONDARY); // ignores case, keeps accents
        }
        const auto less = [&](VornLanguage a, VornLanguage b) {
            // Without a collator the lower-cased names are compared as plain strings, which still
            // gives one consistent order, as sorting requires.
            if (!collator) {
                return UnicodeText::lowercased(a.englishName()) < UnicodeText::lowercased(b.englishName());
            }
            UErrorCode compareStatus = U_ZERO_ERROR;
            const auto name = [](VornLanguage language) {
                const auto text = language.englishName();
                return icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size()));
            };
            return collator->compareUTF8(name(a), name(b), compareStatus) == UCOL_LESS;
        };
        std::stable_sort(cases.begin(), cases.end(), less);
        return cases;
    }();
    return sorted;
}

// Exact and case-sensitive: "pt-BR" is found, "pt-br" is not. Looser spellings belong to match.
std::optional<VornLanguage> VornLanguage::fromRawValue(std::string_view rawValue)
{
    for (const VornLanguage language : allCases()) {
        if (language.rawValue() == rawValue) {
            return language;
        }
    }
    return std::nullopt;
}

// Goes from the most specific rule to the least: the whole tag, then the families with variants
// (Chinese, Portuguese, Norwegian), then the first subtag alone. "de_AT" becomes "de-at", misses
// as a whole and is found as "de". Blank or unknown tags give none.
std::optional<VornLanguage> VornLanguage::match(std::string_view tag)
{
    std::string normalized(UnicodeText::trimmed(tag));
    std::replace(normalized.begin(), normalized.end(), '_', '-');
    if (normalized.empty()) {
        return std::nullopt;
    }
    const std::string lower = UnicodeText::lowercased(normalized);
    // Has to run before the family rules, so that a tag that is itself a raw value gets exactly
    // that language.
    for (const VornLanguage language : allCases()) {
        if (equalsRawIgnoringCase(language, lower)) {
            return language;
        }
    }
    // Script or region decides between the two Chinese variants: "zh-TW" holds "-tw" and gives
    // zhHant, while plain "zh" or "zh-CN" holds none of the marks and gives zhHans.
    if (isOrStartsWith(lower, "zh")) {
        for (std::string_view traditional : {"hant", "-tw", "-hk", "-mo"}) {
            if (lower.find(traditional) != std::string::npos) {
                return VornLanguage(zhHant);
            }
        }
        return VornLanguage(zhHans);
    }
    // European Portuguese must be asked for by region; "pt" and "pt-AO" both give ptBR.
    if (isOrStartsWith(lower, "pt")) {
        return VornLanguage(lower.starts_with("pt-pt") ? ptPT : ptBR);
    }
    // The table has just one Norwegian entry, so the general code "no" and Nynorsk "nn" are served
    // by Bokmål.
    if (isOrStartsWith(lower, "no") || isOrStartsWith(lower, "nb") || isOrStartsWith(lower, "nn")) {
        return VornLanguage(nb);
    }
    // Cuts out the first non-empty piece, skipping leading hyphens: "en-gb" gives "en". A tag of
    // hyphens alone stays as it is and matches nothing below.
    std::string_view base = lower;
    const std::size_t firstPiece = base.find_first_not_of('-');
    if (firstPiece != std::string_view::npos) {
        base = base.substr(firstPiece);
        base = base.substr(0, base.find('-'));
    }
    // "iw" and "in" are the former ISO codes for Hebrew and Indonesian, which some systems still
    // report.
    if (base == "iw") {
        return VornLanguage(he);
    }
    if (base == "in") {
        return VornLanguage(id);
    }
    for (const VornLanguage language : allCases()) {
        if (equalsRawIgnoringCase(language, base)) {
            return language;
        }
    }
    return std::nullopt;
}

// The first tag that matches wins, so the order of the list is the order of preference. An empty
// list, or one without a supported language, gives English.
VornLanguage VornLanguage::resolve(const std::vector<std::string> &tags)
{
    for (const auto &tag : tags) {
        if (auto language = match(tag)) {
            return *language;
        }
    }
    return en;
}

std::vector<std::string> VornLanguage::systemPreferredLanguages()
{
    // The first variable that is set decides alone. With LC_ALL=C and LANG=de_DE the name is "C",
    // which gives no tag, so the list is empty and resolve ends at English.
    std::optional<std::string_view> locale = nonEmptyEnv("LC_ALL");
    if (!locale) {
        locale = nonEmptyEnv("LC_MESSAGES");
    }
    if (!locale) {
        locale = nonEmptyEnv("LANG");
    }
    const auto localeLanguage = locale ? localeTag(*locale) : std::nullopt;
    if (!localeLanguage) {
        return {};
    }
    std::vector<std::string> tags;
    // LANGUAGE=de_AT:fr with LANG=en_US.UTF-8 gives "de-AT", "fr", "en-US". Empty pieces, as in
    // "de::fr", produce no tag and are skipped.
    if (auto list = nonEmptyEnv("LANGUAGE")) {
        while (!list->empty()) {
            const std::size_t colon = list->find(':');
            if (auto tag = localeTag(list->substr(0, colon))) {
                tags.push_back(std::move(*tag));
            }
            *list = colon == std::string_view::npos ? std::string_view() : list->substr(colon + 1);
        }
    }
    tags.push_back(*localeLanguage);
    return tags;
}

VornLanguage VornLanguage::systemResolved()
{
    return resolve(systemPreferredLanguages());
}

// An absent or blank preference reads as "system". The code is a view of the local value, so the
// result is copied into a string before returning.
std::string VornLanguage::storedPreferenceCode()
{
    const auto stored = UserDefaults::standard().string(defaultsKey);
    const std::string_view code = stored ? UnicodeText::trimmed(*stored) : std::string_view();
    return code.empty() ? std::string(systemPreferenceCode) : std::string(code);
}

bool VornLanguage::isFollowingSystem()
{
    return UnicodeText::equalsIgnoringCase(storedPreferenceCode(), systemPreferenceCode);
}

// Reads the preference afresh on each call. A stored code that match cannot place is treated like
// "system" instead of raising an error.
VornLanguage VornLanguage::current()
{
    const std::string code = storedPreferenceCode();
    if (!UnicodeText::equalsIgnoringCase(code, systemPreferenceCode)) {
        if (auto language = match(code)) {
            return *language;
        }
    }
    return systemResolved();
}

void VornLanguage::setCurrent(VornLanguage language)
{
    // The depth is copied and the mutex released before the preference is written and listeners
    // are told, so neither runs under the lock.
    int depth = 0;
    {
        PersistenceGuard &guard = persistenceGuard();
        std::lock_guard lock(guard.lock);
        depth = guard.suppressDepth;
    }
    // While the depth is above zero the stored preference stays as it was, yet the change is still
    // announced. The counter belongs to the process, so this also holds for calls from other
    // threads.
    if (depth <= 0) {
        UserDefaults::standard().set(defaultsKey, std::string(language.rawValue()));
    }
    announce(language);
}

void VornLanguage::setFollowSystem()
{
    // Stored before the announcement, so a listener that asks for the current language already
    // gets the system's.
    UserDefaults::standard().set(defaultsKey, systemPreferenceCode);
    announce(systemResolved());
}

// Switches to following the system, then runs the body so that setCurrent calls inside it announce
// a language without replacing the stored "system".
void VornLanguage::applyFollowSystem(const std::function<void()> &body)
{
    setFollowSystem();
    PersistenceGuard &guard = persistenceGuard();
    {
        std::lock_guard lock(guard.lock);
        guard.suppressDepth += 1;
    }
    // Lowered again even when the body throws, so later choices are stored.
    struct Lower {
        PersistenceGuard &guard;
        ~Lower()
        {
            std::lock_guard lock(guard.lock);
            guard.suppressDepth = std::max(0, guard.suppressDepth - 1);
        }
    } lower{guard};
    // Calling an empty std::function would throw, so a missing body is allowed and does nothing.
    if (body) {
        body();
    }
}

VornLanguage VornLanguage::fromJSON(const nlohmann::json &value)
{
    // A number, null or object becomes empty text and so means the system language. The string has
    // to outlive the code view taken from it.
    const std::string text = value.is_string() ? value.get<std::string>() : std::string();
    const std::string_view code = UnicodeText::trimmed(text);
    if (code.empty() || UnicodeText::equalsIgnoringCase(code, systemPreferenceCode)) {
        return systemResolved();
    }
    // Values written by to_json are raw values and are found here; other spellings, such as
    // "pt_br", go on to match.
    if (auto exact = fromRawValue(code)) {
        return *exact;
    }
    if (auto matched = match(code)) {
        return *matched;
    }
    return systemResolved();
}

void to_json(nlohmann::json &json, const VornLanguage &language)
{
    json = std::string(language.rawValue());
}

void from_json(const nlohmann::json &json, VornLanguage &language)
{
    language = VornLanguage::fromJSON(json);
}

VornLanguageSelection VornLanguageSelection::current()
{
    return VornLanguage::isFollowingSystem() ? system() : explicitLanguage(VornLanguage::current());
}

// A system selection is resolved anew on each call, so its answer follows the environment, while
// an explicit one is fixed.
VornLanguage VornLanguageSelection::resolvedLanguage() const
{
    return language_ ? *language_ : VornLanguage::systemResolved();
}

} // namespace vorn
