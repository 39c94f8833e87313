#pragma once

#include "VornKit/AI/VornAIClient.h"
#include "VornKit/AI/VornAIConfig.h"
#include "VornKit/Agent/VornAgentChatMessage.h"
#include "VornKit/Agent/VornAgentTool.h"
#include "VornKit/Credits/VornCreditsAccountManager.h"
#include "VornKit/Localization/VornLanguage.h"
#include "VornKit/Platform/HttpSession.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn {

// Runs one request of a program's AI agent as a tool-calling chat: the model may call the offered
// tools, the caller carries each call out, the results go back to the model, and the loop ends with
// one answer text. Holds no state between calls; calls block and belong on worker threads.
class VornAgentChatEngine {
public:
    using BillingUpdate = VornAIClient::BillingUpdate;
    using StepHandler = std::function<void(const VornAgentStepRecord &)>;
    // Never fails: a failed tool is a result with ok false. Calls never overlap.
    using ToolExecutor = std::function<VornAgentToolResult(const VornAgentToolCall &)>;

    static constexpr int maxStepsLimit = 14;
    // One model request, whole: a service that keeps sending cannot hold a turn open for ever.
    static constexpr std::chrono::milliseconds defaultRequestDeadline = VornAIClient::defaultAnswerDeadline;

    // Without `onBillingUpdate`, balances go to the credits account store.
    VornAgentChatEngine(std::shared_ptr<HttpSession> session, std::shared_ptr<VornCreditsAccountManager> accountManager,
                        BillingUpdate onBillingUpdate = {});

    // The final answer. A stop request is honoured before every request and tool call and aborts a
    // request in flight (HttpTransportError, cancelled). Throws VornAIClientError, HttpTransportError,
    // VornCreditsError and the JSON writer's errors.
    std::string runAgentLoop(const std::string &systemPrompt, const std::vector<VornAgentChatMessage> &history,
                             const std::string &userMessage, const std::vector<VornAgentToolDefinition> &tools,
                             const VornAIConfig &config, const std::optional<std::string> &apiKey, int maxSteps,
                             const StepHandler &onToolStep, const ToolExecutor &executeTool,
                             std::stop_token stop = {}) const;

    // Replaces the deadline above for later requests.
    void setRequestDeadline(std::chrono::milliseconds deadline) { requestDeadline_ = deadline; }

    // Calls of a reply message's "tool_calls"; the second element is that list as sent.
    static std::pair<std::vector<VornAgentToolCall>, nlohmann::json>
    parseNativeToolCalls(const nlohmann::json &message);
    // A call written as {"tool": ..., "arguments": {...}} into the reply text.
    static std::optional<VornAgentToolCall> parseFallbackJSONToolCall(std::string_view text);
    // Values of keys that look secret are shown as "••••".
    static std::string summarizeCall(const VornAgentToolCall &call);
    static std::string friendlyErrorMessage(const std::exception &error, VornLanguage language);

private:
    struct SingleTurnResult {
        std::string content;
        std::vector<VornAgentToolCall> toolCalls;
        bool native = false; // the calls came as "tool_calls", so their results go back as "tool" messages
    };

    SingleTurnResult sendSingleTurn(const nlohmann::json &messages, const nlohmann::json &tools,
                                    const VornAIConfig &config, const std::optional<std::string> &apiKey,
                                    bool allowTools, std::stop_token stop) const;
    void notifyBillingUpdate(const VornAIClient::BillingBalance &balance) const;

    std::shared_ptr<HttpSession> session_;
    std::shared_ptr<VornCreditsAccountManager> accountManager_;
    BillingUpdate onBillingUpdate_;
    std::chrono::milliseconds requestDeadline_ = defaultRequestDeadline;
};

} // namespace vorn
