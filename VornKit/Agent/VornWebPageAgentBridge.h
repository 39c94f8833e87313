#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// Builds the scripts a host evaluates in a web page's main frame to read and drive it for an agent,
// and reads their answers. Every input enters a script only as a JSON string literal. A script's
// answer is the text of a JSON object; it is data and is only ever parsed. Scripts carry what they
// are given (a fill holds its value): they are not to be logged.
class VornWebPageAgentBridge {
public:
    // Answers above this size are not parsed.
    static constexpr std::size_t maximumAnswerBytes = 1024 * 1024;

    VornWebPageAgentBridge() = delete;

    // mode: "all", "forms", "buttons" or "links"; any other text means "all".
    static std::string snapshotScript(int maxNodes, int maxTextChars, std::string_view mode, bool diff);
    static std::string extractTextScript(int maxChars);
    static std::string inspectTargetScript(std::string_view target);
    static std::string clickScript(std::string_view target, const std::optional<std::string> &label);
    static std::string fillScript(std::string_view target, std::string_view value,
                                  const std::optional<std::string> &label);
    static std::string pressKeyScript(std::string_view key);
    static std::string scrollScript(std::string_view direction, int amount);

    // The compact text of a snapshot answer for the model; any other text comes back unchanged.
    static std::string formatCompactSnapshot(std::string_view answer);
    // Sending, paying, deleting and the like: worth asking the user first.
    static bool isRiskyAction(std::string_view target, const std::optional<std::string> &label,
                              const std::optional<std::string> &resolvedElementText);

    // A script's answer as a JSON object; nothing when it is larger than the cap or no object.
    static std::optional<nlohmann::json> parseAnswer(std::string_view answer);
    // The text as a JSON string literal (quotes included), non-ASCII escaped.
    static std::string jsonStringLiteral(std::string_view text);
};

} // namespace vorn
