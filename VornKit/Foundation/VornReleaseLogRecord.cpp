/*
 * Converts release records to and from JSON and picks the text to show for a language. Decoding
 * goes through small typed readers that share one error path, so a value of the wrong JSON type
 * ends the whole decode with an exception naming its key, while an absent or null value leaves the
 * field's default. The display methods work on an already decoded record: translations go through
 * one generic lookup, and the short date is cut by user-perceived characters, not bytes.
 */
#include "VornKit/Foundation/VornReleaseLogRecord.h"

#include "VornKit/Foundation/JsonInteger.h"

#include <nlohmann/json.hpp>
#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace vorn {
namespace {

using json = nlohmann::json;

[[noreturn]] void wrongType(const char *key, const json &value)
{
    // Throws the library's own exception type, so a caller that catches `json::exception`, as the
    // log reader does, handles it like a syntax error.
    throw json::type_error::create(302, std::string("release log key \"") + key + "\" has the wrong type", &value);
}

// The value at `key` when present and not null.
const json *presentValue(const json &object, const char *key)
{
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

std::string textValue(const json &value, const char *key)
{
    if (!value.is_string()) {
        wrongType(key, value);
    }
    return value.get<std::string>();
}

std::vector<std::string> textList(const json &value, const char *key)
{
    if (!value.is_array()) {
        wrongType(key, value);
    }
    std::vector<std::string> lines;
    for (const auto &element : value) {
        lines.push_back(textValue(element, key));
    }
    return lines;
}

// `read` turns one element into a `Value`; it is `textValue` for summaries and `textList` for
// details. It gets the outer key, so an error names "details_i18n" and not the language tag inside
// it.
template <typename Value, typename Read>
std::map<std::string, Value> textMap(const json &value, const char *key, Read read)
{
    if (!value.is_object()) {
        wrongType(key, value);
    }
    std::map<std::string, Value> map;
    for (const auto &[tag, element] : value.items()) {
        map.emplace(tag, read(element, key));
    }
    return map;
}

// Byte length of the first `count` user-perceived characters.
std::size_t graphemePrefixLength(const std::string &text, std::size_t count)
{
    UErrorCode status = U_ZERO_ERROR;
    // The UText refers to the bytes of `text` without copying them, and its native indexes are
    // byte offsets. That is why the boundaries returned below can serve as byte lengths.
    std::unique_ptr<UText, decltype(&utext_close)> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status), &utext_close);
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        // Without ICU's iterator, one byte counts as one character, which gives the same cut for
        // ASCII text such as "2024-05-01T10:00:00Z".
        return std::min(count, text.size());
    }
    characters->setText(utext.get(), status);
    std::size_t end = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int32_t next = characters->next();
        // The text has fewer than `count` characters, so all of it is the prefix.
        if (next == icu::BreakIterator::DONE) {
            return text.size();
        }
        end = static_cast<std::size_t>(next);
    }
    return end;
}

// Returns a reference into `translations` or to `base`, so both must outlive its use; the callers
// copy it by returning by value. An entry that fails `usable` counts as missing: for zh-Hant with
// an empty "zh-Hans" list and a filled "en" one, the English list is returned.
template <typename Value, typename IsUsable>
const Value &localized(const std::map<std::string, Value> &translations, VornLanguage language, const Value &base,
                       IsUsable usable)
{
    const auto at = [&](std::string_view tag) -> const Value * {
        const auto found = translations.find(std::string(tag));
        return found != translations.end() && usable(found->second) ? &found->second : nullptr;
    };
    if (const auto *own = at(language.rawValue())) {
        return *own;
    }
    // The relation runs one way: pt-PT borrows from pt-BR, but pt-BR without a text of its own
    // goes straight to English.
    const auto related = language == VornLanguage::ptPT     ? std::optional<std::string_view>("pt-BR")
                         : language == VornLanguage::zhHant ? std::optional<std::string_view>("zh-Hans")
                                                            : std::nullopt;
    if (const auto *near = related ? at(*related) : nullptr) {
        return *near;
    }
    if (const auto *english = at("en")) {
        return *english;
    }
    return base;
}

} // namespace

std::string VornReleaseLogRecord::id() const
{
    // Nothing here makes this unique: two records that agree in these four fields share an id,
    // even when their summaries differ.
    return timestamp + "-" + app + "-" + toVersion + "-" + std::to_string(toBuild);
}

std::string VornReleaseLogRecord::shortDate() const
{
    return timestamp.substr(0, graphemePrefixLength(timestamp, 10));
}

std::string VornReleaseLogRecord::localizedSummary(VornLanguage language) const
{
    return localized(summaryI18n, language, summary, [](const std::string &text) { return !text.empty(); });
}

std::vector<std::string> VornReleaseLogRecord::localizedDetails(VornLanguage language) const
{
    return localized(detailsI18n, language, details,
                     [](const std::vector<std::string> &lines) { return !lines.empty(); });
}

void to_json(nlohmann::json &json, const VornReleaseLogRecord &record)
{
    // Every field is written, defaults included. The keys must stay the same as those read in
    // `from_json`, because a key it does not know is ignored and the field would silently fall
    // back to its default.
    json = {{"timestamp", record.timestamp},      {"app", record.app},
            {"fromVersion", record.fromVersion},  {"toVersion", record.toVersion},
            {"fromBuild", record.fromBuild},      {"toBuild", record.toBuild},
            {"bumpKind", record.bumpKind},        {"section", record.section},
            {"summary", record.summary},          {"details", record.details},
            {"summary_i18n", record.summaryI18n}, {"details_i18n", record.detailsI18n},
            {"gitCommit", record.gitCommit}};
}

void from_json(const nlohmann::json &json, VornReleaseLogRecord &record)
{
    if (!json.is_object()) {
        throw json::type_error::create(302, "a release log line must be a JSON object", &json);
    }
    // Decoding fills a fresh record and moves it out at the end. A throw midway therefore leaves
    // `record` untouched, and absent keys take the declared defaults rather than whatever `record`
    // held before.
    VornReleaseLogRecord read;
    const auto text = [&](const char *key, std::string &field) {
        if (const auto *value = presentValue(json, key)) {
            field = textValue(*value, key);
        }
    };
    const auto integer = [&](const char *key, std::int64_t &field) {
        if (const auto *value = presentValue(json, key)) {
            field = jsonInt64(*value, key);
        }
    };
    text("timestamp", read.timestamp);
    text("app", read.app);
    text("fromVersion", read.fromVersion);
    text("toVersion", read.toVersion);
    integer("fromBuild", read.fromBuild);
    integer("toBuild", read.toBuild);
    text("bumpKind", read.bumpKind);
    text("section", read.section);
    text("summary", read.summary);
    if (const auto *value = presentValue(json, "details")) {
        read.details = textList(*value, "details");
    }
    if (const auto *value = presentValue(json, "summary_i18n")) {
        read.summaryI18n = textMap<std::string>(*value, "summary_i18n", textValue);
    }
    if (const auto *value = presentValue(json, "details_i18n")) {
        read.detailsI18n = textMap<std::vector<std::string>>(*value, "details_i18n", textList);
    }
    text("gitCommit", read.gitCommit);
    record = std::move(read);
}

} // namespace vorn
