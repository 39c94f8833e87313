#pragma once

#include "VornKit/Agent/AnySendableValue.h"

#include <string>

namespace vorn {

// A tool as offered to the model; `parametersJSON` is passed on to the chat service unread.
struct VornAgentToolDefinition {
    std::string name;
    std::string description;
    AnySendableObject parametersJSON;

    // The tool's entry of a chat request's "tools" list.
    nlohmann::json toOpenAIDictionary() const;

    bool operator==(const VornAgentToolDefinition &) const = default;
};

// One call the model asked for; `id` ties the tool's answer to it.
struct VornAgentToolCall {
    std::string id;
    std::string name;
    AnySendableObject arguments;

    bool operator==(const VornAgentToolCall &) const = default;
};

// What the program's tool executor returns. `requiresHumanAction` ends the agent's turn.
struct VornAgentToolResult {
    bool ok = false;
    std::string output;
    bool requiresHumanAction = false;

    bool operator==(const VornAgentToolResult &) const = default;
};

} // namespace vorn
