/*
 * Turns language pack JSON into a pack or a flat text map and writes packs back out. Reading is
 * all or nothing: helpers accept absent members and report wrong types as false, and read then
 * gives none. from_json turns that result into an exception for callers that use the JSON
 * library's own conversion.
 */
#include "VornKit/Localization/VornLocalizationPack.h"

#include <nlohmann/json.hpp>

namespace vorn {
namespace {

// The pointer refers into the given object and is good just as long as that object lives
// unchanged. A null member is treated like an absent one.
const nlohmann::json *presentMember(const nlohmann::json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

// True means "nothing wrong", not "found": an absent member leaves the target at its default, and
// false is kept for a wrong type.
bool readText(const nlohmann::json &object, const char *key, std::string &into)
{
    const nlohmann::json *member = presentMember(object, key);
    if (member == nullptr) {
        return true;
    }
    if (!member->is_string()) {
        return false;
    }
    into = member->get<std::string>();
    return true;
}

bool readTextMap(const nlohmann::json &object, const char *key, VornLocalizationPack::TextMap &into)
{
    const nlohmann::json *member = presentMember(object, key);
    if (member == nullptr) {
        return true;
    }
    // Read into a separate map first, so one bad entry leaves the target untouched.
    auto map = VornLocalizationPack::readFlatMap(*member);
    if (!map) {
        return false;
    }
    into = std::move(*map);
    return true;
}

} // namespace

std::optional<VornLocalizationPack> VornLocalizationPack::read(const nlohmann::json &json)
{
    if (!json.is_object()) {
        return std::nullopt;
    }
    VornLocalizationPack pack;
    bool readable = readText(json, "code", pack.code) && readText(json, "nativeName", pack.nativeName) &&
                    readText(json, "englishName", pack.englishName) && readTextMap(json, "strings", pack.strings) &&
                    readTextMap(json, "templates", pack.templates);
    // The type test must come before get, which throws on anything but a boolean. "isRTL": 1
    // therefore makes the whole pack unreadable.
    if (const nlohmann::json *isRTL = presentMember(json, "isRTL")) {
        readable = readable && isRTL->is_boolean();
        pack.isRTL = readable && isRTL->get<bool>();
    }
    if (!readable) {
        return std::nullopt;
    }
    return pack;
}

// One value that is not a string rejects the whole object. That tells the two forms apart: a pack
// whose "strings" member is an object can't pass as a flat map.
std::optional<VornLocalizationPack::TextMap> VornLocalizationPack::readFlatMap(const nlohmann::json &json)
{
    if (!json.is_object()) {
        return std::nullopt;
    }
    TextMap map;
    for (const auto &[name, value] : json.items()) {
        if (!value.is_string()) {
            return std::nullopt;
        }
        map.emplace(name, value.get<std::string>());
    }
    return map;
}

// Writes each field even when it is empty, so reading the result back gives an equal pack.
void to_json(nlohmann::json &json, const VornLocalizationPack &pack)
{
    json = nlohmann::json{{"code", pack.code},   {"nativeName", pack.nativeName}, {"englishName", pack.englishName},
                          {"isRTL", pack.isRTL}, {"strings", pack.strings},       {"templates", pack.templates}};
}

void from_json(const nlohmann::json &json, VornLocalizationPack &pack)
{
    // The pack is assigned after a successful read, so a throw leaves the caller's value as it
    // was.
    auto read = VornLocalizationPack::read(json);
    if (!read) {
        throw VornLocalizationPackError("not a language pack object");
    }
    pack = std::move(*read);
}

} // namespace vorn
