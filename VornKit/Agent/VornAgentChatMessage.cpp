/*
 * Converts agent messages and their step records to and from JSON. Both writers of a type share
 * one template, while the readers check ids, timestamps and roles through helpers that throw. A
 * reader fills a local object and moves it into the target at the end, so a failed read leaves the
 * target as it was.
 */
#include "VornKit/Agent/VornAgentChatMessage.h"

#include "VornKit/Text/UUIDText.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace vorn {
namespace {

using Json = nlohmann::json;

// A missing key or a value that is not a string throws the JSON library's own exception; only a
// malformed UUID gives invalid_argument. The canonical form is returned, not the text as read.
std::string requiredUUID(const Json &json)
{
    const auto id = canonicalUUIDText(json.at("id").get_ref<const std::string &>());
    if (!id) {
        throw std::invalid_argument("\"id\" is not a UUID");
    }
    return *id;
}

// Fails in the same ways as requiredUUID.
VornAgentTimestamp requiredTimestamp(const Json &json)
{
    const auto moment = agent::parseISOTimestamp(json.at("timestamp").get_ref<const std::string &>());
    if (!moment) {
        throw std::invalid_argument("\"timestamp\" is not an ISO-8601 UTC date");
    }
    return *moment;
}

// Built for either JSON type; with ordered_json the keys come out in their documented order.
template <class J> J stepJSON(const VornAgentStepRecord &record)
{
    J json = J::object();
    json["id"] = record.id;
    json["toolName"] = record.toolName;
    json["summary"] = record.summary;
    json["ok"] = record.ok;
    json["timestamp"] = agent::isoTimestamp(record.timestamp);
    return json;
}

template <class J> J messageJSON(const VornAgentChatMessage &message)
{
    J json = J::object();
    json["id"] = message.id;
    json["role"] = rawValue(message.role);
    json["text"] = message.text;
    // Set even without steps, so that "[]" is written; the reader would reject a null here.
    json["steps"] = J::array();
    for (const auto &step : message.steps) {
        // Steps are built as the same J, since passing through the sorting type would lose their
        // key order.
        json["steps"].push_back(stepJSON<J>(step));
    }
    json["isError"] = message.isError;
    json["timestamp"] = agent::isoTimestamp(message.timestamp);
    return json;
}

} // namespace

std::string_view rawValue(VornAgentChatMessage::Role role)
{
    return role == VornAgentChatMessage::Role::assistant ? "assistant" : "user";
}

// "Assistant" or "system" gives nullopt, which from_json turns into an exception.
std::optional<VornAgentChatMessage::Role> vornAgentRoleFromRawValue(std::string_view raw)
{
    if (raw == "user") {
        return VornAgentChatMessage::Role::user;
    }
    if (raw == "assistant") {
        return VornAgentChatMessage::Role::assistant;
    }
    return std::nullopt;
}

void to_json(Json &json, const VornAgentStepRecord &record)
{
    json = stepJSON<Json>(record);
}

void to_json(nlohmann::ordered_json &json, const VornAgentStepRecord &record)
{
    json = stepJSON<nlohmann::ordered_json>(record);
}

void from_json(const Json &json, VornAgentStepRecord &record)
{
    VornAgentStepRecord read;
    read.id = requiredUUID(json);
    read.toolName = json.at("toolName").get<std::string>();
    read.summary = json.at("summary").get<std::string>();
    read.ok = json.at("ok").get<bool>();
    read.timestamp = requiredTimestamp(json);
    record = std::move(read);
}

void to_json(Json &json, const VornAgentChatMessage &message)
{
    json = messageJSON<Json>(message);
}

void to_json(nlohmann::ordered_json &json, const VornAgentChatMessage &message)
{
    json = messageJSON<nlohmann::ordered_json>(message);
}

void from_json(const Json &json, VornAgentChatMessage &message)
{
    VornAgentChatMessage read;
    read.id = requiredUUID(json);
    const auto role = vornAgentRoleFromRawValue(json.at("role").get_ref<const std::string &>());
    if (!role) {
        throw std::invalid_argument("\"role\" is neither user nor assistant");
    }
    read.role = *role;
    read.text = json.at("text").get<std::string>();
    // Each element goes through the step reader above, so one bad step makes the whole message
    // fail.
    read.steps = json.at("steps").get<std::vector<VornAgentStepRecord>>();
    read.isError = json.at("isError").get<bool>();
    read.timestamp = requiredTimestamp(json);
    message = std::move(read);
}

} // namespace vorn
