#pragma once

#include "VornKit/Agent/AgentIdentity.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// The record of one executed tool call, shown to the user.
struct VornAgentStepRecord {
    std::string id; // upper-case UUID
    std::string toolName;
    std::string summary;
    bool ok = false;
    VornAgentTimestamp timestamp{};

    bool operator==(const VornAgentStepRecord &) const = default;
};

// One message of an agent conversation with the tool steps taken for it.
struct VornAgentChatMessage {
    enum class Role { user, assistant };

    std::string id; // upper-case UUID
    Role role = Role::user;
    std::string text;
    std::vector<VornAgentStepRecord> steps;
    bool isError = false; // left out of the history sent to the model
    VornAgentTimestamp timestamp{};

    bool operator==(const VornAgentChatMessage &) const = default;
};

std::string_view rawValue(VornAgentChatMessage::Role role);
// Exact and case-sensitive.
std::optional<VornAgentChatMessage::Role> vornAgentRoleFromRawValue(std::string_view raw);

// Every key is required when reading; unknown keys are ignored; "id" reads in either case. Written
// as ordered_json the keys keep their documented order (nlohmann::json sorts them).
void to_json(nlohmann::json &json, const VornAgentStepRecord &record);
void to_json(nlohmann::ordered_json &json, const VornAgentStepRecord &record);
void from_json(const nlohmann::json &json, VornAgentStepRecord &record);
void to_json(nlohmann::json &json, const VornAgentChatMessage &message);
void to_json(nlohmann::ordered_json &json, const VornAgentChatMessage &message);
void from_json(const nlohmann::json &json, VornAgentChatMessage &message);

} // namespace vorn
