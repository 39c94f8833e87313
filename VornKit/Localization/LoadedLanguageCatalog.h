#pragma once

#include "VornKit/Localization/CompiledTemplate.h"
#include "VornKit/Localization/TextTable.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// One language's merged packs: plain translations, and sentence templates filed under the first
// or last two or three characters of their fixed text, heaviest first. Immutable once built.
class LoadedLanguageCatalog {
public:
    using TemplateIndex = TextKeyedMap<std::vector<CompiledTemplate>>;

    LoadedLanguageCatalog() = default;
    // Compiles and files the templates; templates with an empty target are left out.
    LoadedLanguageCatalog(const std::map<std::string, std::string> &strings,
                          const std::map<std::string, std::string> &templates);

    static const LoadedLanguageCatalog &empty();

    // By key, then by English text, then through the templates.
    std::optional<std::string> lookup(std::optional<std::string_view> key, std::string_view en) const;

    const TextTable &strings() const { return strings_; }
    const TemplateIndex &byPrefix() const { return byPrefix_; }
    const TemplateIndex &bySuffix() const { return bySuffix_; }
    bool isEmpty() const { return strings_.empty() && byPrefix_.empty() && bySuffix_.empty(); }

private:
    std::optional<std::string> lookupString(std::string_view text) const;
    static std::optional<std::string> applyFirst(const TemplateIndex &index, std::string_view key,
                                                 std::string_view text);

    TextTable strings_;
    TemplateIndex byPrefix_;
    TemplateIndex bySuffix_;
};

} // namespace vorn
