#pragma once

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace vorn {

// A language pack file that fits neither the pack object nor the flat map form.
class VornLocalizationPackError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A language pack file's JSON object. Every key may be absent (or null); a key present with
// another type makes the object unreadable as a pack. Unknown keys are ignored.
struct VornLocalizationPack {
    using TextMap = std::map<std::string, std::string>;

    std::string code;
    std::string nativeName;
    std::string englishName;
    bool isRTL = false;
    TextMap strings;
    TextMap templates;

    bool operator==(const VornLocalizationPack &) const = default;

    // None when `json` is not readable as a pack object.
    static std::optional<VornLocalizationPack> read(const nlohmann::json &json);
    // The other file form: an object whose every value is a string. None otherwise.
    static std::optional<TextMap> readFlatMap(const nlohmann::json &json);
};

void to_json(nlohmann::json &json, const VornLocalizationPack &pack);
// Throws VornLocalizationPackError when `json` is not a pack object.
void from_json(const nlohmann::json &json, VornLocalizationPack &pack);

} // namespace vorn
