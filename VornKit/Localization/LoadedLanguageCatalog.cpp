/*
 * Finds the translation of a text in one language, first as an exact entry and then through
 * sentence templates. The constructor files each usable template under the opening characters of
 * its first literal or, when that is too short, the closing characters of its last. A lookup takes
 * the same keys from the text, so it tries only the templates filed there. Stored strings and
 * queries are both composed, so equivalent Unicode spellings meet.
 */
#include "VornKit/Localization/LoadedLanguageCatalog.h"

#include "VornKit/Text/UnicodeText.h"
#include "VornKit/Localization/CharacterBreaks.h"

#include <algorithm>

namespace vorn {
namespace {

// Templates are filed under two or three characters of their outer literals.
constexpr std::size_t kShortKey = 2;
constexpr std::size_t kLongKey = 3;

} // namespace

LoadedLanguageCatalog::LoadedLanguageCatalog(const std::map<std::string, std::string> &strings,
                                             const std::map<std::string, std::string> &templates)
{
    strings_.reserve(strings.size());
    for (const auto &[key, value] : strings) {
        // Two keys that compose to the same text share an entry; the later one in map order wins.
        strings_.insert_or_assign(UnicodeText::composed(key), value);
    }
    for (const auto &[source, target] : templates) {
        if (target.empty()) {
            continue;
        }
        auto compiled = CompiledTemplate::compile(source, target);
        if (!compiled) {
            continue;
        }
        const std::string &first = compiled->sourceLiterals.front();
        const std::string &last = compiled->sourceLiterals.back();
        // "Copy {0}" is filed under "Cop" and "{0} MB" under " MB". A literal of just two
        // characters is its own key. A template whose outer literals are both shorter is not
        // filed.
        if (const CharacterBreaks firstBreaks(first); firstBreaks.count() >= kShortKey) {
            byPrefix_[std::string(firstBreaks.prefix(kLongKey))].push_back(std::move(*compiled));
        } else if (const CharacterBreaks lastBreaks(last); lastBreaks.count() >= kShortKey) {
            bySuffix_[std::string(lastBreaks.suffix(kLongKey))].push_back(std::move(*compiled));
        }
    }
    // More fixed text means a closer fit: "Copy a to b" must meet "Copy {0} to {1}" (weight 9)
    // before "Copy {0}" (weight 5). The stable sort keeps map order among equals.
    const auto heaviestFirst = [](const CompiledTemplate &a, const CompiledTemplate &b) {
        return a.literalWeight > b.literalWeight;
    };
    for (auto *index : {&byPrefix_, &bySuffix_}) {
        for (auto &[key, list] : *index) {
            std::stable_sort(list.begin(), list.end(), heaviestFirst);
        }
    }
}

const LoadedLanguageCatalog &LoadedLanguageCatalog::empty()
{
    static const LoadedLanguageCatalog catalog;
    return catalog;
}

std::optional<std::string> LoadedLanguageCatalog::lookupString(std::string_view text) const
{
    std::string storage;
    const auto found = strings_.find(UnicodeText::composed(text, storage));
    // An empty translation counts as missing, so the lookup goes on to its next step.
    if (found == strings_.end() || found->second.empty()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<std::string> LoadedLanguageCatalog::applyFirst(const TemplateIndex &index, std::string_view key,
                                                             std::string_view text)
{
    const auto found = index.find(key);
    if (found == index.end()) {
        return std::nullopt;
    }
    for (const auto &compiled : found->second) {
        if (auto applied = compiled.apply(text)) {
            return applied;
        }
    }
    return std::nullopt;
}

std::optional<std::string> LoadedLanguageCatalog::lookup(std::optional<std::string_view> key, std::string_view en) const
{
    // Keys and English texts share one table; an unknown key falls through to the English text.
    if (key) {
        if (auto byKey = lookupString(*key)) {
            return byKey;
        }
    }
    if (auto byEnglish = lookupString(en)) {
        return byEnglish;
    }
    if (byPrefix_.empty() && bySuffix_.empty()) {
        return std::nullopt;
    }
    std::string storage;
    const std::string_view text = UnicodeText::composed(en, storage);
    const CharacterBreaks breaks(text);
    // A filed template has at least two fixed characters and each value at least one, so a shorter
    // text cannot fit.
    if (breaks.count() <= kShortKey) {
        return std::nullopt;
    }
    if (!byPrefix_.empty()) {
        // Both lengths are needed because two-character literals are filed under short keys.
        // Weight ranks templates only within one list: the long key goes before the short one, and
        // prefixes before suffixes.
        for (std::size_t length : {kLongKey, kShortKey}) {
            if (auto applied = applyFirst(byPrefix_, breaks.prefix(length), text)) {
                return applied;
            }
        }
    }
    if (!bySuffix_.empty()) {
        for (std::size_t length : {kLongKey, kShortKey}) {
            if (auto applied = applyFirst(bySuffix_, breaks.suffix(length), text)) {
                return applied;
            }
        }
    }
    return std::nullopt;
}

} // namespace vorn
