/*
 * Keeps the names of the environment tags in one table and serves them as raw value, translated
 * label or badge. Parsing and JSON rely on the raw value alone, so saved data does not depend on
 * the interface language.
 */
#include "VornDBCore/Models/EnvironmentTag.h"

#include "VornDBCore/Models/ModelJSON.h"
#include "VornKit/Localization/VornText.h"

namespace vorndb {
namespace {

struct TagTraits {
    std::string_view rawValue;
    std::string_view english;
    std::string_view turkish;
    std::string_view shortBadge;
};

// Rows are found by the tag's numeric value, so their order must follow the enumerators; swapping
// two rows would mislabel both tags.
constexpr std::array<TagTraits, 3> kTraits = {{
    {"local", "Local", "Yerel", "LOCAL"},
    {"staging", "Staging", "Hazırlık", "STAGE"},
    {"production", "Production", "Canlı (Prod)", "PROD"},
}};

const TagTraits &traits(EnvironmentTag tag)
{
    return kTraits[static_cast<std::size_t>(tag)];
}

} // namespace

const std::array<EnvironmentTag, 3> &allEnvironmentTags()
{
    static constexpr std::array<EnvironmentTag, 3> cases = {EnvironmentTag::local, EnvironmentTag::staging,
                                                            EnvironmentTag::production};
    return cases;
}

std::string_view rawValue(EnvironmentTag tag)
{
    return traits(tag).rawValue;
}

std::optional<EnvironmentTag> environmentTagFromRawValue(std::string_view raw)
{
    // The match is exact: "production" is found, but "Production" and "PROD" are not.
    for (const EnvironmentTag tag : allEnvironmentTags()) {
        if (rawValue(tag) == raw) {
            return tag;
        }
    }
    return std::nullopt;
}

std::string displayName(EnvironmentTag tag, vorn::VornLanguage language)
{
    return vorn::vornText(traits(tag).english, traits(tag).turkish, language);
}

std::string_view shortBadge(EnvironmentTag tag)
{
    return traits(tag).shortBadge;
}

void to_json(nlohmann::json &json, const EnvironmentTag &tag)
{
    json = std::string(rawValue(tag));
}

void from_json(const nlohmann::json &json, EnvironmentTag &tag)
{
    const auto raw = json.get<std::string>();
    const auto parsed = environmentTagFromRawValue(raw);
    // An unrecognised tag is refused, so a connection never silently takes on another environment.
    if (!parsed) {
        modeljson::fail("Cannot read an environment tag from \"" + raw + "\".");
    }
    tag = *parsed;
}

} // namespace vorndb
