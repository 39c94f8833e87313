#pragma once

#include "VornKit/Localization/VornLanguage.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vorn {

// One release of one program, as a line of "release-log.jsonl". Every key may be missing or null
// and then takes the default below; a key of the wrong type makes the line unreadable.
struct VornReleaseLogRecord {
    std::string timestamp; // ISO 8601, date first
    std::string app;
    std::string fromVersion = "0.0.0";
    std::string toVersion = "1.0.0";
    std::int64_t fromBuild = 0;
    std::int64_t toBuild = 100;
    std::string bumpKind = "patch"; // a VornVersionBumpKind raw value, not checked
    std::string section = "Changed";
    std::string summary;
    std::vector<std::string> details;
    std::map<std::string, std::string> summaryI18n;              // "summary_i18n", by language tag
    std::map<std::string, std::vector<std::string>> detailsI18n; // "details_i18n", by language tag
    std::string gitCommit;

    std::string id() const;        // timestamp-app-toVersion-toBuild
    std::string shortDate() const; // the first ten characters of the timestamp

    // The translation for the language, then the related one (pt-PT takes pt-BR, zh-Hant takes zh-Hans),
    // then English, then the base text; empty translations are passed over.
    std::string localizedSummary(VornLanguage language) const;
    std::vector<std::string> localizedDetails(VornLanguage language) const;

    bool operator==(const VornReleaseLogRecord &) const = default;
};

void to_json(nlohmann::json &json, const VornReleaseLogRecord &record);
void from_json(const nlohmann::json &json, VornReleaseLogRecord &record);

} // namespace vorn
