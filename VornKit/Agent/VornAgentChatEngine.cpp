/*
 * Drives a chat with a language model whose tool calls are carried out between turns. runAgentLoop
 * owns the growing message list: sendSingleTurn posts it, and the calls found in the reply are
 * executed in order and their results appended before the next turn. Calls arrive natively in the
 * reply message or as JSON written in its text, and the `native` flag decides in which form the
 * results go back. The loop ends with a text that holds no call, a result that needs a human, the
 * step budget or an exception.
 */
#include "VornKit/Agent/VornAgentChatEngine.h"

#include "VornKit/AI/VornAICredentials.h"
#include "VornKit/Credits/VornCreditsAccountStore.h"
#include "VornKit/Localization/CharacterBreaks.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/Platform/HttpTransportError.h"
#include "VornKit/Text/UnicodeText.h"

#include <algorithm>
#include <chrono>
#include <set>

namespace vorn {
namespace {

using Json = nlohmann::json;

// Counts the newest entries looked at, not those sent: error and blank entries among the ten are
// dropped without older ones taking their place.
constexpr std::size_t historyMessages = 10;
// This limit and the next count characters as CharacterBreaks finds them, not bytes.
constexpr std::size_t historyCharacters = 2400;
constexpr std::size_t toolOutputCharacters = 6000;

// Raises the same error kind as a request aborted in flight, so callers meet one form of
// cancellation.
void throwIfStopped(const std::stop_token &stop)
{
    if (stop.stop_requested()) {
        throw HttpTransportError(HttpTransportError::Kind::cancelled, "cancelled");
    }
}

// The marker comes on top of the limit: 6001 characters become the first 6000 plus the marker,
// while exactly 6000 pass unchanged.
std::string cutToolOutput(const std::string &output)
{
    const CharacterBreaks breaks(output);
    if (breaks.count() <= toolOutputCharacters) {
        return output;
    }
    return std::string(breaks.prefix(toolOutputCharacters)) + "\n…[truncated]";
}

// Null when the key is missing or holds something other than an object. The pointer refers into
// `object`, so it must not outlive it.
const Json *objectMember(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_object() ? &*found : nullptr;
}

// Content may be a string or an array of parts. Parts without a string "text" are skipped and the
// others joined by newlines, so "a", an image and "b" give "a\nb". Missing or null content gives
// an empty string.
std::string messageContent(const Json &message)
{
    const auto content = message.find("content");
    if (content == message.end()) {
        return {};
    }
    if (content->is_string()) {
        return content->get<std::string>();
    }
    std::string joined;
    if (content->is_array()) {
        bool first = true;
        for (const Json &part : *content) {
            if (part.is_object()) {
                if (const auto text = part.find("text"); text != part.end() && text->is_string()) {
                    joined += (first ? "" : "\n") + text->get<std::string>();
                    first = false;
                }
            }
        }
    }
    return joined;
}

// The assistant turn names exactly the calls that get a tool reply, with the ids they were given here.
Json rebuiltToolCalls(const std::vector<VornAgentToolCall> &calls)
{
    Json list = Json::array();
    for (const auto &call : calls) {
        // The arguments travel as a string that contains JSON, not as a nested object, as the
        // OpenAI chat format wants them.
        list.push_back({{"id", call.id},
                        {"type", "function"},
                        {"function", {{"name", call.name}, {"arguments", toFoundation(call.arguments).dump()}}}});
    }
    return list;
}

} // namespace

// The session and the account manager are dereferenced on every turn without a check, so neither
// may be null.
VornAgentChatEngine::VornAgentChatEngine(std::shared_ptr<HttpSession> session,
                                         std::shared_ptr<VornCreditsAccountManager> accountManager,
                                         BillingUpdate onBillingUpdate)
    : session_(std::move(session)), accountManager_(std::move(accountManager)),
      onBillingUpdate_(std::move(onBillingUpdate))
{
}

std::string VornAgentChatEngine::runAgentLoop(const std::string &systemPrompt,
                                              const std::vector<VornAgentChatMessage> &history,
                                              const std::string &userMessage,
                                              const std::vector<VornAgentToolDefinition> &tools,
                                              const VornAIConfig &config, const std::optional<std::string> &apiKey,
                                              int maxSteps, const StepHandler &onToolStep,
                                              const ToolExecutor &executeTool, std::stop_token stop) const
{
    Json messages = Json::array({{{"role", "system"}, {"content", systemPrompt}}});
    // With 13 entries this starts at index 3. The comparison comes first because the unsigned
    // subtraction would wrap for a shorter history.
    const std::size_t firstKept = history.size() > historyMessages ? history.size() - historyMessages : 0;
    for (std::size_t i = firstKept; i < history.size(); ++i) {
        const auto &entry = history[i];
        if (entry.isError || UnicodeText::trimmed(entry.text).empty()) {
            continue;
        }
        messages.push_back({{"role", entry.role == VornAgentChatMessage::Role::assistant ? "assistant" : "user"},
                            {"content", std::string(CharacterBreaks(entry.text).prefix(historyCharacters))}});
    }
    // Goes last, after the history, and unlike history entries it is not shortened.
    messages.push_back({{"role", "user"}, {"content", userMessage}});

    Json toolList = Json::array();
    std::set<std::string> offered;
    for (const auto &tool : tools) {
        toolList.push_back(tool.toOpenAIDictionary());
        offered.insert(tool.name);
    }
    // A budget of 0 or less still allows one round of tools, and 50 is lowered to 14.
    const int budget = std::clamp(maxSteps, 1, maxStepsLimit);

    for (int step = 0;;) {
        throwIfStopped(stop);
        SingleTurnResult turn = sendSingleTurn(messages, toolList, config, apiKey, true, stop);
        // The text is searched for a call only when tools were offered; otherwise a JSON answer to
        // the user could be mistaken for one.
        if (turn.toolCalls.empty() && !offered.empty()) {
            if (auto call = parseFallbackJSONToolCall(turn.content)) {
                turn.toolCalls.push_back(std::move(*call));
            }
        }
        if (turn.toolCalls.empty()) {
            const std::string answer(UnicodeText::trimmed(turn.content));
            return answer.empty() ? vornText("Done.", "Tamamlandı.") : answer;
        }

        // Each "tool" message must follow an assistant message that lists its call id, so the
        // assistant turn is appended before any tool runs.
        if (turn.native) {
            Json assistant{{"role", "assistant"}, {"tool_calls", rebuiltToolCalls(turn.toolCalls)}};
            if (!turn.content.empty()) {
                assistant["content"] = turn.content;
            }
            messages.push_back(std::move(assistant));
        } else {
            // Here the call is part of the text itself, so the text goes back unchanged and the
            // result follows as a user message.
            messages.push_back({{"role", "assistant"}, {"content", turn.content}});
        }

        // Checked only after the inner loop: the remaining calls of the turn still run, and if
        // several need a human, the last one's output is returned.
        std::optional<std::string> humanAction;
        for (const auto &call : turn.toolCalls) {
            throwIfStopped(stop);
            // A model may name a tool it was never offered; such a call never reaches the program.
            const VornAgentToolResult result = offered.contains(call.name)
                                                   ? executeTool(call)
                                                   : VornAgentToolResult{false, "Unknown tool: " + call.name, false};
            // Only the copy for the model is shortened; a human action below returns the full
            // output.
            const std::string output = cutToolOutput(result.output);
            if (onToolStep) {
                onToolStep(VornAgentStepRecord{agent::newUUIDString(), call.name, summarizeCall(call), result.ok,
                                               agent::now()});
            }
            if (turn.native) {
                messages.push_back(
                    {{"role", "tool"}, {"tool_call_id", call.id}, {"name", call.name}, {"content", output}});
            } else {
                messages.push_back({{"role", "user"}, {"content", "[Tool result for " + call.name + "]:\n" + output}});
            }
            if (result.requiresHumanAction) {
                humanAction = result.output;
            }
        }
        if (humanAction) {
            return *humanAction;
        }
        // Counts rounds, not calls: a turn with three calls uses one step. When the last round is
        // used up, its results are not sent to the model any more.
        if (++step == budget) {
            return vornText("Reached maximum tool steps for this turn. Ask a follow-up to continue.",
                            "Bu tur için maksimum araç adımına ulaşıldı. Devam etmek için yeni bir talimat "
                            "verebilirsiniz.");
        }
    }
}

// Sends one request and reads the reply into text and native calls. It leaves `messages`
// untouched; extending the list is up to runAgentLoop.
VornAgentChatEngine::SingleTurnResult VornAgentChatEngine::sendSingleTurn(const Json &messages, const Json &tools,
                                                                          const VornAIConfig &config,
                                                                          const std::optional<std::string> &apiKey,
                                                                          bool allowTools, std::stop_token stop) const
{
    // Resolved for each request, so a long loop does not keep using what was resolved for its
    // first turn.
    const auto credentials = VornAICredentials::resolve(config, apiKey, *accountManager_);
    HttpRequest request{
        .url = config.endpointURL, .method = "POST", .timeout = std::chrono::seconds(90), .deadline = requestDeadline_};
    request.headers.add("Content-Type", "application/json");
    credentials.applyTo(request);

    Json body{{"model", config.model}, {"messages", messages}, {"stream", false}};
    const bool sendTools = allowTools && !tools.empty();
    if (sendTools) {
        body["tools"] = tools;
        if (config.provider != VornAIProvider::ollamaLocal) {
            body["tool_choice"] = "auto";
        }
    }
    // Tool output and history are the program's bytes; what is not UTF-8 goes out as U+FFFD.
    request.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);

    const HttpResponse response = session_->send(request, stop);
    // Zero is no HTTP status, so it is reported as an empty response before the status is judged.
    if (response.head.statusCode == 0) {
        throw VornAIClientError::emptyResponse();
    }
    if (!response.head.isSuccess()) {
        // Some local models refuse a request that offers tools; the turn is asked once more without them.
        if (config.provider == VornAIProvider::ollamaLocal && allowTools && response.head.statusCode == 400 &&
            UnicodeText::lowercased(response.body).find("tool") != std::string::npos) {
            // Passing false for allowTools makes the condition above fail next time, so there is
            // at most one repeat. The next turn of the loop offers the tools again.
            throwIfStopped(stop);
            return sendSingleTurn(messages, Json::array(), config, apiKey, false, stop);
        }
        throw VornAIClient::parseHTTPError(response.head.statusCode, response.body);
    }

    // With exceptions turned off, malformed text parses to a discarded value, which is not an
    // object and so ends as an empty response too.
    const Json parsed = Json::parse(response.body, nullptr, false);
    if (!parsed.is_object()) {
        throw VornAIClientError::emptyResponse();
    }
    // Done before the message is looked for, so a balance is passed on even when the answer turns
    // out to be unusable.
    if (credentials.sendsAppHeader) {
        if (const auto balance = VornAIClient::extractBillingBalance(&response.head, &parsed); !balance.isEmpty()) {
            notifyBillingUpdate(balance);
        }
    }

    // Reply shapes are tried in order: the first choice's message, a top-level "message", then a
    // "response" string. The pointer refers into `parsed`.
    const Json *message = nullptr;
    if (const auto choices = parsed.find("choices");
        choices != parsed.end() && choices->is_array() && !choices->empty() && (*choices)[0].is_object()) {
        message = objectMember((*choices)[0], "message");
    }
    if (message == nullptr) {
        message = objectMember(parsed, "message");
    }
    SingleTurnResult result;
    if (message != nullptr) {
        result.content = messageContent(*message);
        result.toolCalls = parseNativeToolCalls(*message).first;
        result.native = !result.toolCalls.empty();
        return result;
    }
    // This shape has no place for native calls, so `native` stays false and a call can only be
    // found in the text.
    if (const auto text = parsed.find("response"); text != parsed.end() && text->is_string()) {
        result.content = text->get<std::string>();
        return result;
    }
    throw VornAIClientError::emptyResponse();
}

// A handler replaces the store rather than adding to it. It runs on the thread of the loop, and an
// exception from it ends the turn.
void VornAgentChatEngine::notifyBillingUpdate(const VornAIClient::BillingBalance &balance) const
{
    if (onBillingUpdate_) {
        onBillingUpdate_(balance.availableUSD, balance.creditsAvailable);
    } else {
        VornCreditsAccountStore::shared().applyLiveBillingBalance(balance.availableUSD, balance.creditsAvailable);
    }
}

} // namespace vorn
