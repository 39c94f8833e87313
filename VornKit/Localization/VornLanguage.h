#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vorn {

// The interface language: 37 languages, raw value a BCP-47 tag.
class VornLanguage {
public:
    // clang-format off
    enum Value : std::uint8_t {
        ar, az, bg, ca, cs, da, de, el, en, es, fa, fi, fr, he, hi, hr, hu, id, it,
        ja, ko, ms, nb, nl, pl, ptBR, ptPT, ro, ru, sk, sv, th, tr, uk, vi, zhHans, zhHant
    };
    // clang-format on
    static constexpr std::size_t caseCount = 37;

    constexpr VornLanguage(Value value) : value_(value) {} // NOLINT: a language is its case
    constexpr operator Value() const { return value_; }    // NOLINT: lets a switch name the cases

    std::string_view rawValue() const;
    // The identity (`id`): that name is taken by the Indonesian case.
    std::string_view identifier() const { return rawValue(); }
    std::string_view nativeName() const;
    std::string_view englishName() const;
    // The ICU locale identifier dates, numbers and sorting in this language use: the raw value with
    // "_" between its parts ("en", "tr", "pt_BR", "zh_Hant").
    std::string_view locale() const;
    bool isRTL() const;
    std::string shortCode() const;
    std::string displayName() const;
    std::optional<VornLanguage> fallbackParent() const;

    static constexpr const char *defaultsKey = "com.halvanon.preferredLanguage";
    static constexpr const char *systemPreferenceCode = "system";
    static constexpr const char *didChangeNotification = "com.halvanon.languageDidChange";

    static const std::array<VornLanguage, caseCount> &allCases();
    static const std::array<VornLanguage, caseCount> &sortedCases();
    static std::optional<VornLanguage> fromRawValue(std::string_view rawValue);
    static std::optional<VornLanguage> match(std::string_view tag);
    static VornLanguage resolve(const std::vector<std::string> &tags);
    // The system's preferred languages as tags, read from the environment on every call: when the
    // messages locale (LC_ALL, else LC_MESSAGES, else LANG) names a language, the LANGUAGE list, then it.
    static std::vector<std::string> systemPreferredLanguages();
    static VornLanguage systemResolved();
    static std::string storedPreferenceCode();
    static bool isFollowingSystem();
    static VornLanguage current();
    static void setCurrent(VornLanguage language);
    static void setFollowSystem();
    static void applyFollowSystem(const std::function<void()> &body);

    // Lenient decoding: never fails for a single value.
    static VornLanguage fromJSON(const nlohmann::json &value);

private:
    Value value_;
};

void to_json(nlohmann::json &json, const VornLanguage &language);
void from_json(const nlohmann::json &json, VornLanguage &language);

// An explicit language or following the system language.
class VornLanguageSelection {
public:
    static VornLanguageSelection system() { return VornLanguageSelection(); }
    static VornLanguageSelection explicitLanguage(VornLanguage language) { return VornLanguageSelection(language); }
    static VornLanguageSelection current();

    bool isSystem() const { return !language_.has_value(); }
    std::optional<VornLanguage> explicitValue() const { return language_; }
    VornLanguage resolvedLanguage() const;

    bool operator==(const VornLanguageSelection &other) const = default;

private:
    VornLanguageSelection() = default;
    explicit VornLanguageSelection(VornLanguage language) : language_(language) {}
    std::optional<VornLanguage> language_;
};

} // namespace vorn

// A language has no default value, so JSON reads it through this serializer.
template <> struct nlohmann::adl_serializer<vorn::VornLanguage> {
    static vorn::VornLanguage from_json(const nlohmann::json &json) { return vorn::VornLanguage::fromJSON(json); }
    static void to_json(nlohmann::json &json, const vorn::VornLanguage &language) { vorn::to_json(json, language); }
};

// Hashing uses the raw value; a selection feeds 0 for system and 1 then the raw value for explicit.
template <> struct std::hash<vorn::VornLanguage> {
    std::size_t operator()(vorn::VornLanguage language) const noexcept
    {
        return std::hash<std::string_view>{}(language.rawValue());
    }
};

template <> struct std::hash<vorn::VornLanguageSelection> {
    std::size_t operator()(const vorn::VornLanguageSelection &selection) const noexcept
    {
        const auto language = selection.explicitValue();
        return language ? (std::hash<vorn::VornLanguage>{}(*language) * 31U) ^ 1U : 0U;
    }
};
