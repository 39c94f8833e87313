#pragma once

#include "VornKit/AI/VornAIConfig.h"
#include "VornKit/AI/VornAIProvider.h"
#include "VornKit/Localization/VornLanguage.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

namespace vorndb {

// The studio's settings record. Default member values are the defaults, except `language`,
// whose default is the interface language at the moment `defaults()` is called.
struct VornDBSettings {
    vorn::VornLanguage language = vorn::VornLanguage::en;
    std::int64_t defaultPageSize = 100;
    bool confirmDestructiveOnLocal = true;
    bool alwaysConfirmProd = true;
    vorn::VornAIProvider aiProvider = vorn::VornAIProvider::ollamaLocal;
    std::string aiEndpoint = "http://127.0.0.1:11439/v1/chat/completions"; // the maker's local AI gateway
    std::string aiModel = "qwen2.5-coder:7b";
    bool startInMenuBarOnly = false;
    bool hideDockIcon = false;

    static constexpr std::int64_t minimumPageSize = 10;
    static constexpr std::int64_t maximumPageSize = 1000;

    static VornDBSettings defaults();
    // The designed initialiser: the page size is clamped into 10...1000, the rest kept unchanged.
    // Reading JSON and writing the field directly do not clamp.
    static VornDBSettings make(VornDBSettings values);

    // The AI client configuration, endpoint and model exactly as stored (empty ones stay empty).
    vorn::VornAIConfig aiConfig() const;

    bool operator==(const VornDBSettings &) const = default;
};

void to_json(nlohmann::json &json, const VornDBSettings &settings);
// Every key is required; `language` alone is read leniently and never fails the record.
void from_json(const nlohmann::json &json, VornDBSettings &settings);

} // namespace vorndb
