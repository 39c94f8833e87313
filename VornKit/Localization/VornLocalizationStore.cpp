/*
 * Finds the text to show for a key and language, from custom overrides, catalogs loaded from pack
 * files, or the English and Turkish texts passed by the caller. Catalogs are merged from several
 * folders on first use and cached until a folder is registered or a reload is asked for. Overrides
 * come from one explicitly loaded pack and win over everything else. One mutex guards the folder
 * list, the cache and the overrides, and file work is done outside it.
 */
#include "VornKit/Localization/VornLocalizationStore.h"

#include "VornKit/Text/UnicodeText.h"
#include "VornKit/Localization/VornLocalizationPack.h"
#include "VornKit/Platform/LzfseDecoder.h"
#include "VornKit/Platform/XdgPaths.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

namespace vorn {
namespace {

using TextMap = VornLocalizationPack::TextMap;

std::string readWholeFile(const std::filesystem::path &file)
{
    // Cleared first so that an older error is not reported for this file; if opening fails without
    // setting errno, ENOENT stands in.
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::filesystem::filesystem_error("cannot open language pack", file,
                                                std::error_code(errno ? errno : ENOENT, std::generic_category()));
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw std::filesystem::filesystem_error("cannot read language pack", file,
                                                std::make_error_code(std::errc::io_error));
    }
    return bytes;
}

// Looks at the last extension and ignores its case: "de.json.lzfse" and "de.json.LZFSE" are
// compressed, "de.json" is not.
bool isCompressed(const std::filesystem::path &file)
{
    return UnicodeText::lowercased(file.extension().string()) == ".lzfse";
}

// The JSON text of a pack file, decompressed when its last extension is "lzfse".
std::string packText(const std::filesystem::path &file)
{
    std::string bytes = readWholeFile(file);
    return isCompressed(file) ? LzfseDecoder::decode(bytes) : bytes;
}

// A member with an empty value never hides what a lower-priority folder supplied.
void mergeNonEmpty(TextMap &into, const TextMap &from)
{
    for (const auto &[key, value] : from) {
        if (!value.empty()) {
            into.insert_or_assign(key, value);
        }
    }
}

// Merges one pack file into the maps; false when the file yields nothing (missing, unreadable,
// not decompressible, or JSON of neither form), so the next file name is tried.
bool mergePackFile(const std::filesystem::path &file, TextMap &strings, TextMap &templates)
{
    // The error_code form returns false for a missing or unreachable path, where the plain form
    // could throw.
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return false;
    }
    std::string text;
    try {
        text = packText(file);
    } catch (const std::exception &) {
        return false;
    }
    // With exceptions turned off, malformed text comes back as a discarded value, which the next
    // test catches.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        return false;
    }
    // The pack must hold some text to count, because unknown keys are ignored: a flat map like
    // {"Save": "Sichern"} also reads as a pack, just an empty one, and has to go on to the flat
    // form.
    if (auto pack = VornLocalizationPack::read(json); pack && (!pack->strings.empty() || !pack->templates.empty())) {
        mergeNonEmpty(strings, pack->strings);
        mergeNonEmpty(templates, pack->templates);
        return true;
    }
    if (auto flat = VornLocalizationPack::readFlatMap(json)) {
        mergeNonEmpty(strings, *flat);
        return true;
    }
    return false;
}

// English and Turkish texts arrive with each resolve call, so no catalog is loaded for them.
bool isPackLanguage(VornLanguage language)
{
    return language != VornLanguage::en && language != VornLanguage::tr;
}

} // namespace

VornLocalizationStore::VornLocalizationStore(std::vector<std::filesystem::path> searchDirectories)
    : extraSearchDirectories_(std::move(searchDirectories))
{
}

VornLocalizationStore &VornLocalizationStore::shared()
{
    // Never destroyed: texts may still be asked for while the process exits.
    static auto *const store = new VornLocalizationStore();
    return *store;
}

std::filesystem::path VornLocalizationStore::sharedSuiteLocalizationsDirectory()
{
    return XdgPaths::suiteDataDirectory() / "Localizations";
}

std::filesystem::path VornLocalizationStore::customLanguagePacksDirectory()
{
    return sharedSuiteLocalizationsDirectory() / "Custom";
}

// The newest folder goes to the front and gets the highest priority; one already registered keeps
// its place. The cache is dropped in both cases, so registering again also picks up changed files.
void VornLocalizationStore::registerSearchDirectory(const std::filesystem::path &directory)
{
    std::lock_guard guard(lock_);
    if (std::find(extraSearchDirectories_.begin(), extraSearchDirectories_.end(), directory) ==
        extraSearchDirectories_.end()) {
        extraSearchDirectories_.insert(extraSearchDirectories_.begin(), directory);
    }
    loadedCatalogs_.clear();
}

// Replaces the previous overrides as a whole. Reading, parsing and conversion come before the
// lock, and each may throw, in which case the old overrides stay in force.
void VornLocalizationStore::loadJSONPack(const std::filesystem::path &file)
{
    const std::string text = packText(file);
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        throw VornLocalizationPackError("language pack is not valid JSON: " + file.string());
    }
    // The flat form is tried first because a flat map would also read as a pack without strings.
    // Input of neither form makes get throw VornLocalizationPackError. From a pack, just the
    // strings are used.
    auto translations = VornLocalizationPack::readFlatMap(json);
    if (!translations) {
        translations = json.get<VornLocalizationPack>().strings;
    }
    TextTable overrides;
    for (auto &[key, value] : *translations) {
        // Keys are stored composed because customOverride composes what it looks up; otherwise an
        // accented letter written as letter plus mark would not match its single-character form.
        overrides.insert_or_assign(UnicodeText::composed(key), std::move(value));
    }
    std::lock_guard guard(lock_);
    customOverrides_ = std::move(overrides);
}

void VornLocalizationStore::clearCustomPack()
{
    std::lock_guard guard(lock_);
    customOverrides_.clear();
}

// Each catalog is read from disk again when next asked for. Callers still holding an old one keep
// it alive through their shared_ptr.
void VornLocalizationStore::reloadCatalogs()
{
    std::lock_guard guard(lock_);
    loadedCatalogs_.clear();
}

// Called for its side effect of filling the cache, so the first text lookup need not wait for the
// disk. The fallback parent is not loaded here.
void VornLocalizationStore::preloadIfNeeded(VornLanguage language)
{
    if (isPackLanguage(language)) {
        catalog(language);
    }
}

// Highest priority first: registered folders, the user's custom packs, the application's
// resources, then the shared suite folder.
std::vector<std::filesystem::path> VornLocalizationStore::candidateDirectories() const
{
    std::vector<std::filesystem::path> directories;
    {
        std::lock_guard guard(lock_);
        directories = extraSearchDirectories_;
    }
    directories.push_back(customLanguagePacksDirectory());
    if (auto resources = XdgPaths::resourceDirectory()) {
        directories.push_back(*resources / "Localizations");
    }
    directories.push_back(sharedSuiteLocalizationsDirectory());
    return directories;
}

LoadedLanguageCatalog VornLocalizationStore::loadCatalogFromDisk(std::string_view code) const
{
    TextMap strings;
    TextMap templates;
    const auto directories = candidateDirectories();
    // Later folders first, so that earlier ones overwrite what they supplied.
    for (auto directory = directories.rbegin(); directory != directories.rend(); ++directory) {
        std::error_code error;
        if (!std::filesystem::is_directory(*directory, error)) {
            continue;
        }
        const std::string base(code);
        // Within a folder the compressed file is preferred, and the plain one is read just when
        // the first yields nothing. The two are not mixed.
        if (!mergePackFile(*directory / (base + ".json.lzfse"), strings, templates)) {
            mergePackFile(*directory / (base + ".json"), strings, templates);
        }
    }
    if (strings.empty() && templates.empty()) {
        return LoadedLanguageCatalog::empty();
    }
    return LoadedLanguageCatalog(strings, templates);
}

// The lock is released while the files are read, so slow disks don't block other lookups. Two
// threads may then load the same language at once; each gets a complete catalog and the later one
// stays cached. An empty catalog is cached too, so a missing pack is not searched for on every
// lookup.
std::shared_ptr<const LoadedLanguageCatalog> VornLocalizationStore::catalog(VornLanguage language)
{
    const std::string_view code = language.rawValue();
    {
        std::lock_guard guard(lock_);
        if (const auto found = loadedCatalogs_.find(code); found != loadedCatalogs_.end()) {
            return found->second;
        }
    }
    auto loaded = std::make_shared<const LoadedLanguageCatalog>(loadCatalogFromDisk(code));
    std::lock_guard guard(lock_);
    loadedCatalogs_.insert_or_assign(std::string(code), loaded);
    return loaded;
}

std::optional<std::string> VornLocalizationStore::customOverride(std::optional<std::string_view> key,
                                                                 std::string_view en) const
{
    std::lock_guard guard(lock_);
    // Without a custom pack, the usual case for a fresh store, the work of composing the keys is
    // skipped.
    if (customOverrides_.empty()) {
        return std::nullopt;
    }
    std::string storage;
    // The key is tried before the English text, so a pack may be keyed by either. An entry with an
    // empty value counts as no match and the next probe is made.
    for (const auto &probe : {key, std::optional<std::string_view>(en)}) {
        if (!probe) {
            continue;
        }
        const auto found = customOverrides_.find(UnicodeText::composed(*probe, storage));
        if (found != customOverrides_.end() && !found->second.empty()) {
            return found->second;
        }
    }
    return std::nullopt;
}

// Falls through from the most specific source to the English text, so there is a result even when
// no pack exists.
std::string VornLocalizationStore::resolve(std::optional<std::string_view> key, std::string_view en,
                                           std::string_view tr, VornLanguage language)
{
    // Checked before the language, so a custom pack also replaces English and Turkish texts,
    // whichever language is chosen.
    if (auto overridden = customOverride(key, en)) {
        return std::move(*overridden);
    }
    if (language == VornLanguage::en) {
        return std::string(en);
    }
    if (language == VornLanguage::tr) {
        return std::string(tr.empty() ? en : tr);
    }
    if (auto translated = catalog(language)->lookup(key, en)) {
        return std::move(*translated);
    }
    // A text missing in zh-Hant is looked up in zh-Hans before English is used. The parent's
    // catalog is loaded at the first such miss.
    if (const auto parent = language.fallbackParent()) {
        if (auto translated = catalog(*parent)->lookup(key, en)) {
            return std::move(*translated);
        }
    }
    return std::string(en);
}

std::string VornLocalizationStore::string(std::string_view key, std::string_view en, std::string_view tr,
                                          VornLanguage language)
{
    return resolve(key, en, tr, language);
}

} // namespace vorn
